// Attention requests, meeting mentions and account switches; and the meetings, which the meetings
// flow keeps.
#include "agents/MenuAgentsModel.h"
#include "app/AppNotifications.h"
#include "common/InternetDateTime.h"
#include "notch/NotchController.h"
#include "notch/NotchMeetings.h"
#include "notch/NotchState.h"


namespace {
std::optional<QString> rosterName(const QString& agentId) {
    for (const MenuAgent& agent : MenuAgentsModel::shared()->agents()) {
        if (agent.id == agentId) return agent.displayName;
    }
    return std::nullopt;
}
} // namespace

// Null and empty text both give null before the parser is asked, so callers have a single "no
// time" case to handle.
std::optional<QDateTime> NotchController::parseIso(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return std::nullopt;
    return parseInternetDateTime(*text);
}

// The moment is shown in the machine's own time zone: 12:05 UTC reads "14:05" where local time is
// two hours ahead. Text that yields no moment gives an empty string, so nothing wrong is drawn.
QString NotchController::hhmm(const std::optional<QString>& text) {
    const auto moment = parseIso(text);
    return moment ? moment->toLocalTime().toString(QStringLiteral("HH:mm")) : QString();
}

// From here down to meetingFolder the calls go to meetings_ with their arguments unchanged and no
// mute or preference check added. A new rule about meetings therefore belongs there, not in these
// forwards.
void NotchController::setMeetingTimings(const MeetingTimings& timings) { meetings_->setTimings(timings); }
void NotchController::setMeetingNow(std::function<QDateTime()> now) { meetings_->setNow(std::move(now)); }
void NotchController::meetingLine(const QString& agentId, const std::optional<QString>& meetingId,
                                  const std::optional<QString>& ts, const QString& text, bool isFinal) {
    meetings_->meetingLine(agentId, meetingId, ts, text, isFinal);
}
void NotchController::meetingPing(const QString& agentId) { meetings_->meetingPing(agentId); }
void NotchController::meetingState(const QString& agentId, const std::optional<QString>& meetingId, bool live,
                                   bool paused) {
    meetings_->meetingState(agentId, meetingId, live, paused);
}
void NotchController::endMeeting(const QString& agentId) { meetings_->endMeeting(agentId); }
void NotchController::startMeetingReconcile() { meetings_->startReconcile(); }
void NotchController::stopMeetingReconcile() { meetings_->stopReconcile(); }
void NotchController::reconcileMeeting() { meetings_->reconcile(); }
bool NotchController::meetingReconcileRunning() const { return meetings_->reconcileRunning(); }
int NotchController::meetingReconcileMisses() const { return meetings_->reconcileMisses(); }
bool NotchController::meetingExpiryPending(const QString& agentId) const { return meetings_->expiryPending(agentId); }
void NotchController::setMeetingPaused(bool paused) { meetings_->setPaused(paused); }
void NotchController::startMeetingClock() { meetings_->startClock(); }
void NotchController::stopMeetingClock() { meetings_->stopClock(); }
void NotchController::controlMeeting(const QString& action) { meetings_->control(action); }
void NotchController::toggleMeeting() { meetings_->toggle(); }
void NotchController::replyToLiveMeeting() { meetings_->replyToLive(); }
void NotchController::revealMeetingFolder() { meetings_->revealFolder(); }
void NotchController::promptPostMeeting(const QString& agentId, const std::optional<QString>& meetingId) {
    meetings_->promptPostMeeting(agentId, meetingId);
}
void NotchController::startMeetingCapture() { meetings_->startCapture(); }
void NotchController::openCapturePage() { meetings_->openCapturePage(); }
void NotchController::dragMeetingGrip(qreal translation) { meetings_->dragGrip(translation); }
void NotchController::endMeetingGripDrag() { meetings_->endGripDrag(); }
QString NotchController::meetingFolder() const { return meetings_->folder(); }

// Neither the mute list nor the event preferences are consulted before the flash. An agent that is
// not in the roster is called "agent".
void NotchController::notifyAccountSwitch(const QString& agentId, const QString& label, bool fallback) {
    const QString name = rosterName(agentId).value_or(QStringLiteral("agent"));
    // Both values go into one arg call, which fills the places in a single pass. With chained
    // calls, a name that itself held "%2" would be filled with the label.
    flash(fallback ? QStringLiteral("⚠︎ %1: fell back to %2").arg(name, label)
                   : QStringLiteral("⚠︎ %1: switched to “%2”").arg(name, label),
          4.5);
}

