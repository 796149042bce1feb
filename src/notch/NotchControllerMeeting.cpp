// Live meetings: the socket's handlers, the liveness rules (expiry and the engine check), the pause
// bookkeeping and the meeting clock.
#include "agents/MenuAgentsModel.h"
#include "app/AppNotifications.h"
#include "app/AppSettings.h"
#include "app/EngineRequest.h"
#include "common/InternetDateTime.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"

#include <QJsonObject>
#include <QTimer>

namespace {
// The limit handed over with each final line. Interim text is kept in a field of its own and does
// not count toward it.
constexpr qsizetype kMeetingLinesKept = 200;

// Gives no value for an agent that is not in the roster, so the caller picks its own fallback
// word.
std::optional<QString> rosterName(const QString& agentId) {
    for (const MenuAgent& agent : MenuAgentsModel::shared()->agents()) {
        if (agent.id == agentId) return agent.displayName;
    }
    return std::nullopt;
}

// Below an hour the minutes are not padded and no hours show: 65 gives 1:05 and 3599 gives 59:59.
// From 3600 on the minutes take two digits: 3725 gives 1:02:05. Expects a count of zero or more,
// which the clock's tick ensures.
QString clockText(qint64 seconds) {
    if (seconds < 3600) return QString::asprintf("%lld:%02lld", (seconds % 3600) / 60, seconds % 60);
    return QString::asprintf("%lld:%02lld:%02lld", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

// What the engine's live-meeting check said; nothing when the reply does not read.
struct LiveAnswer {
    // Stays false when the engine answers readably that there is no meeting.
    bool live = false;
    // Empty when the engine reports a live meeting without naming it.
    std::optional<QString> meetingId;
    // Three-valued: when the engine does not say, the pause state already held is left alone.
    std::optional<bool> paused;
};

// Keeps "no meeting" apart from "cannot tell". An empty result means the latter, and
// reconcileMeeting then neither counts a miss nor postpones the end, so a network failure alone
// does not count against a meeting.
std::optional<LiveAnswer> readLiveAnswer(const EngineRequest::Reply& reply) {
    if (reply.networkError || reply.status != 200 || reply.body.isEmpty()) return std::nullopt;
    const QJsonDocument doc = reply.json();
    if (!doc.isObject()) return std::nullopt;
    const QJsonValue live = doc.object().value(QStringLiteral("live"));
    // A missing or null entry is a proper answer: live stays false and the caller counts a miss.
    if (live.isUndefined() || live.isNull()) return LiveAnswer{};
    if (!live.isObject()) return std::nullopt;
    // Any object here means live, even an empty one; its fields only add detail.
    LiveAnswer answer{.live = true};
    const QJsonValue id = live.toObject().value(QStringLiteral("meetingId"));
    const QJsonValue paused = live.toObject().value(QStringLiteral("paused"));
    // A field of the wrong type discards the whole answer, so a half-understood reply changes
    // nothing.
    if (!(id.isUndefined() || id.isNull() || id.isString())) return std::nullopt;
    if (!(paused.isUndefined() || paused.isNull() || paused.isBool())) return std::nullopt;
    if (id.isString()) answer.meetingId = id.toString();
    if (paused.isBool()) answer.paused = paused.toBool();
    return answer;
}
} // namespace

// Missing and empty text both mean no moment; callers bring their own fallback.
std::optional<QDateTime> NotchController::parseIso(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return std::nullopt;
    return parseInternetDateTime(*text);
}

// Converts to local time. Without a readable timestamp the result is an empty string, so a meeting
// line still appears, just without its time.
QString NotchController::hhmm(const std::optional<QString>& text) {
    const auto moment = parseIso(text);
    return moment ? moment->toLocalTime().toString(QStringLiteral("HH:mm")) : QString();
}

// value() hands back a null pointer for an unknown agent and, unlike operator[], adds no entry to
// the map.
bool NotchController::meetingExpiryPending(const QString& agentId) const {
    return bool(meetingExpiry_.value(agentId));
}

bool NotchController::meetingReconcileRunning() const { return bool(meetingReconcile_); }

// Resets the shown meeting if this line belongs to another one, then sets host, id and clock,
// stores the text and pings. Blank text returns first, so it neither starts a meeting nor
// postpones the end of one.
void NotchController::meetingLine(const QString& agentId, const std::optional<QString>& meetingId,
                                  const std::optional<QString>& ts, const QString& text, bool isFinal) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return;
    const auto& host = state_->meetingHostAgent();
    // A host whose meeting has ended shows no meeting any more: its next line starts a new one.
    const bool shown = host && state_->meetingAgents().contains(*host);
    // With "a" known, a line for "b" starts a new meeting, and so does a line for "a" while no id
    // is known. A line without an id never does so by its id alone.
    const bool otherId = meetingId && (!state_->meetingId() || *state_->meetingId() != *meetingId);
    if (!shown || *host != agentId || otherId) {
        state_->setMeetingLines({});
        state_->setMeetingInterim(std::nullopt);
        // Clearing the start time is what makes the block further down start the clock afresh.
        state_->setMeetingStartedAt(std::nullopt);
        state_->setMeetingPaused(false);
        meetingPausedAt_.reset();
    }
    state_->setMeetingHostAgent(agentId);
    if (meetingId) state_->setMeetingId(meetingId);
    if (!state_->meetingStartedAt()) {
        // The line's own timestamp counts before the time of arrival. The start must be set before
        // the clock starts, because the clock's first tick reads it.
        state_->setMeetingStartedAt(parseIso(ts).value_or(meetingNow()));
        startMeetingClock();
    }
    const MeetingLine line{.time = hhmm(ts), .text = trimmed};
    if (isFinal) {
        // The final wording replaces the provisional one, which would otherwise stay beside it.
        // Interim lines overwrite each other in the same way.
        state_->setMeetingInterim(std::nullopt);
        state_->appendMeetingLine(line, kMeetingLinesKept);
        emit meetingLineAppended();
    } else {
        state_->setMeetingInterim(line);
    }
    // The ping puts the agent among the meeting agents. Without that, the next line would find no
    // shown meeting and wipe this one.
    meetingPing(agentId);
    if (state_->showMeeting() && isFinal) reposition();
}

// Marks the agent as being in a meeting and pushes its end back. Lines, state messages and live
// engine answers all come through here; only an agent's first ping moves the panel.
void NotchController::meetingPing(const QString& agentId) {
    if (!state_->meetingAgents().contains(agentId)) {
        QSet<QString> agents = state_->meetingAgents();
        agents.insert(agentId);
        state_->setMeetingAgents(agents);
        reposition();
    }
    // Every sign of life postpones the same end: a burst of lines restarts one timer.
    QPointer<QTimer>& expiry = meetingExpiry_[agentId];
    // start() on a running timer begins its interval again. The reference into the map lets a
    // newly scheduled timer land in this agent's own entry.
    if (expiry) expiry->start(meetingTimings_.expiryMs);
    else schedule(expiry, meetingTimings_.expiryMs, [this, agentId] { endMeeting(agentId); });
    startMeetingReconcile();
}

// Takes the engine's explicit word. A meeting reported as not live ends at once, without waiting
// for the expiry or for two missed checks.
void NotchController::meetingState(const QString& agentId, const std::optional<QString>& meetingId, bool live,
                                   bool paused) {
    if (!live) {
        endMeeting(agentId);
        return;
    }
    const auto& host = state_->meetingHostAgent();
    const bool shown = host && state_->meetingAgents().contains(*host);
    // Unlike a line, an id arriving while none is known continues the meeting.
    const bool otherId = meetingId && state_->meetingId() && *state_->meetingId() != *meetingId;
    if (!shown || *host != agentId || otherId) {
        state_->setMeetingLines({});
        state_->setMeetingInterim(std::nullopt);
        state_->setMeetingStartedAt(std::nullopt);
    }
    state_->setMeetingHostAgent(agentId);
    if (meetingId) state_->setMeetingId(meetingId);
    if (!state_->meetingStartedAt()) {
        // A state message carries no timestamp, so the clock counts from its arrival.
        state_->setMeetingStartedAt(meetingNow());
        startMeetingClock();
    }
    setMeetingPaused(paused);
    meetingPing(agentId);
}

// Reached from the expiry timer, from a state message and from the second missed check. The agent
// leaves the set of meeting agents in each case, but the shown meeting is closed only if this
// agent hosts it.
void NotchController::endMeeting(const QString& agentId) {
    // take() also removes the map entry, so a later ping schedules a new timer. Deletion is
    // deferred because this may be running inside that very timer's timeout.
    if (QPointer<QTimer> expiry = meetingExpiry_.take(agentId)) {
        expiry->stop();
        expiry->deleteLater();
    }
    if (state_->meetingHostAgent() == agentId) {
        // Copied before the state forgets it, since the prompt below still needs it. Host and
        // lines stay in the state; the next meeting's first line or state message clears the
        // lines.
        const std::optional<QString> endedId = state_->meetingId();
        state_->setShowMeeting(false);
        state_->setMeetingId(std::nullopt);
        state_->setMeetingInterim(std::nullopt);
        state_->setMeetingPaused(false);
        stopMeetingClock();
        // Only final lines count, so a meeting that brought nothing but interim text ends without
        // a prompt.
        if (!state_->meetingLines().isEmpty()) promptPostMeeting(agentId, endedId);
    }
    if (state_->meetingAgents().contains(agentId)) {
        QSet<QString> agents = state_->meetingAgents();
        agents.remove(agentId);
        state_->setMeetingAgents(agents);
        // The periodic check serves all agents together and stops with the last one.
        if (agents.isEmpty()) stopMeetingReconcile();
        reposition();
    }
}

void NotchController::notifyAccountSwitch(const QString& agentId, const QString& label, bool fallback) {
    const QString name = rosterName(agentId).value_or(QStringLiteral("agent"));
    // Passing both texts to one arg() call fills them in a single pass, so a "%2" inside a name is
    // not taken for a placeholder.
    flash(fallback ? QStringLiteral("⚠︎ %1: fell back to %2").arg(name, label)
                   : QStringLiteral("⚠︎ %1: switched to “%2”").arg(name, label),
          4.5);
}

// One check runs however many agents are in meetings. Each ping calls this, and all calls after
// the first return here until the check is stopped.
void NotchController::startMeetingReconcile() {
    if (meetingReconcile_) return;
    meetingReconcileMisses_ = 0;
    schedule(meetingReconcile_, meetingTimings_.reconcileMs, [this] { reconcileMeeting(); }, true);
}

void NotchController::stopMeetingReconcile() {
    if (meetingReconcile_) {
        meetingReconcile_->stop();
        meetingReconcile_->deleteLater();
        // Cleared at once, because deleteLater() leaves the timer alive for a while and
        // startMeetingReconcile would take it for a running check.
        meetingReconcile_ = nullptr;
    }
    meetingReconcileMisses_ = 0;
}

// Asks the engine about one agent per round, the host if there is one. This catches an end whose
// message never arrived and keeps a silent meeting from expiring.
void NotchController::reconcileMeeting() {
    if (!settings_) return;
    QString agentId = state_->meetingHostAgent().value_or(QString());
    // Without a host, whichever agent the set yields first is asked about.
    if (agentId.isEmpty() && !state_->meetingAgents().isEmpty()) agentId = *state_->meetingAgents().begin();
    if (agentId.isEmpty()) {
        stopMeetingReconcile();
        return;
    }
    const QString path = QStringLiteral("agents/%1/meeting/live").arg(EngineRequest::segment(agentId));
    // The agent id is captured, so the answer is applied to the agent it was asked for even if the
    // host has changed meanwhile.
    EngineRequest::get(this, EngineRequest::make(*settings_, path, meetingTimings_.checkTimeoutMs),
                       [this, agentId](const EngineRequest::Reply& reply) {
                           const auto answer = readLiveAnswer(reply);
                           if (!answer) return;
                           if (!answer->live) {
                               // Two misses end the meeting. An unreadable answer between them
                               // does not reset the count, but a live one does: miss, unreadable,
                               // miss ends it; miss, live, miss does not.
                               if (++meetingReconcileMisses_ >= 2) endMeeting(agentId);
                               return;
                           }
                           meetingReconcileMisses_ = 0;
                           // Only fills a gap; an id already known is not replaced from here.
                           if (!state_->meetingId() && answer->meetingId) state_->setMeetingId(answer->meetingId);
                           if (answer->paused && *answer->paused != state_->meetingPaused())
                               setMeetingPaused(*answer->paused);
                           meetingPing(agentId);
                       });
}

// Takes paused time off the clock by moving the start forward. Started at 10:00, paused at 10:05
// and resumed at 10:08, the start becomes 10:03 and the clock goes on from 5:00.
void NotchController::setMeetingPaused(bool paused) {
    const QDateTime now = meetingNow();
    // Only the change into a pause notes the moment. A repeated pause keeps the first one, so no
    // paused time is lost.
    if (paused && !state_->meetingPaused()) meetingPausedAt_ = now;
    if (!paused && state_->meetingPaused() && meetingPausedAt_) {
        if (const auto started = state_->meetingStartedAt())
            state_->setMeetingStartedAt(started->addMSecs(meetingPausedAt_->msecsTo(now)));
        meetingPausedAt_.reset();
    }
    // Must come last: both checks above compare with the former value.
    state_->setMeetingPaused(paused);
}

// Needs the start time to be set already. The first tick runs directly, so the text is right
// before the first interval has passed.
void NotchController::startMeetingClock() {
    auto tick = [this] {
        const auto started = state_->meetingStartedAt();
        // During a pause the text stands still at its last value.
        if (!started || state_->meetingPaused()) return;
        // A line's timestamp may lie ahead of this computer's clock; the elapsed time then stays
        // at 0:00 instead of going negative.
        state_->setMeetingElapsed(clockText(std::max<qint64>(0, started->msecsTo(meetingNow()) / 1000)));
    };
    tick();
    schedule(meetingClock_, meetingTimings_.clockMs, tick, true);
    // A clock that shows seconds cannot take the whole-second slack of long checks.
    meetingClock_->stop();
    meetingClock_->setTimerType(Qt::CoarseTimer);
    meetingClock_->start();
}

void NotchController::stopMeetingClock() {
    if (meetingClock_) {
        meetingClock_->stop();
        meetingClock_->deleteLater();
        meetingClock_ = nullptr;
    }
    // With the start forgotten, the next line or live state sets a new one and starts the clock
    // again.
    state_->setMeetingStartedAt(std::nullopt);
    state_->setMeetingElapsed(QStringLiteral("0:00"));
    meetingPausedAt_.reset();
}

// A muted agent or switched-off mentions silence both outputs; a barred overlay silences only the
// pill.
void NotchController::presentMeetingMention(const QString& agentId, const QString& matched, const QString& text) {
    if (!eventPrefs_.mentions || isAgentMuted(agentId)) return;
    QString name = QStringLiteral("Meeting");
    for (const MenuAgent& agent : MenuAgentsModel::shared()->agents())
        if (agent.id == agentId) name = agent.displayName;
    // The heard word goes both ways: a system notification and, where the overlay may show, a pill.
    notifyOs(QStringLiteral("%1: heard “%2”").arg(name, matched), text, {{QStringLiteral("agentId"), agentId}});
    if (!onScreenAllowed()) return;
    NotchPresenceItem pill;
    pill.agentId = agentId;
    pill.text = text;
    pill.kind = NotchPresenceItem::Kind::mention;
    pill.highlight = matched;
    present(pill);
}

// Collects the preferences and surroundings into one event, lets routeAttention choose the
// delivery, then drops repeats and sends either a system notification or a pill.
void NotchController::handleAttention(const QString& agentId, const std::optional<QString>& sessionId,
                                      const std::optional<QString>& reason, const std::optional<QString>& channel,
                                      const std::optional<QString>& threadId, const std::optional<QString>& url,
                                      const std::optional<QString>& kind) {
    // Empty text counts as missing. A local called present would hide the method called at the
    // end.
    const auto present_ = [](const std::optional<QString>& v) { return v && !v->isEmpty(); };
    // Both parts are needed; a channel alone is treated as a plain mention.
    const bool thread = present_(channel) && present_(threadId);
    const bool money = kind == QStringLiteral("money");
    const NotchEventPrefs& p = eventPrefs_;
    AttentionEvent event;
    // Money has its own switch; every other kind, and none at all, follows the one for mentions.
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
    event.fullscreenActive = fullscreenActive_;
    event.focusActive = focusActive_;
    const NotchDelivery delivery = routeAttention(event);
    if (delivery == NotchDelivery::mainWindow || delivery == NotchDelivery::drop) return;
    // Asked only after routing, so events that are dropped or left to the main window never reach
    // the repeat check.
    if (!attentionDedup_.admit(agentId, sessionId, kind, now())) return;

    if (delivery == NotchDelivery::osNotification) {
        QString name = QStringLiteral("ondrel");
        for (const MenuAgent& agent : MenuAgentsModel::shared()->agents())
            if (agent.id == agentId) name = agent.displayName;
        QVariantMap info{{QStringLiteral("title"), name},
                         {QStringLiteral("body"), present_(reason) ? *reason : QStringLiteral("wants your attention")},
                         {QStringLiteral("agentId"), agentId}};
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
    pill.text = present_(reason) ? *reason : thread ? QStringLiteral("New message") : QStringLiteral("wants your attention");
    pill.kind = NotchPresenceItem::Kind::mention;
    if (thread) {
        pill.channel = channel;
        pill.threadId = threadId;
    }
    pill.transient = thread;
    present(pill);
}
