/*
 * Assembles the overlay's controller and turns its public calls into calls on the flow objects
 * that do the work. The constructor creates the state and the flows, wires three of their signals
 * to its own, and loads the remembered sessions. After that the bodies here are mostly one-line
 * forwards through the flow pointers, with no null checks, so they rely on the constructor having
 * filled every pointer they use. The rest answer from shared objects, such as the agents model, or
 * from the controller's own fields. Of the preference switches, only a change in respecting focus
 * is acted on here, through the watches.
 */
#include "notch/NotchController.h"
#include "agents/MenuAgentsModel.h"
#include "app/AppSettings.h"
#include "app/MainWindowPresence.h"
#include "notch/NotchFlow.h"
#include "notch/NotchState.h"
#include "notch/NotchWatches.h"
#include "notch/NotchWings.h"
#include "platform/DoNotDisturbProbe.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"

#include <QTimer>

namespace {
const QString kNotchSessionsKey = QStringLiteral("notchSessions");

// The stored list in its order; anything but a list of strings counts as nothing stored.
QStringList storedNotchSessions(const UserDefaults& defaults) {
    // The stored type decides the path: a string list is returned as it is, a variant list is
    // checked item by item, and any other type, an invalid variant included, gives an empty list.
    const QVariant stored = defaults.value(kNotchSessionsKey);
    if (stored.typeId() == QMetaType::QStringList) return stored.toStringList();
    if (stored.typeId() != QMetaType::QVariantList) return {};
    QStringList sessions;
    for (const QVariant& item : stored.toList()) {
        // One item of another type discards the whole list, not just that item: "a", 5, "b" yields
        // nothing rather than "a", "b".
        if (item.typeId() != QMetaType::QString) return {};
        // A repeat keeps its first place, so "a", "b", "a" becomes "a", "b".
        if (!sessions.contains(item.toString())) sessions.append(item.toString());
    }
    return sessions;
}
} // namespace

// The local static is initialised once, on the first call. Nothing deletes the instance and it has
// no parent, so the destructor does not run for it at exit.
NotchController* NotchController::shared() {
    static NotchController* const instance = new NotchController();
    return instance;
}

// Each flow receives a reference to a controller that is still being built. The flow pointers have
// no initialisers in the class, so a flow's constructor must not call a forwarder whose flow is
// created further down: it would go through an unset pointer. Keep this in mind when reordering
// these lines.
NotchController::NotchController(UserDefaults* defaults, QObject* parent)
    : QObject(parent), state_(new NotchState(defaults, this)) {
    // Has to come before the stored sessions are read below, which dereferences it.
    defaults_ = defaults;
    watches_ = new NotchWatches(*this);
    meetings_ = new NotchMeetings(*this);
    voice_ = new NotchVoice(*this);
    decisions_ = new NotchDecisions(*this);
    questions_ = new NotchQuestions(*this);
    files_ = new NotchFiles(*this);
    speech_ = new NotchSpeech(*this);
    replyWatch_ = new NotchReplyWatch(*this);
    presence_ = new NotchPresence(*this);
    wings_ = new NotchWings(*this);
    // Signal connected to signal: the view can listen to the controller alone. The sender must
    // already exist, so these connections follow the creation of the flows.
    connect(files_, &NotchFiles::thumbReady, this, &NotchController::fileThumbReady);
    connect(meetings_, &NotchMeetings::lineAppended, this, &NotchController::meetingLineAppended);
    notchSessionOrder_ = storedNotchSessions(*defaults_);
    // The set answers membership quickly but has no order; the list keeps the order of
    // remembering. Both start from the same sessions, and code that changes one has to change the
    // other.
    notchSessions_ = QSet<QString>(notchSessionOrder_.begin(), notchSessionOrder_.end());
    connect(&replyText_, &ReplyText::rendered, this, &NotchController::replyRendered);
}

// Members go first, so the panel is destroyed before the QObject base deletes the controller's
// children.
NotchController::~NotchController() = default;

void NotchController::later(std::function<void()> work) { NotchFlow::runLater(this, std::move(work)); }

// The slot is taken by reference because the caller's own pointer has to end up on the new timer.
void NotchController::schedule(QPointer<QTimer>& slot, int ms, std::function<void()> work, bool repeating) {
    NotchFlow::scheduleOn(this, slot, ms, std::move(work), repeating);
}

QString NotchController::topAgentId() const {
    const auto top = MenuAgentsModel::shared()->onTopAgent();
    return top ? top->id : QString();
}