// Needs the mentions preference on and the agent unmuted. Unlike handleAttention it asks neither
// scopeAllows nor the dedup, so a caller that reports the same word twice gets it presented twice.
void NotchController::presentMeetingMention(const QString& agentId, const QString& matched, const QString& text) {
    if (!eventPrefs_.mentions || isAgentMuted(agentId)) return;
    // This title stands when the agent is not in the roster, so the notification still has a
    // readable start.
    QString name = QStringLiteral("Meeting");
    for (const MenuAgent& agent : MenuAgentsModel::shared()->agents())
        if (agent.id == agentId) name = agent.displayName;
    // The heard word goes both ways: a system notification and, where the overlay may show, a pill.
    notifyOs(QStringLiteral("%1: heard “%2”").arg(name, matched), text, {{QStringLiteral("agentId"), agentId}});
    // By now the notification has been handed to notifyOs, which applies its own full-screen mute.
    // This test holds back the pill alone.
    if (!onScreenAllowed()) return;
    NotchPresenceItem pill;
    pill.agentId = agentId;
    pill.text = text;
    pill.kind = NotchPresenceItem::Kind::mention;
    // The matched word travels beside the full text, so it can be marked without searching the
    // text for it again.
    pill.highlight = matched;
    present(pill);
}

// Works in stages: gather preferences and window state into one event, let routeAttention choose
// the delivery, pass the dedup, then deliver once, either as a system notification or as a pill.
// The order matters, because each stage may end the request.
void NotchController::handleAttention(const QString& agentId, const std::optional<QString>& sessionId,
                                      const std::optional<QString>& reason, const std::optional<QString>& channel,
                                      const std::optional<QString>& threadId, const std::optional<QString>& url,
                                      const std::optional<QString>& kind) {
    // Named with a trailing underscore because a local called present would hide the member
    // function that the last line of this method calls.
    const auto present_ = [](const std::optional<QString>& v) { return v && !v->isEmpty(); };
    // A thread needs both parts. A channel without a thread id is handled as a plain attention
    // request.
    const bool thread = present_(channel) && present_(threadId);
    // A null kind compares unequal to the text, so a request without a kind falls under the
    // mentions preference below.
    const bool money = kind == QStringLiteral("money");
    const NotchEventPrefs& p = eventPrefs_;
    AttentionEvent event;
    event.kindEnabled = money ? p.money : p.mentions;
    event.agentMuted = isAgentMuted(agentId);
    event.scopeAllowed = scopeAllows(agentId, sessionId);
    event.isThread = thread;
    event.isMoney = money;
    event.mainWindowOpen = mainWindowOpen();
    event.messagesEnabled = p.messages;
    event.notchEnabled = p.notchEnabled;
    event.hasNotch = state_->hasNotch();
    event.hideFullscreen = p.hideFullscreen;
    event.muteFullscreen = p.muteFullscreen;
    event.respectFocus = p.respectFocus;
    event.fullscreenActive = fullscreenActive();
    event.focusActive = focusActive();
    // The route sees nothing but the event, so a new preference or window condition has to be
    // copied into it above before it can affect the choice.
    const NotchDelivery delivery = routeAttention(event);
    if (delivery == NotchDelivery::mainWindow || delivery == NotchDelivery::drop) return;
    // Asked after the early return, so a request the route dropped does not reach the dedup and
    // cannot hold back a later one. The reason, channel and thread are not passed: two requests
    // that differ in those alone look the same to it.
    if (!attentionDedup_.admit(agentId, sessionId, kind, now())) return;

    if (delivery == NotchDelivery::osNotification) {
        QString name = QStringLiteral("ondrel");
        for (const MenuAgent& agent : MenuAgentsModel::shared()->agents())
            if (agent.id == agentId) name = agent.displayName;
        QVariantMap info{{QStringLiteral("title"), name},
                         {QStringLiteral("body"), present_(reason) ? *reason : QStringLiteral("wants your attention")},
                         {QStringLiteral("agentId"), agentId}};
        // The session goes in whenever it is set, even as an empty string, while url and kind must
        // also have text. A receiver has to treat these three keys as optional.
        if (sessionId) info.insert(QStringLiteral("sessionId"), *sessionId);
        if (present_(url)) info.insert(QStringLiteral("url"), *url);
        if (present_(kind)) info.insert(QStringLiteral("kind"), *kind);
        // The route already dropped what is muted over a full-screen window.
        AppNotifications::shared().post(AppNotificationNames::deliverOsNotification, info);
        return;
    }
    NotchPresenceItem pill;
    pill.agentId = agentId;
    pill.sessionId = sessionId;
    // The given reason wins. Without one, a request with channel and thread id reads "New
    // message", and one with a channel alone reads "wants your attention".
    pill.text = present_(reason) ? *reason : thread ? QStringLiteral("New message") : QStringLiteral("wants your attention");
    pill.kind = NotchPresenceItem::Kind::mention;
    // The two ids are set together or left null together. replyConversation tests the same pair to
    // decide whether an answer goes into the thread or to the agent.
    if (thread) {
        pill.channel = channel;
        pill.threadId = threadId;
    }
    // Thread messages are marked transient; other attention pills are not.
    pill.transient = thread;
    present(pill);
}
