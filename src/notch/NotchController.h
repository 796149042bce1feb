#pragma once
#include "agents/AgentAvatar.h"
#include "agents/MenuAgent.h"
#include "notch/NotchDecisions.h"
#include "notch/NotchFiles.h"
#include "notch/NotchLayout.h"
#include "notch/NotchMeetings.h"
#include "notch/NotchPanel.h"
#include "notch/NotchPresence.h"
#include "notch/NotchQuestions.h"
#include "notch/NotchRecords.h"
#include "notch/NotchReplyWatch.h"
#include "notch/NotchRouting.h"
#include "notch/NotchSpeech.h"
#include "notch/NotchVoice.h"
#include "notch/ReplyText.h"
#include "platform/UserDefaults.h"

#include <QColor>
#include <QDBusConnection>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class DoNotDisturbProbe;
class NotchState;
class QMediaPlayer;
class QNetworkReply;
class QTimer;
class QScreen;
class QWindow;
class MicRecorder;
class ScreenCapture;
class NotchWatches;
class NotchWings;

// The one controller of the notch overlay: the object the view and the app talk to. It owns the
// overlay's model, its panel, the preference switches and the flows (each a class of its own that
// owns its state, timers and pending requests), and forwards its operations to them. Flows reach
// one another only through it. Main thread only.
class NotchController : public QObject {
    Q_OBJECT

public:
    // The app's one instance, created on first use; it lives to the end of the process.
    static NotchController* shared();

    // Reads "notchSessions" (and the state's persisted fields) from the store given, the standard
    // user defaults when none. The app uses shared(); tests build their own.
    explicit NotchController(UserDefaults* defaults = nullptr, QObject* parent = nullptr);
    ~NotchController() override;

    NotchState* state() const { return state_; }
    // The app settings handed to start(); none before it.
    AppSettings* settings() const;
    // The controller's clock: the wall clock unless tests set one.
    QDateTime now() const { return clock_ ? clock_() : QDateTime::currentDateTimeUtc(); }
    // Opens a web page in the browser; true when the desktop took the address.
    bool openInBrowser(const QUrl& url);
    // The top-input agent's id; empty without one.
    QString topAgentId() const;
    // A system notification, unless muted over a full-screen window.
    void notifyOs(const QString& title, const QString& body, const QVariantMap& extra = {});

    const NotchEventPrefs& eventPrefs() const { return eventPrefs_; }
    // The agents model replaces all the switches from each engine configuration it reads.
    void setEventPrefs(const NotchEventPrefs& prefs);

    const QSet<QString>& notchSessions() const { return notchSessions_; }
    const AttentionDedup& attentionDedup() const { return attentionDedup_; }
    bool started() const { return started_; }
    bool fullscreenActive() const;
    bool focusActive() const;
    static constexpr qreal expandedMax = 340;

    // True exactly when the first roster agent with this id has its `muted` flag present and true.
    bool isAgentMuted(const QString& agentId) const;
    // The first roster agent with this id.
    static std::optional<MenuAgent> rosterAgent(const QString& agentId);
    // Some ordinary window of the app is visible. The notch panel (a tool window) and popups never
    // count: they cannot become the main window.
    bool mainWindowOpen() const;

    // The view layer's builder of the overlay window; without one the controller runs windowless.
    using PanelFactory = std::function<std::unique_ptr<NotchPanel>(NotchController&, AppSettings*)>;
    static void setPanelFactory(PanelFactory factory);
    // Where the notch is read from; Linux screens have none, tests inject one.
    using NotchInfoSource = std::function<std::optional<NotchInfo>()>;
    static void setNotchInfoSource(NotchInfoSource source);
    static QScreen* presenceScreen();
    static std::optional<NotchInfo> notchInfo();

    // Start-up, the panel and its input.
    void start(AppSettings* settings);
    Q_INVOKABLE void setMode(NotchEnums::NotchMode mode);
    void loadFolderOptions();
    void agentSwitched();
    void setHotkeyEnabled(bool on);
    bool hotkeyOn() const;
    Q_INVOKABLE void setInputHeight(qreal height);
    Q_INVOKABLE void setExpandedHeight(qreal height);
    Q_INVOKABLE void dismissPermission();
    Q_INVOKABLE void dismissFilesBox();
    // A file dropped on the overlay; false when it was refused or could not be read.
    Q_INVOKABLE bool addDroppedFile(const QUrl& url);
    Q_INVOKABLE void refocusInput();
    // Every link the overlay's texts open: a file is shown in the file manager, http, https and
    // mailto addresses go to the browser, anything else is not opened. False when not opened.
    Q_INVOKABLE bool openLink(const QUrl& url);
    NotchPanel* panel() const { return panel_.get(); }
    bool focusHeld() const { return presence_->focusHeld(); }