// Returns a copy, so the result stays usable after the roster changes, but it does not follow
// later updates.
std::optional<MenuAgent> NotchController::rosterAgent(const QString& agentId) {
    for (const MenuAgent& agent : MenuAgentsModel::shared()->agents()) {
        if (agent.id == agentId) return agent;
    }
    return std::nullopt;
}

// The first match decides, even if a later entry has the same id. An unknown id and an agent
// without the flag both count as not muted.
bool NotchController::isAgentMuted(const QString& agentId) const {
    for (const MenuAgent& agent : MenuAgentsModel::shared()->agents()) {
        if (agent.id == agentId) return agent.muted.value_or(false);
    }
    return false;
}

// Null again once the settings object is destroyed, since the field is a QPointer. The body sits
// here because reading that pointer needs the full AppSettings type, which the header only
// declares.
AppSettings* NotchController::settings() const { return settings_; }

bool NotchController::mainWindowOpen() const { return MainWindowPresence::shared().isOpen(); }

// A set opener replaces the desktop's completely: its false is returned as it is, with no second
// try through UrlOpener.
bool NotchController::openInBrowser(const QUrl& url) {
    return browserOpener_ ? browserOpener_(url) : UrlOpener::openInBrowser(url);
}



void NotchController::setEventPrefs(const NotchEventPrefs& prefs) {
    // Must be computed before the assignment below, which overwrites the old value. Only a change
    // from off to on counts: on to on, as when an unchanged configuration is read again, and on to
    // off leave the watches alone.
    const bool focusNowRespected = prefs.respectFocus && !eventPrefs_.respectFocus;
    eventPrefs_ = prefs;
    // Called after the assignment, so whatever reads eventPrefs() from here on sees the new
    // switches.
    if (focusNowRespected) watches_->focusRespectedAgain();
}

// The user's situation, as the watches see it.
void NotchController::startFullscreenWatch() { watches_->startFullscreenWatch(); }
void NotchController::refreshFullscreen() { watches_->refreshFullscreen(); }
bool NotchController::fullscreenActive() const { return watches_->fullscreenActive(); }
void NotchController::startFocusWatch() { watches_->startFocusWatch(); }
void NotchController::refreshFocus() { watches_->refreshFocus(); }
bool NotchController::focusActive() const { return watches_->focusActive(); }
bool NotchController::focusTimerRunning() const { return watches_->focusTimerRunning(); }
void NotchController::setDoNotDisturbProbe(std::shared_ptr<DoNotDisturbProbe> probe) {
    watches_->setDoNotDisturbProbe(std::move(probe));
}
bool NotchController::hotkeyOn() const { return watches_->hotkeyOn(); }
// Hands on a reference, so the watches' own method must return one too; a list returned by value
// there would leave this one dangling.
const QList<quint32>& NotchController::hotKeyRefs() const { return watches_->hotKeyRefs(); }

// Voice messages, as the voice flow keeps them.
void NotchController::startVoice() { voice_->start(); }
void NotchController::endVoice() { voice_->end(); }
void NotchController::toggleVoice(const QVariant& replyTarget) { voice_->toggle(replyTarget); }
void NotchController::cancelVoice(bool quiet) { voice_->cancel(quiet); }
void NotchController::finishVoice() { voice_->finish(); }
// The permission card belongs to the voice flow, which also takes the opener set for its button.
void NotchController::showPermission(NotchPermission permission) { voice_->showPermission(permission); }
void NotchController::openPermissionSettings() { voice_->openPermissionSettings(); }

// The question card, as the questions flow keeps it.
void NotchController::handleCliAsk(const QString& agentId, const QString& sessionId, const QString& askId,
                                   const QList<NotchAsk::Q>& questions) {
    questions_->handleCliAsk(agentId, sessionId, askId, questions);
}
void NotchController::pollAsk(const QString& agentId) { questions_->pollAsk(agentId); }
// Callers go on with the returned item, not the one they passed, since the question block may have
// been stripped from it; no item means there is nothing left to queue.
std::optional<NotchPresenceItem> NotchController::takeAskBlock(const NotchPresenceItem& item) {
    return questions_->takeAskBlock(item);
}
void NotchController::askPick(int number) { questions_->pick(number); }
void NotchController::askAdvance() { questions_->advance(); }
void NotchController::askSubmitCustom(const QString& text) { questions_->submitCustom(text); }
// Not invokable from QML, unlike the pick, advance, custom text and dismiss steps around it.
void NotchController::submitAsk() { questions_->submit(); }
void NotchController::dismissAsk() { questions_->dismiss(); }

