/*
 * Keeps the display state of the notch overlay in one QObject, so that C++ writers and QML
 * bindings work from the same values. A setter changes a field, and the field's signal makes the
 * bindings read the property again, through a plain getter or a ForQml conversion. A few fields
 * also travel back from QML through FromQml setters. Two things take another path: the meeting
 * lines live in a MeetingLinesModel that this object only hands out, and the pill on show is
 * computed from the queue. NotchVoice shows the C++ side: it steps the voice state, feeds the
 * level and reads the reply target here.
 */
#pragma once
#include "notch/MeetingLinesModel.h"
#include "notch/NotchRecords.h"
#include "platform/UserDefaults.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

// The observable model of the notch overlay: the controller writes it, the view reads it (and writes
// a few fields of its own controls). Every field is a property with a change signal, announced when
// an assignment changes it. Fields that are optional, lists or records reach QML as QVariant,
// QVariantList or QVariantMap of the records' gadgets (absent: undefined); C++ uses the typed
// accessors. `teleSpeed` and `speakOn` persist in the user defaults.
class NotchState : public QObject {
    Q_OBJECT
    Q_PROPERTY(NotchMode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(bool showPicker READ showPicker WRITE setShowPicker NOTIFY showPickerChanged)
    Q_PROPERTY(bool showFolderPick READ showFolderPick WRITE setShowFolderPick NOTIFY showFolderPickChanged)
    Q_PROPERTY(QVariant inputFolder READ inputFolderForQml WRITE setInputFolderFromQml NOTIFY inputFolderChanged)
    Q_PROPERTY(QString inputFolderLabel READ inputFolderLabel WRITE setInputFolderLabel NOTIFY inputFolderLabelChanged)
    Q_PROPERTY(QVariantList folderOptions READ folderOptionsForQml NOTIFY folderOptionsChanged)
    Q_PROPERTY(qreal inputHeight READ inputHeight WRITE setInputHeight NOTIFY inputHeightChanged)
    Q_PROPERTY(QVariant pendingShot READ pendingShotForQml WRITE setPendingShotFromQml NOTIFY pendingShotChanged)
    Q_PROPERTY(QVariantList pendingFiles READ pendingFilesForQml WRITE setPendingFilesFromQml NOTIFY pendingFilesChanged)
    Q_PROPERTY(QVariantList queue READ queueForQml NOTIFY queueChanged)
    Q_PROPERTY(QVariantList sticky READ stickyForQml NOTIFY stickyChanged)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    Q_PROPERTY(bool teleActive READ teleActive WRITE setTeleActive NOTIFY teleActiveChanged)
    Q_PROPERTY(int teleCount READ teleCount WRITE setTeleCount NOTIFY teleCountChanged)
    Q_PROPERTY(int teleSpeed READ teleSpeed WRITE setTeleSpeed NOTIFY teleSpeedChanged)
    Q_PROPERTY(bool thinking READ thinking WRITE setThinking NOTIFY thinkingChanged)
    Q_PROPERTY(QVariant replyTo READ replyToForQml WRITE setReplyToFromQml NOTIFY replyToChanged)
    Q_PROPERTY(QVariant ask READ askForQml NOTIFY askChanged)
    Q_PROPERTY(int askStep READ askStep WRITE setAskStep NOTIFY askStepChanged)
    Q_PROPERTY(QVariantList askPicks READ askPicksForQml NOTIFY askPicksChanged)
    Q_PROPERTY(QStringList askCustom READ askCustom WRITE setAskCustom NOTIFY askCustomChanged)
    Q_PROPERTY(bool askOtherOpen READ askOtherOpen WRITE setAskOtherOpen NOTIFY askOtherOpenChanged)
    Q_PROPERTY(VoiceState voice READ voice WRITE setVoice NOTIFY voiceChanged)
    Q_PROPERTY(SendFx sendFx READ sendFx WRITE setSendFx NOTIFY sendFxChanged)
    Q_PROPERTY(bool wingsOut READ wingsOut WRITE setWingsOut NOTIFY wingsOutChanged)
    Q_PROPERTY(bool speakOn READ speakOn WRITE setSpeakOn NOTIFY speakOnChanged)
    Q_PROPERTY(bool speaking READ speaking WRITE setSpeaking NOTIFY speakingChanged)
    Q_PROPERTY(qreal voiceLevel READ voiceLevel WRITE setVoiceLevel NOTIFY voiceLevelChanged)
    Q_PROPERTY(QVariant flash READ flashForQml NOTIFY flashChanged)
    Q_PROPERTY(QVariant flashBadge READ flashBadgeForQml NOTIFY flashBadgeChanged)
    Q_PROPERTY(bool flashOffline READ flashOffline WRITE setFlashOffline NOTIFY flashOfflineChanged)
    Q_PROPERTY(QVariant engineFlash READ engineFlashForQml NOTIFY engineFlashChanged)
    Q_PROPERTY(QVariant permission READ permissionForQml NOTIFY permissionChanged)
    Q_PROPERTY(QVariantMap wing READ wingForQml NOTIFY wingChanged)
    Q_PROPERTY(int healthCount READ healthCount WRITE setHealthCount NOTIFY healthCountChanged)
    Q_PROPERTY(QVariant healthTitle READ healthTitleForQml NOTIFY healthTitleChanged)
    Q_PROPERTY(QVariant filesBox READ filesBoxForQml NOTIFY filesBoxChanged)
    Q_PROPERTY(QVariant approval READ approvalForQml NOTIFY approvalChanged)
    Q_PROPERTY(QVariant pairing READ pairingForQml NOTIFY pairingChanged)
    Q_PROPERTY(QVariant envGrant READ envGrantForQml NOTIFY envGrantChanged)
    Q_PROPERTY(QString envGrantTtl READ envGrantTtl WRITE setEnvGrantTtl NOTIFY envGrantTtlChanged)
    Q_PROPERTY(QVariant pathGrant READ pathGrantForQml NOTIFY pathGrantChanged)
    Q_PROPERTY(QVariant capabilityRequest READ capabilityRequestForQml NOTIFY capabilityRequestChanged)
    Q_PROPERTY(QVariant creditsDepleted READ creditsDepletedForQml NOTIFY creditsDepletedChanged)
    Q_PROPERTY(bool creditsBusy READ creditsBusy WRITE setCreditsBusy NOTIFY creditsBusyChanged)
    Q_PROPERTY(QStringList meetingAgents READ meetingAgentsForQml NOTIFY meetingAgentsChanged)
    // The model announces its own rows; the object never changes.
    Q_PROPERTY(MeetingLinesModel* meetingLines READ meetingLineModel CONSTANT)
    Q_PROPERTY(QVariant meetingId READ meetingIdForQml NOTIFY meetingIdChanged)
    Q_PROPERTY(QVariant meetingHostAgent READ meetingHostAgentForQml NOTIFY meetingHostAgentChanged)
    Q_PROPERTY(bool meetingPaused READ meetingPaused WRITE setMeetingPaused NOTIFY meetingPausedChanged)
    Q_PROPERTY(bool showMeeting READ showMeeting WRITE setShowMeeting NOTIFY showMeetingChanged)
    Q_PROPERTY(QVariant meetingEndedFor READ meetingEndedForForQml WRITE setMeetingEndedForFromQml NOTIFY meetingEndedForChanged)
    Q_PROPERTY(QVariant meetingEndedId READ meetingEndedIdForQml WRITE setMeetingEndedIdFromQml NOTIFY meetingEndedIdChanged)
    Q_PROPERTY(bool meetingAttachLive READ meetingAttachLive WRITE setMeetingAttachLive NOTIFY meetingAttachLiveChanged)
    Q_PROPERTY(QVariant meetingStartedAt READ meetingStartedAtForQml NOTIFY meetingStartedAtChanged)
    Q_PROPERTY(QString meetingElapsed READ meetingElapsed WRITE setMeetingElapsed NOTIFY meetingElapsedChanged)
    Q_PROPERTY(qreal meetingHeight READ meetingHeight WRITE setMeetingHeight NOTIFY meetingHeightChanged)
    Q_PROPERTY(QVariant meetingInterim READ meetingInterimForQml NOTIFY meetingInterimChanged)
    Q_PROPERTY(bool wingFlash READ wingFlash WRITE setWingFlash NOTIFY wingFlashChanged)
    Q_PROPERTY(bool hasNotch READ hasNotch WRITE setHasNotch NOTIFY hasNotchChanged)
    Q_PROPERTY(qreal notchW READ notchW WRITE setNotchW NOTIFY notchWChanged)
    Q_PROPERTY(qreal notchH READ notchH WRITE setNotchH NOTIFY notchHChanged)
    Q_PROPERTY(qreal topPad READ topPad WRITE setTopPad NOTIFY topPadChanged)
    Q_PROPERTY(qreal expandedH READ expandedH WRITE setExpandedH NOTIFY expandedHChanged)
    Q_PROPERTY(QVariant presence READ presenceForQml NOTIFY queueChanged)

public:
    // The string is the link to values already saved: under another name the stored speed would no
    // longer be found.
    static constexpr const char* kTeleSpeedKey = "NotchTeleSpeed";
    // Holds the saved value of `speakOn`, although the key is worded differently. Both keys are
    // public, so other code can name the same entry without repeating the string.
    static constexpr const char* kSpeakRepliesKey = "NotchSpeakReplies";

    // Reads the two persisted fields from the store given (the standard user defaults when none).
    explicit NotchState(UserDefaults* defaults = nullptr, QObject* parent = nullptr);

    // NotchVoice::start() compares this with NotchMode::input and asks the controller to switch
    // only when it differs. It goes through the controller's setMode rather than the setter here,
    // so the controller takes part in the change.
    NotchMode mode() const { return mode_; }
    void setMode(NotchMode value);
    bool showPicker() const { return showPicker_; }
    void setShowPicker(bool value);
    bool showFolderPick() const { return showFolderPick_; }
    void setShowFolderPick(bool value);
    // Absent and empty are different values here: nullopt means no folder is set, while an empty
    // string is still a value. The reference points at the live member, so a caller that needs the
    // old value across a later assignment has to copy it first.
    const std::optional<QString>& inputFolder() const { return inputFolder_; }
    void setInputFolder(const std::optional<QString>& value);
    const QString& inputFolderLabel() const { return inputFolderLabel_; }
    void setInputFolderLabel(const QString& value);
    const QList<NotchFolderOption>& folderOptions() const { return folderOptions_; }
    void setFolderOptions(const QList<NotchFolderOption>& value);
    qreal inputHeight() const { return inputHeight_; }
    void setInputHeight(qreal value);
    const std::optional<QByteArray>& pendingShot() const { return pendingShot_; }
    void setPendingShot(const std::optional<QByteArray>& value);
    const QList<PendingFile>& pendingFiles() const { return pendingFiles_; }
    void setPendingFiles(const QList<PendingFile>& value);
    // Order matters, because the first item is the pill on show. With items A and B queued,
    // presence() gives A; once A is taken out it gives B; an empty queue gives none.
    const QList<NotchPresenceItem>& queue() const { return queue_; }
    // Takes the whole list: to add or drop an item, a caller copies the queue, edits the copy and
    // passes it back. The getter is const, so the list can't be changed behind the signal's back.
    void setQueue(const QList<NotchPresenceItem>& value);
    const QList<StickyItem>& sticky() const { return sticky_; }
    void setSticky(const QList<StickyItem>& value);
    bool expanded() const { return expanded_; }
    void setExpanded(bool value);
    bool teleActive() const { return teleActive_; }
    void setTeleActive(bool value);
    int teleCount() const { return teleCount_; }
    void setTeleCount(int value);
    int teleSpeed() const { return teleSpeed_; }
    void setTeleSpeed(int value);
    bool thinking() const { return thinking_; }
    void setThinking(bool value);
    // Decides which agent a voice message names in its transcription request. NotchVoice uses the
    // target's agentId, and turns to the controller's top agent only when there is no target at
    // all. A target whose agentId is empty doesn't fall back: the request then goes out without an
    // agent.
    const std::optional<NotchPresenceItem>& replyTo() const { return replyTo_; }
    // NotchVoice::toggle() calls this before start(), and only when the value from QML converts to
    // an item. A toggle without a usable target therefore leaves an earlier one in force.
    void setReplyTo(const std::optional<NotchPresenceItem>& value);
    const std::optional<NotchAsk>& ask() const { return ask_; }
    void setAsk(const std::optional<NotchAsk>& value);
    int askStep() const { return askStep_; }
    void setAskStep(int value);
    // A QSet holds a number once and in no fixed order, so picking the same number twice leaves
    // one entry and the order of picking is lost.
    const QList<QSet<int>>& askPicks() const { return askPicks_; }
    void setAskPicks(const QList<QSet<int>>& value);
    const QStringList& askCustom() const { return askCustom_; }
    void setAskCustom(const QStringList& value);
    bool askOtherOpen() const { return askOtherOpen_; }
    void setAskOtherOpen(bool value);
    // A voice message runs idle, recording, grace, idle, and NotchVoice's methods use this value
    // as their guard: start() acts only in idle, end() only in recording, finish() only in grace.
    // A recording under 12045 bytes skips grace and goes straight back to idle.
    VoiceState voice() const { return voice_; }
    // Leaving grace is what lets the next recording begin. With a slow engine the value stays at
    // grace beyond the 2000 ms period, until the transcription ends or the message is cancelled,
    // and start() does nothing in the meantime.
    void setVoice(VoiceState value);
    SendFx sendFx() const { return sendFx_; }
    void setSendFx(SendFx value);
    bool wingsOut() const { return wingsOut_; }
    void setWingsOut(bool value);
    bool speakOn() const { return speakOn_; }
    void setSpeakOn(bool value);
    bool speaking() const { return speaking_; }
    void setSpeaking(bool value);
    // Follows the microphone while it records and is put back to 0 by both end() and cancel().
    // NotchVoice keeps the loudest level apart for that reason: its silence check runs after this
    // reset. A peak of 0.03, below 0.05, with no text and no error is reported as silence.
    qreal voiceLevel() const { return voiceLevel_; }
    void setVoiceLevel(qreal value);
    // Only the text is kept here. How long a message stays is given to the controller's flash()
    // along with it, 2.5 for the missing microphone for example, so NotchVoice goes through the
    // controller and doesn't write this field itself.
    const std::optional<QString>& flash() const { return flash_; }
    void setFlash(const std::optional<QString>& value);
    const std::optional<QString>& flashBadge() const { return flashBadge_; }
    void setFlashBadge(const std::optional<QString>& value);
    bool flashOffline() const { return flashOffline_; }
    void setFlashOffline(bool value);
    const std::optional<QString>& engineFlash() const { return engineFlash_; }
    void setEngineFlash(const std::optional<QString>& value);
    // NotchVoice sets this to microphone when the recorder can't start, and leaves the voice state
    // at idle. The card's button does nothing while the field is absent; otherwise the value is
    // copied first, so it stays usable while the settings are opened and the card is dismissed.
    const std::optional<NotchPermission>& permission() const { return permission_; }
    void setPermission(const std::optional<NotchPermission>& value);
    // Keyed by agent id, so an agent has at most one record. QMap keeps its keys sorted: iteration
    // follows the ids, not the order in which agents became active.
    const QMap<QString, WingActivity>& wing() const { return wing_; }
    // Replaces the records of all agents at once. For news about a single agent the two methods
    // below do less work.
    void setWing(const QMap<QString, WingActivity>& value);
    // One agent's record, stored or taken away alone: the other agents' are neither copied nor compared.
    void setWingActivity(const QString& agentId, const WingActivity& activity);
    void removeWingActivity(const QString& agentId);
    int healthCount() const { return healthCount_; }
    void setHealthCount(int value);
    const std::optional<QString>& healthTitle() const { return healthTitle_; }
    void setHealthTitle(const std::optional<QString>& value);
    const std::optional<NotchFilesBox>& filesBox() const { return filesBox_; }
    void setFilesBox(const std::optional<NotchFilesBox>& value);
    const std::optional<NotchApproval>& approval() const { return approval_; }
    void setApproval(const std::optional<NotchApproval>& value);
    const std::optional<NotchPairing>& pairing() const { return pairing_; }
    void setPairing(const std::optional<NotchPairing>& value);
    const std::optional<NotchEnvGrant>& envGrant() const { return envGrant_; }
    void setEnvGrant(const std::optional<NotchEnvGrant>& value);
    const QString& envGrantTtl() const { return envGrantTtl_; }
    void setEnvGrantTtl(const QString& value);
    const std::optional<NotchPathGrant>& pathGrant() const { return pathGrant_; }
    void setPathGrant(const std::optional<NotchPathGrant>& value);
    const std::optional<NotchCapabilityRequest>& capabilityRequest() const { return capabilityRequest_; }
    void setCapabilityRequest(const std::optional<NotchCapabilityRequest>& value);
    const std::optional<NotchCreditsDepleted>& creditsDepleted() const { return creditsDepleted_; }
    void setCreditsDepleted(const std::optional<NotchCreditsDepleted>& value);
    bool creditsBusy() const { return creditsBusy_; }
    void setCreditsBusy(bool value);
    // A set, so an agent added twice counts once. It has no order, and code that needs a stable
    // one must sort the ids itself.
    const QSet<QString>& meetingAgents() const { return meetingAgents_; }
    void setMeetingAgents(const QSet<QString>& value);
    // The list belongs to the model, not to this class. The call goes through the model pointer
    // without a null check, so the model must exist before anyone reads the lines.
    const QList<MeetingLine>& meetingLines() const { return meetingLines_->lines(); }
    // Meant for exchanging the whole list. A transcript that grows line by line is better served
    // by appendMeetingLine, which leaves the other rows in place.
    void setMeetingLines(const QList<MeetingLine>& value);
    // One more final line, the oldest dropped past `keep`: one row in, at most one out.
    void appendMeetingLine(const MeetingLine& line, qsizetype keep);
    // Views may hold on to this pointer, because the property is CONSTANT and has no signal.
    // Putting another model in its place would leave them attached to the old one.
    MeetingLinesModel* meetingLineModel() const { return meetingLines_; }
    const std::optional<QString>& meetingId() const { return meetingId_; }
    void setMeetingId(const std::optional<QString>& value);
    const std::optional<QString>& meetingHostAgent() const { return meetingHostAgent_; }
    void setMeetingHostAgent(const std::optional<QString>& value);
    bool meetingPaused() const { return meetingPaused_; }
    void setMeetingPaused(bool value);
    bool showMeeting() const { return showMeeting_; }
    void setShowMeeting(bool value);
    const std::optional<QString>& meetingEndedFor() const { return meetingEndedFor_; }
    void setMeetingEndedFor(const std::optional<QString>& value);
    const std::optional<QString>& meetingEndedId() const { return meetingEndedId_; }
    void setMeetingEndedId(const std::optional<QString>& value);
    bool meetingAttachLive() const { return meetingAttachLive_; }
    void setMeetingAttachLive(bool value);
    // Absent until a start time is set. The elapsed time is a separate text with its own setter,
    // so a binding to it refreshes when that text is written, not when the clock moves.
    const std::optional<QDateTime>& meetingStartedAt() const { return meetingStartedAt_; }
    void setMeetingStartedAt(const std::optional<QDateTime>& value);
    const QString& meetingElapsed() const { return meetingElapsed_; }
    void setMeetingElapsed(const QString& value);
    qreal meetingHeight() const { return meetingHeight_; }
    void setMeetingHeight(qreal value);
    // The line still in progress is held apart from the final ones, so replacing it again and
    // again doesn't touch the model's rows or the limit on how many are kept.
    const std::optional<MeetingLine>& meetingInterim() const { return meetingInterim_; }
    void setMeetingInterim(const std::optional<MeetingLine>& value);
    bool wingFlash() const { return wingFlash_; }
    void setWingFlash(bool value);
    bool hasNotch() const { return hasNotch_; }
    void setHasNotch(bool value);
    qreal notchW() const { return notchW_; }
    void setNotchW(qreal value);
    qreal notchH() const { return notchH_; }
    void setNotchH(qreal value);
    qreal topPad() const { return topPad_; }
    void setTopPad(qreal value);
    qreal expandedH() const { return expandedH_; }
    void setExpandedH(qreal value);

    // The pill on show: the first item of the queue, or none.
    std::optional<NotchPresenceItem> presence() const;

    // What QML reads and writes for the fields that are not plain values.
    QVariant inputFolderForQml() const;
    // Takes a QVariant because it can also carry undefined, which a QString parameter couldn't
    // tell from an empty text.
    void setInputFolderFromQml(const QVariant& value);
    QVariantList folderOptionsForQml() const;
    QVariant pendingShotForQml() const;
    void setPendingShotFromQml(const QVariant& value);
    QVariantList pendingFilesForQml() const;
    // A list needs no separate absent state, so this takes a QVariantList where the optional
    // fields take a QVariant: nothing pending is simply the empty list.
    void setPendingFilesFromQml(const QVariantList& value);
    QVariantList queueForQml() const;
    QVariantList stickyForQml() const;
    QVariant replyToForQml() const;
    void setReplyToFromQml(const QVariant& value);
    QVariant askForQml() const;
    // QML has no use for a QSet<int>, so the picks are rebuilt as variants. The property has no
    // WRITE, so editing the array in a script doesn't reach askPicks_; a new choice has to come in
    // through setAskPicks.
    QVariantList askPicksForQml() const;
    QVariant flashForQml() const;
    QVariant flashBadgeForQml() const;
    QVariant engineFlashForQml() const;
    QVariant permissionForQml() const;
    // Builds the complete map, so a binding that reads one agent's record still pays for
    // converting them all.
    QVariantMap wingForQml() const;
    QVariant healthTitleForQml() const;
    QVariant filesBoxForQml() const;
    QVariant approvalForQml() const;
    QVariant pairingForQml() const;
    QVariant envGrantForQml() const;
    QVariant pathGrantForQml() const;
    QVariant capabilityRequestForQml() const;
    QVariant creditsDepletedForQml() const;
    QStringList meetingAgentsForQml() const;
    QVariant meetingIdForQml() const;
    QVariant meetingHostAgentForQml() const;
    QVariant meetingEndedForForQml() const;
    void setMeetingEndedForFromQml(const QVariant& value);
    QVariant meetingEndedIdForQml() const;
    void setMeetingEndedIdFromQml(const QVariant& value);
    QVariant meetingStartedAtForQml() const;
    QVariant meetingInterimForQml() const;
    // Has no signal of its own: the property is announced by queueChanged. Bindings therefore look
    // again after a change further back in the queue too, even when the first item is the same.
    QVariant presenceForQml() const;

Q_SIGNALS:
    // None of the signals carries a value: a C++ listener reads the accessor when it is called. A
    // direct connection runs inside the setter, so a slot that sets the same field again re-enters
    // it.
    void modeChanged();
    void showPickerChanged();
    void showFolderPickChanged();
    void inputFolderChanged();
    void inputFolderLabelChanged();
    void folderOptionsChanged();
    void inputHeightChanged();
    void pendingShotChanged();
    void pendingFilesChanged();
    // Serves two properties, `queue` and `presence`. Code that changes the queue without emitting
    // this would leave the pill showing an old item.
    void queueChanged();
    void stickyChanged();
    void expandedChanged();
    void teleActiveChanged();
    void teleCountChanged();
    void teleSpeedChanged();
    void thinkingChanged();
    void replyToChanged();
    void askChanged();
    void askStepChanged();
    void askPicksChanged();
    void askCustomChanged();
    void askOtherOpenChanged();
    void voiceChanged();
    void sendFxChanged();
    void wingsOutChanged();
    void speakOnChanged();
    void speakingChanged();
    void voiceLevelChanged();
    void flashChanged();
    void flashBadgeChanged();
    void flashOfflineChanged();
    void engineFlashChanged();
    void permissionChanged();
    // Covers the whole map and doesn't say which agent changed, also when only one record was
    // stored or removed.
    void wingChanged();
    void healthCountChanged();
    void healthTitleChanged();
    void filesBoxChanged();
    void approvalChanged();
    void pairingChanged();
    void envGrantChanged();
    void envGrantTtlChanged();
    void pathGrantChanged();
    void capabilityRequestChanged();
    void creditsDepletedChanged();
    void creditsBusyChanged();
    void meetingAgentsChanged();
    // The meeting lines have no signal in this list; a listener for new lines connects to the
    // model's row signals instead.
    void meetingIdChanged();
    void meetingHostAgentChanged();
    void meetingPausedChanged();
    void showMeetingChanged();
    void meetingEndedForChanged();
    void meetingEndedIdChanged();
    void meetingAttachLiveChanged();
    void meetingStartedAtChanged();
    void meetingElapsedChanged();
    void meetingHeightChanged();
    void meetingInterimChanged();
    void wingFlashChanged();
    void hasNotchChanged();
    void notchWChanged();
    void notchHChanged();
    void topPadChanged();
    void expandedHChanged();

private:
    // T is deduced from both the field and the value, so the two must have exactly the same type:
    // a QString passed for a std::optional<QString> field doesn't compile. That is why the setters
    // take the field's full type. Signal is the type of a member pointer such as
    // &NotchState::modeChanged, which lets one template serve all signals.
    template <typename T, typename Signal>
    void assign(T& field, const T& value, Signal changed);

    // Declared ahead of teleSpeed_ and speakOn_ on purpose or not, the order counts: members are
    // initialised in order of declaration, so the store is ready when those two are read from it.
    // Moving it below them would break that.
    UserDefaultsRef defaults_;
    NotchMode mode_ = NotchMode::collapsed;
    bool showPicker_ = false;
    bool showFolderPick_ = false;
    std::optional<QString> inputFolder_;
    QString inputFolderLabel_;
    QList<NotchFolderOption> folderOptions_;
    qreal inputHeight_ = 52;
    std::optional<QByteArray> pendingShot_;
    QList<PendingFile> pendingFiles_;
    QList<NotchPresenceItem> queue_;
    QList<StickyItem> sticky_;
    bool expanded_ = false;
    bool teleActive_ = false;
    int teleCount_ = 0;
    // Has no default here, because its first value comes from the store. The constructor must set
    // it, or reading it would be undefined.
    int teleSpeed_;
    bool thinking_ = false;
    std::optional<NotchPresenceItem> replyTo_;
    std::optional<NotchAsk> ask_;
    int askStep_ = 0;
    QList<QSet<int>> askPicks_;
    QStringList askCustom_;
    bool askOtherOpen_ = false;
    // Has to begin at idle: from any other value start() would return at once and no recording
    // could begin.
    VoiceState voice_ = VoiceState::idle;
    SendFx sendFx_ = SendFx::none;
    bool wingsOut_ = false;
    // Filled from the store like teleSpeed_, and equally without a default to fall back on.
    bool speakOn_;
    bool speaking_ = false;
    qreal voiceLevel_ = 0;
    std::optional<QString> flash_;
    std::optional<QString> flashBadge_;
    bool flashOffline_ = false;
    std::optional<QString> engineFlash_;
    std::optional<NotchPermission> permission_;
    QMap<QString, WingActivity> wing_;
    int healthCount_ = 0;
    std::optional<QString> healthTitle_;
    std::optional<NotchFilesBox> filesBox_;
    std::optional<NotchApproval> approval_;
    std::optional<NotchPairing> pairing_;
    std::optional<NotchEnvGrant> envGrant_;
    // The lifetime is kept as text, not as a number, so whoever uses it has to interpret the unit.
    // A choice is present from the start, before the user has touched the control.
    QString envGrantTtl_ = QStringLiteral("24h");
    std::optional<NotchPathGrant> pathGrant_;
    std::optional<NotchCapabilityRequest> capabilityRequest_;
    std::optional<NotchCreditsDepleted> creditsDepleted_;
    bool creditsBusy_ = false;
    QSet<QString> meetingAgents_;
    // A bare pointer without an initialiser: the constructor has to set it before any of the
    // meeting line methods runs, and it must then stay the same for the life of this object.
    MeetingLinesModel* meetingLines_;
    std::optional<QString> meetingId_;
    std::optional<QString> meetingHostAgent_;
    bool meetingPaused_ = false;
    bool showMeeting_ = false;
    std::optional<QString> meetingEndedFor_;
    std::optional<QString> meetingEndedId_;
    bool meetingAttachLive_ = false;
    std::optional<QDateTime> meetingStartedAt_;
    // Gives bindings a readable text before the first update arrives, where an empty string would
    // leave a gap.
    QString meetingElapsed_ = QStringLiteral("0:00");
    qreal meetingHeight_ = 148;
    std::optional<MeetingLine> meetingInterim_;
    bool wingFlash_ = false;
    bool hasNotch_ = false;
    // The geometry starts at 0 and hasNotch_ at false, so layout code has to cope with zero sizes
    // until real ones are written. Each measure has its own signal, and a binding that uses
    // several may briefly see a new width beside an old height.
    qreal notchW_ = 0;
    qreal notchH_ = 0;
    qreal topPad_ = 0;
    qreal expandedH_ = 0;
};