    // Placement and size.
    void reposition(bool animated = true);
    void repositionNow();
    Q_INVOKABLE QSizeF contentSize() const;
    // The part of the content size under the top part: the size the replies layer draws its
    // card in; empty when it draws nothing.
    QSizeF layerSize() const;
    Q_INVOKABLE qreal estimatedExpandedHeight(const QVariant& item) const;
    Q_INVOKABLE qreal activityExtraWidth() const;
    Q_INVOKABLE qreal flashPillWidth() const;
    // The drawn content's rectangle on the screen; empty without a panel.
    QRectF visibleNotchRect() const;

    // The rules the global and local monitors apply; public so the view and tests reach them.
    void clickOutside(const QPointF& globalPos);
    // True when the key was consumed.
    bool applyKeyRules(int key, Qt::KeyboardModifiers modifiers);
    void outsideEscape();

    // The user's situation.
    void startFullscreenWatch();
    void refreshFullscreen();
    void startFocusWatch();
    // Takes the server's last answer and asks it again, without waiting for the new one.
    void refreshFocus();
    bool focusTimerRunning() const;
    // Where do-not-disturb is read; the desktop's notification server unless set before the start.
    void setDoNotDisturbProbe(std::shared_ptr<DoNotDisturbProbe> probe);

    // Presence.
    void onAgents(const QList<MenuAgent>& agents);
    void onMention(const QVariantMap& userInfo);
    void flash(const QString& text, double seconds);
    Q_INVOKABLE void dismissPresence();
    void stopReplyWatch();

    // The presence queue: what agents say through the pill under the notch, and the two gates every
    // event handler asks. Delays are in milliseconds; tests shrink them.
    using PresenceTimings = NotchPresence::Timings;
    void setPresenceTimings(const PresenceTimings& timings) { presence_->setTimings(timings); }
    const PresenceTimings& presenceTimings() const { return presence_->timings(); }
    // The front item goes by itself after `ms`, unless something else takes it down first.
    void scheduleDismiss(int ms);
    // Where the mouse is and what time it is; the cursor and the wall clock unless tests set them.
    void setPointerSource(std::function<QPointF()> source) { presence_->setPointerSource(std::move(source)); }
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    void present(const NotchPresenceItem& item);
    Q_INVOKABLE void expandPresence();
    Q_INVOKABLE void openPresenceSession();
    Q_INVOKABLE void openHealthFix();
    // One agent's session in the main window: asked of the open page, else through the deep link.
    void openSession(const QString& agentId, const std::optional<QString>& sessionId);
    bool onScreenAllowed() const;
    bool scopeAllows(const QString& agentId, const std::optional<QString>& sessionId) const;
    // The user addressed this agent from the notch at this time.
    void noteAgentAddressed(const QString& agentId, const QDateTime& at) { notchAgentsRecent_.insert(agentId, at); }
    const std::optional<NotchPresenceItem>& lastAnswer() const { return presence_->lastAnswer(); }
    // A reply short enough for the teleprompter: at most 90 characters and 14 words.
    Q_INVOKABLE bool isShortPresence(const QVariant& item) const;
    // The expanded panel's rich text of a reply, its links in the given colour. Until its paths are
    // checked on a worker it comes without path links, and `replyRendered` follows.
    Q_INVOKABLE QString replyHtml(const QString& text, const QColor& linkColor);
    // The reply watch: after a send from the notch, poll the agent's recent timeline until its turn ends.
    using ReplyWatchTimings = NotchReplyWatch::Timings;
    void setReplyWatchTimings(const ReplyWatchTimings& timings) { replyWatch_->setTimings(timings); }
    // Whether the engine socket is up; the app's socket unless tests set it.
    void setSocketConnectedSource(std::function<bool()> source) {
        replyWatch_->setSocketConnectedSource(std::move(source));
    }
    void beginReplyWatch(const QString& agentId);
    // A watch already running moves to this agent and starts its time again, keeping its ticks;
    // else one begins.
    void rewatchReply(const QString& agentId);
    bool replyWatchActive() const { return replyWatch_->active(); }
    void rememberNotchSession(const std::optional<QString>& sessionId);
    void flashWingActivity();