// The files box, as the files flow keeps it.
void NotchController::presentFilesBox(const QString& agentId, const std::optional<QString>& note,
                                      const QList<NotchFileItem>& items) {
    files_->present(agentId, note, items);
}
void NotchController::expandFilesBox() { files_->expand(); }
void NotchController::toggleFileSelection(const QString& itemId) { files_->toggleSelection(itemId); }
std::optional<QString> NotchController::workspacePath(const QString& agentId, const QString& relPath) const {
    return files_->workspacePath(agentId, relPath);
}
QList<NotchFileItem> NotchController::filesBoxTargets() const { return files_->targets(); }
void NotchController::revealFilesBoxInFinder() { files_->reveal(); }
void NotchController::openFilesBoxItem(const QString& itemId) { files_->openItem(itemId); }
void NotchController::fileData(const QString& agentId, const NotchFileItem& item,
                               std::function<void(const FileFetch&)> done) {
    files_->fileData(agentId, item, std::move(done));
}
void NotchController::sendFilesBoxReply(const QString& text) { files_->sendReply(text); }
void NotchController::startFilesBoxVoiceReply() { files_->startVoiceReply(); }
void NotchController::loadFileThumb(const QString& itemId) { files_->loadThumb(itemId); }
// The count is passed on as given; the resulting extra height is read back through
// filesFieldExtra().
void NotchController::setFilesFieldLines(int lines) { files_->setFieldLines(lines); }
// Uses no state of the files flow, only the static rule on the name.
QString NotchController::fileIconName(const QString& name) const { return NotchFiles::iconName(name); }

// Spoken replies and the teleprompter, as the speech flow keeps them.
void NotchController::startSpokenReply(const NotchPresenceItem& item) { speech_->startSpokenReply(item); }
void NotchController::stopSpeech() { speech_->stop(); }
void NotchController::startTeleIfNeeded() { speech_->startTeleIfNeeded(); }
void NotchController::setTeleSpeed(int speed) { speech_->setTeleSpeed(speed); }
void NotchController::scheduleTeleTick(const NotchPresenceItem& item) { speech_->scheduleTeleTick(item); }
void NotchController::cancelTele() { speech_->cancelTele(); }
double NotchController::teleInterval() const { return speech_->teleInterval(); }
QMediaPlayer* NotchController::speechPlayer() const { return speech_->player(); }
int NotchController::wordSyncTarget(const QList<double>& starts, int total, double position, double duration,
                                    double playerDuration) {
    return NotchSpeech::wordSyncTarget(starts, total, position, duration, playerDuration);
}
// Mind the units: the audio length is in seconds, the reply time and the result in milliseconds.
int NotchController::spokenStayMs(double lengthSeconds, int replyMs) {
    return NotchSpeech::spokenStayMs(lengthSeconds, replyMs);
}
bool NotchController::syncWords(const NotchPresenceItem& item, const QList<double>& starts, double duration,
                                const PlayerReading& reading) {
    return speech_->syncWords(item, starts, duration, reading);
}
// Pass the same starts, total and durations as to wordSyncTarget, or the two disagree on when a
// word is due. The total comes before the current count; both are ints, so the compiler does not
// notice a swap.
int NotchController::nextWordDueMs(const QList<double>& starts, int total, int count, double position,
                                   double duration, double playerDuration) {
    return NotchSpeech::nextWordDueMs(starts, total, count, position, duration, playerDuration);
}

// The reply watch, as its flow keeps it.
void NotchController::beginReplyWatch(const QString& agentId) { replyWatch_->begin(agentId); }
void NotchController::rewatchReply(const QString& agentId) { replyWatch_->rewatch(agentId); }
void NotchController::stopReplyWatch() { replyWatch_->stop(); }
std::optional<QString> NotchController::replyWatchAgent() const { return replyWatch_->agent(); }
void NotchController::handleTimelineEvent(const QString& agentId, const QString& type,
                                          const std::optional<QString>& ts, const std::optional<QString>& detail,
                                          const std::optional<QString>& sessionId) {
    replyWatch_->handleTimelineEvent(agentId, type, ts, detail, sessionId);
}

// The presence queue, as its flow keeps it.
void NotchController::present(const NotchPresenceItem& item) { presence_->present(item); }
void NotchController::scheduleDismiss(int ms) { presence_->scheduleDismiss(ms); }
void NotchController::dismissPresence() { presence_->dismiss(); }
void NotchController::expandPresence() { presence_->expand(); }
void NotchController::openPresenceSession() { presence_->openFrontSession(); }
void NotchController::openHealthFix() { presence_->openHealthFix(); }
void NotchController::handleHealthProblems(int count, const std::optional<QString>& title,
                                           const std::optional<QString>& agentId) {
    presence_->handleHealthProblems(count, title, agentId);
}