    // Operations the input rules call on the questions, cards and voice.
    Q_INVOKABLE void askPick(int number);
    Q_INVOKABLE void askAdvance();
    void submitAsk();
    Q_INVOKABLE void dismissAsk();
    void minimizeApproval();
    Q_INVOKABLE void advanceApproval();
    Q_INVOKABLE void dismissPairing();
    Q_INVOKABLE void dismissPathGrant();
    Q_INVOKABLE void dismissCreditsDepleted();
    void minimizeFrontPresence();
    Q_INVOKABLE void cancelVoice(bool quiet);
    void startPathGrantWatch();

    // Voice messages: the held key records, the engine transcribes, the text goes as a message.
    Q_INVOKABLE void startVoice();
    Q_INVOKABLE void endVoice();
    // The microphone controls: end a recording, or start one (answering the given pill when set).
    Q_INVOKABLE void toggleVoice(const QVariant& replyTarget = QVariant());
    void finishVoice();
    void showPermission(NotchPermission permission);
    Q_INVOKABLE void openPermissionSettings();
    MicRecorder& mic() { return voice_->mic(); }
    using VoiceTimings = NotchVoice::Timings;
    void setVoiceTimings(const VoiceTimings& timings) { voice_->setTimings(timings); }
    // Where the permission card's button goes; true when something was opened. The desktop's
    // sound settings unless tests set it.
    void setPermissionSettingsOpener(std::function<bool(NotchPermission)> opener) {
        voice_->setPermissionSettingsOpener(std::move(opener));
    }
    double voicePeak() const { return voice_->peak(); }

    // Spoken replies and the teleprompter.
    void startSpokenReply(const NotchPresenceItem& item);
    Q_INVOKABLE void stopSpeech();
    Q_INVOKABLE void startTeleIfNeeded();
    Q_INVOKABLE void setTeleSpeed(int speed);
    void scheduleTeleTick(const NotchPresenceItem& item);
    // The front pill changed or opened: its teleprompter stops where it is.
    void cancelTele();
    // The word timer's interval for the current speed, in seconds.
    double teleInterval() const;
    // The speech flow, which owns the word sync's and the teleprompter's timers.
    NotchSpeech* speech() const { return speech_; }
    using SpeechTimings = NotchSpeech::Timings;
    void setSpeechTimings(const SpeechTimings& timings) { speech_->setTimings(timings); }
    QMediaPlayer* speechPlayer() const;
    // The word the spoken audio has reached: the share of timed words begun by `position`, else
    // the share of the audio's length played, scaled to the pill's words; at least 1.
    static int wordSyncTarget(const QList<double>& starts, int total, double position, double duration,
                              double playerDuration);
    // How long a spoken reply stays once it plays: its length and six seconds, at least as long
    // as any reply.
    static int spokenStayMs(double lengthSeconds, int replyMs);
    // What the player says at one tick of the word sync.
    using PlayerReading = NotchSpeech::PlayerReading;
    // One step of the word sync for the item; false once the sync is over.
    bool syncWords(const NotchPresenceItem& item, const QList<double>& starts, double duration,
                   const PlayerReading& reading);
    // Milliseconds of audio until the count of `count` words is to rise, by the same rule as
    // wordSyncTarget; -1 when no word is due before the audio's end.
    static int nextWordDueMs(const QList<double>& starts, int total, int count, double position, double duration,
                             double playerDuration);

    // Engine events, as the socket's frame reader hands them on.
    void turnSettled(const QString& agentId);
    void handleTimelineEvent(const QString& agentId, const QString& type, const std::optional<QString>& ts,
                             const std::optional<QString>& detail, const std::optional<QString>& sessionId);
    void handleTodos(const QString& agentId, int done, int total);
    void handleActivity(const QString& agentId, const QString& phase, const QString& toolId, bool isSubagent,
                        const std::optional<QString>& name, const std::optional<QString>& title,
                        const std::optional<QString>& sessionId);
    void handleCliAsk(const QString& agentId, const QString& sessionId, const QString& askId,
                      const QList<NotchAsk::Q>& questions);
    void handleQuarantine(const QJsonObject& item);
    void handleSecretRequest(const QString& agentId, const QStringList& keyNames);
    void handleEnvGrant(const QString& id, const QString& agentId, const QString& scope, const QStringList& vars,
                        const std::optional<QString>& reason, const QStringList& missing);
    void handlePathGrant(const QString& id, const QString& agentId, const QString& path, const QString& mode,
                         const std::optional<QString>& reason, const std::optional<QString>& sessionId);
    void handleCreditsDepleted(const QString& agentId, const QString& agentName,
                               const std::optional<AgentAvatar>& avatar, const std::optional<QString>& computerId,
                               const std::optional<QString>& workspaceLabel, const QString& message,
                               const std::optional<QString>& ts);
    void handleCapabilityRequest(const QString& id, const QString& agentId, const QStringList& enable,
                                 const std::optional<QString>& reason);
    void presentFilesBox(const QString& agentId, const std::optional<QString>& note, const QList<NotchFileItem>& items);
    void endMeeting(const QString& agentId);
    void meetingLine(const QString& agentId, const std::optional<QString>& meetingId, const std::optional<QString>& ts,
                     const QString& text, bool isFinal);
    void meetingPing(const QString& agentId);
    void meetingState(const QString& agentId, const std::optional<QString>& meetingId, bool live, bool paused);
    void presentMeetingMention(const QString& agentId, const QString& matched, const QString& text);
    void notifyAccountSwitch(const QString& agentId, const QString& label, bool fallback);
    void handleHealthProblems(int count, const std::optional<QString>& title, const std::optional<QString>& agentId);
    void handleAttention(const QString& agentId, const std::optional<QString>& sessionId,
                         const std::optional<QString>& reason, const std::optional<QString>& channel,
                         const std::optional<QString>& threadId, const std::optional<QString>& url,
                         const std::optional<QString>& kind);
    void handlePairing(const QString& id, const QString& name, const QString& ip, const QString& sas);

    // The quick input's send path (dispatch, conversation replies, the send effect).
    struct Conversation {
        QString agentId;
        QString channel;
        QString threadId;
    };
    // The conversation the reply target belongs to: set when its channel and thread id are both
    // present and non-empty.
    std::optional<Conversation> replyConversation() const;
    // The same for the view: a map of agentId, channel and threadId, or undefined.
    Q_INVOKABLE QVariant replyConversationForQml() const;
    // False when the message had nowhere to go (no agent, or one that cannot take it now): the
    // flash says why and the caller keeps its draft.
    Q_INVOKABLE bool sendWithFx(const QString& text);
    Q_INVOKABLE void dispatch(const QString& text);
    Q_INVOKABLE void askAgentAboutConversation(const QString& text);
    // The agent whose answer is awaited, while a reply watch runs.
    std::optional<QString> replyWatchAgent() const;
    // When the agent was last addressed from the notch; invalid when never.
    QDateTime lastAddressed(const QString& agentId) const;
    static constexpr int kNotchSessionsStored = 300;

    // The global hot keys and the screenshot.
    enum class HK : quint32 {
        toggleInput = 1, reply = 2, voice = 3, nextAgent = 4, previousAgent = 5, close = 6, openSession = 7,
        speakReplies = 8, agent1 = 10, agent2, agent3, agent4, agent5, agent6, agent7, agent8, agent9
    };
    void hotkeyFired(quint32 id);
    Q_INVOKABLE void startReply();
    void hotkeyCycleAgent(int step);
    bool isEditingText() const;
    Q_INVOKABLE void captureScreenshot();
    // The camera button asks the desktop portal on this bus, under this name, rather than the
    // session bus's own.
    void useScreenshotPortalForTesting(const QDBusConnection& bus, const QString& service);
    const QList<quint32>& hotKeyRefs() const;
    // Decision cards: the answers sent to the engine, the credits top-up, sticky items and the
    // folder-request poll. A card's buttons pass the id of the record they were drawn for; a
    // decision whose card has meanwhile been replaced or taken down does nothing.
    using DecisionTimings = NotchDecisions::Timings;
    void setDecisionTimings(const DecisionTimings& timings) { decisions_->setTimings(timings); }
    // Whether the engine's event socket is up; the app's socket unless set.
    void setSocketUpProbe(std::function<bool()> probe) { decisions_->setSocketUpProbe(std::move(probe)); }
    const QList<NotchApproval>& approvalQueue() const { return decisions_->approvalQueue(); }
    Q_INVOKABLE void decideApproval(bool approve, const QString& shownId = QString());
    Q_INVOKABLE void decidePairing(bool approve, const QString& shownId = QString());
    Q_INVOKABLE void decideEnvGrant(bool approve, const QString& shownId = QString());
    Q_INVOKABLE void decidePathGrant(bool approve, const QString& shownId = QString());
    Q_INVOKABLE void decideCapabilityRequest(bool approve, const QString& shownId = QString());
    Q_INVOKABLE void dismissEnvGrant();
    Q_INVOKABLE void dismissCapabilityRequest();
    Q_INVOKABLE void topUpCredits();
    Q_INVOKABLE void openPathGrantInApp();
    Q_INVOKABLE void expandSticky(const QString& stickyId);
    Q_INVOKABLE void closeSticky(const QString& stickyId);
    void pollPathGrants();
    // What the cards draw: a path with the home folder as "~", a capability's risk line, and any
    // text the user decides on with its controls made visible.
    Q_INVOKABLE QString abbreviatedPath(const QString& path) const;
    Q_INVOKABLE QString visibleText(const QString& text) const;
    Q_INVOKABLE QString capabilityRiskLine(const QString& key) const;
    // Questions: the card's sources, its steps and its answers.
    struct EscalationAsk {
        NotchAsk ask;
        bool otherOpen = false;
    };
    // The card an escalations reply offers for this agent, or none (a reply that does not decode,
    // or no pending escalation that qualifies).
    static std::optional<EscalationAsk> escalationAskFromReply(const QByteArray& body, const QString& agentId);
    static std::optional<QList<NotchAsk::Q>> questionsFromJson(const QString& text);
    static std::optional<QList<NotchAsk::Q>> parseAskFromReply(const QString& text);
    static QString stripAskBlock(const QString& text);
    // Equal for equal question and option texts within one run; never stored.
    static QString askContentKey(const QList<NotchAsk::Q>& questions);
    // The answer text of every question, in order, from the card's picks and free texts.
    static QString askAnswers(const NotchAsk& ask, const QList<QSet<int>>& picks, const QStringList& custom);
    void pollAsk(const QString& agentId);
    // A question block in an item: opens its card (nothing left to queue) or strips it.
    std::optional<NotchPresenceItem> takeAskBlock(const NotchPresenceItem& item);
    Q_INVOKABLE void askSubmitCustom(const QString& text);
    // Meetings: tracking, the clock and the controls. The durations are the documented ones; tests
    // shorten them.
    using MeetingTimings = NotchMeetings::Timings;
    void setMeetingTimings(const MeetingTimings& timings);
    // Where the meeting clock reads the time, the controller's clock unless set; tests move it by hand.
    void setMeetingNow(std::function<QDateTime()> now);
    // An engine time stamp; nothing when empty or not an internet date-time.
    static std::optional<QDateTime> parseIso(const std::optional<QString>& text);
    // "HH:mm" in local time of such a time stamp; empty when it does not read.
    static QString hhmm(const std::optional<QString>& text);
    void startMeetingReconcile();
    void stopMeetingReconcile();
    void reconcileMeeting();
    void setMeetingPaused(bool paused);
    void startMeetingClock();
    void stopMeetingClock();
    bool meetingReconcileRunning() const;
    int meetingReconcileMisses() const;
    bool meetingExpiryPending(const QString& agentId) const;
    Q_INVOKABLE void controlMeeting(const QString& action);
    Q_INVOKABLE void toggleMeeting();
    Q_INVOKABLE void replyToLiveMeeting();
    Q_INVOKABLE void revealMeetingFolder();
    void promptPostMeeting(const QString& agentId, const std::optional<QString>& meetingId);
    Q_INVOKABLE void startMeetingCapture();
    void openCapturePage();
    // The transcript grip: the drag's vertical translation since it began, then its end.
    Q_INVOKABLE void dragMeetingGrip(qreal translation);
    Q_INVOKABLE void endMeetingGripDrag();
    // The local folder of the host's meeting files; empty when the ids do not make one folder.
    QString meetingFolder() const;
    // Tests: where web pages (the capture page, a checkout) are opened; an empty one restores the browser.
    void setBrowserOpenerForTesting(std::function<bool(const QUrl&)> opener) { browserOpener_ = std::move(opener); }

    // The files box: the files an agent wrote or showed, where each lives, its bytes, and sending
    // the chosen ones back.
    using FileFetch = NotchFiles::FileFetch;
    using FilesTimings = NotchFiles::Timings;
    void setFilesTimings(const FilesTimings& timings) { files_->setTimings(timings); }
    Q_INVOKABLE void expandFilesBox();
    Q_INVOKABLE void toggleFileSelection(const QString& itemId);
    // The item's place on this computer, none when the rules refuse it.
    std::optional<QString> workspacePath(const QString& agentId, const QString& relPath) const;
    QList<NotchFileItem> filesBoxTargets() const;
    Q_INVOKABLE void revealFilesBoxInFinder();
    // A double click on a tile: the desktop's handler opens it; something runnable is only shown.
    Q_INVOKABLE void openFilesBoxItem(const QString& itemId);
    void fileData(const QString& agentId, const NotchFileItem& item, std::function<void(const FileFetch&)> done);
    Q_INVOKABLE void sendFilesBoxReply(const QString& text);
    Q_INVOKABLE void startFilesBoxVoiceReply();
    // A tile's thumbnail, made off the GUI thread; fileThumbReady brings it as a PNG data URL.
    Q_INVOKABLE void loadFileThumb(const QString& itemId);
    // The files card's reply field shows this many lines (1 to 4): the card's size follows it.
    Q_INVOKABLE void setFilesFieldLines(int lines);
    static constexpr qreal filesFieldLineHeight = NotchFiles::fieldLineHeight;
    qreal filesFieldExtra() const { return files_->fieldExtra(); }
    // The icon-theme name for a file's type, from its name alone (nothing is read).
    Q_INVOKABLE QString fileIconName(const QString& name) const;

Q_SIGNALS:
    // A final transcript line was kept: the transcript follows it even once its count stays at the cap.
    void meetingLineAppended();
    // A tile's thumbnail is ready: 128 × 92 pixels as a PNG data URL.
    void fileThumbReady(const QString& itemId, const QString& url);
    // A reply's rendering asked for earlier is finished.
    void replyRendered();

private:
    void stageScreenshot(const QByteArray& png);

    void buildPanel(AppSettings* settings);
    bool escapeRule();
    bool cardShown() const;
    NotchLayout::Context layoutContext() const;
    // Runs on the next turn of the event loop while the controller lives.
    void later(std::function<void()> work);
    // Puts a new timer of the controller's own in `slot`, running `work` after `ms` (every `ms`
    // when repeating); the timer it replaces is cancelled.
    void schedule(QPointer<QTimer>& slot, int ms, std::function<void()> work, bool repeating = false);

    // Why a message cannot go out now, or nothing when it can.
    std::optional<QString> undeliverableReason() const;
    std::function<QDateTime()> clock_;
    ReplyText replyText_;

    NotchState* state_;
    std::unique_ptr<NotchPanel> panel_;
    QPointer<AppSettings> settings_;
    QList<QMetaObject::Connection> bag_;
    QPointer<QTimer> flashClear_;
    QSet<QString> lastUnread_;
    bool started_ = false;
    QPointer<QTimer> engineFlashClear_;
    // The folder list request in flight, and the count that tells its answer from a superseded one's.
    QPointer<QNetworkReply> folderFetch_;
    quint64 folderGeneration_ = 0;
    NotchEventPrefs eventPrefs_;
    QSet<QString> notchSessions_;
    QHash<QString, QDateTime> notchAgentsRecent_;
    AttentionDedup attentionDedup_{4.0};
    bool repositionScheduled_ = false;
    NotchWatches* watches_;
    NotchMeetings* meetings_;
    NotchVoice* voice_;
    NotchDecisions* decisions_;
    NotchQuestions* questions_;
    NotchFiles* files_;
    NotchSpeech* speech_;
    NotchReplyWatch* replyWatch_;
    NotchPresence* presence_;
    NotchWings* wings_;

    // The send path's own members.
    void finishConversationReply(const QString& agentId);
    void storeNotchSessions();
    QString meetingBlock(const QString& meetingId) const;
    // The agent the input's next message goes to (the reply target's, else the top-input agent).
    QString dispatchTarget() const;
    bool meetingGoesTo(const QString& target) const;
    UserDefaultsRef defaults_;
    QPointer<ScreenCapture> screenCapture_;
    std::optional<QDBusConnection> screenshotBus_; // none: the session bus
    QString screenshotPortalService_;
    // `notchSessions_` in the order the sessions were remembered, oldest first.
    QStringList notchSessionOrder_;
    std::function<bool(const QUrl&)> browserOpener_;
};
