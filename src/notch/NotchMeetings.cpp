// Live meetings: the socket's handlers, the liveness rules (expiry and the engine check), the pause
// bookkeeping, the meeting clock, and the user's controls: pause, resume, stop, reply with the
// transcript, its folder, and starting a new capture.
#include "notch/NotchMeetings.h"
#include "agents/MenuAgentsModel.h"
#include "app/AppSettings.h"
#include "app/EngineRequest.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"
#include "platform/AppPaths.h"
#include "platform/FileReveal.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QTimer>

namespace {
constexpr qsizetype kMeetingLinesKept = 200;

// Minutes are padded only once there is an hour in front of them: 75 gives 1:15, 3675 gives
// 1:01:15. Negative input is not handled here; startClock clamps to zero before calling.
QString clockText(qint64 seconds) {
    if (seconds < 3600) return QString::asprintf("%lld:%02lld", (seconds % 3600) / 60, seconds % 60);
    return QString::asprintf("%lld:%02lld:%02lld", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

// What the engine's live-meeting check said; nothing when the reply does not read.
struct LiveAnswer {
    bool live = false;
    std::optional<QString> meetingId;
    // Stays empty when the engine says nothing about pausing, so reconcile leaves the local pause
    // as it is.
    std::optional<bool> paused;
};

// Keeps "no meeting" apart from "no usable answer". Only a readable 200 reply can say a meeting is
// over; a network error, another status or an odd shape gives nullopt, which reconcile neither
// counts as a miss nor takes as a sign of life.
std::optional<LiveAnswer> readLiveAnswer(const EngineRequest::Reply& reply) {
    if (reply.networkError || reply.status != 200 || reply.body.isEmpty()) return std::nullopt;
    const QJsonDocument doc = reply.json();
    if (!doc.isObject()) return std::nullopt;
    const QJsonValue live = doc.object().value(QStringLiteral("live"));
    // Both {} and {"live": null} mean that no meeting is running, which is a real answer and
    // counts towards ending one.
    if (live.isUndefined() || live.isNull()) return LiveAnswer{};
    if (!live.isObject()) return std::nullopt;
    LiveAnswer answer{.live = true};
    const QJsonValue id = live.toObject().value(QStringLiteral("meetingId"));
    const QJsonValue paused = live.toObject().value(QStringLiteral("paused"));
    // A field of the wrong type discards the whole answer, so a half-understood reply never
    // changes the meeting.
    if (!(id.isUndefined() || id.isNull() || id.isString())) return std::nullopt;
    if (!(paused.isUndefined() || paused.isNull() || paused.isBool())) return std::nullopt;
    if (id.isString()) answer.meetingId = id.toString();
    if (paused.isBool()) answer.paused = paused.toBool();
    return answer;
}

// Limits for the height dragGrip sets, applied to the result of the drag and not to the distance
// moved.
constexpr qreal kMeetingHeightMin = 48;
constexpr qreal kMeetingHeightMax = 290;

// An id that names exactly one folder below its parent.
bool isSingleSegment(const QString& id) {
    // Refuses "..", "a/b" and "a\b" alike, because folder() joins these ids straight into a path.
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..") && !id.contains(QLatin1Char('/')) &&
           !id.contains(QLatin1Char('\\')) && !id.contains(QChar(0));
}
} // namespace

QDateTime NotchMeetings::now() const { return now_ ? now_() : notch_.now(); }

// Takes one transcript line: it decides whether the line belongs to the meeting shown, starts a
// fresh one if not, stores the text as interim or final, then pings so that the expiry and the
// engine check cover the agent.
void NotchMeetings::meetingLine(const QString& agentId, const std::optional<QString>& meetingId,
                                const std::optional<QString>& ts, const QString& text, bool isFinal) {
    const QString trimmed = text.trimmed();
    // Blank text returns before the ping, so it neither starts a meeting nor keeps one alive.
    if (trimmed.isEmpty()) return;
    const auto& host = state().meetingHostAgent();
    // A host whose meeting has ended shows no meeting any more: its next line starts a new one.
    const bool shown = host && state().meetingAgents().contains(*host);
    // A line that brings an id while none is known counts as another meeting, so lines gathered
    // without an id are dropped then. A line without an id never forces a restart by this test.
    const bool otherId = meetingId && (!state().meetingId() || *state().meetingId() != *meetingId);
    if (!shown || *host != agentId || otherId) {
        state().setMeetingLines({});
        state().setMeetingInterim(std::nullopt);
        state().setMeetingStartedAt(std::nullopt);
        state().setMeetingPaused(false);
        pausedAt_.reset();
    }
    state().setMeetingHostAgent(agentId);
    if (meetingId) state().setMeetingId(meetingId);
    if (!state().meetingStartedAt()) {
        // The line's own timestamp is preferred, so the clock counts from when the words were
        // spoken; now() steps in when it is absent or unreadable. A start already set is kept for
        // the rest of the meeting.
        state().setMeetingStartedAt(NotchController::parseIso(ts).value_or(now()));
        startClock();
    }
    const MeetingLine line{.time = NotchController::hhmm(ts), .text = trimmed};
    if (isFinal) {
        // The final text supersedes the interim one, which would otherwise still stand beside it.
        state().setMeetingInterim(std::nullopt);
        state().appendMeetingLine(line, kMeetingLinesKept);
        emit lineAppended();
    } else {
        state().setMeetingInterim(line);
    }
    meetingPing(agentId);
    if (state().showMeeting() && isFinal) notch_.reposition();
}

void NotchMeetings::meetingPing(const QString& agentId) {
    if (!state().meetingAgents().contains(agentId)) {
        // The set is copied, changed and handed back through the setter, as the state is only
        // changed that way here.
        QSet<QString> agents = state().meetingAgents();
        agents.insert(agentId);
        state().setMeetingAgents(agents);
        notch_.reposition();
    }
    // Every sign of life postpones the same end: a burst of lines restarts one timer.
    QPointer<QTimer>& expiry = expiry_[agentId];
    if (expiry) expiry->start(timings_.expiryMs);
    else schedule(expiry, timings_.expiryMs, [this, agentId] { endMeeting(agentId); });
    // Does nothing while the check is already running, so it can be called on every ping.
    startReconcile();
}

// Takes the engine's word on a meeting without any transcript text. A state that is not live ends
// the agent's meeting whatever id it carries; a live one keeps the lines unless the host or the id
// changed.
void NotchMeetings::meetingState(const QString& agentId, const std::optional<QString>& meetingId, bool live,
                                 bool paused) {
    if (!live) {
        endMeeting(agentId);
        return;
    }
    const auto& host = state().meetingHostAgent();
    const bool shown = host && state().meetingAgents().contains(*host);
    // Unlike a line, an id arriving while none is known continues the meeting.
    const bool otherId = meetingId && state().meetingId() && *state().meetingId() != *meetingId;
    if (!shown || *host != agentId || otherId) {
        state().setMeetingLines({});
        state().setMeetingInterim(std::nullopt);
        state().setMeetingStartedAt(std::nullopt);
    }
    state().setMeetingHostAgent(agentId);
    if (meetingId) state().setMeetingId(meetingId);
    if (!state().meetingStartedAt()) {
        state().setMeetingStartedAt(now());
        startClock();
    }
    // Repeated paused states are harmless: setPaused notes the moment only on the change, so the
    // beginning of the pause is not lost.
    setPaused(paused);
    meetingPing(agentId);
}

// Reached from the expiry timer, from a state that is not live and from the second miss in
// reconcile. Only the host's end touches the card and the clock; another agent merely leaves the
// set of meeting agents.
void NotchMeetings::endMeeting(const QString& agentId) {
    if (QPointer<QTimer> expiry = expiry_.take(agentId)) {
        expiry->stop();
        // This may be running inside that timer's own timeout, so the timer is deleted later and
        // not on the spot.
        expiry->deleteLater();
    }
    if (state().meetingHostAgent() == agentId) {
        // Copied before the state's id is cleared below, since the prompt needs it to name the
        // meeting that ended.
        const std::optional<QString> endedId = state().meetingId();
        state().setShowMeeting(false);
        state().setMeetingId(std::nullopt);
        state().setMeetingInterim(std::nullopt);
        state().setMeetingPaused(false);
        stopClock();
        // The lines are left in place for the prompt; a meeting that kept no final line ends
        // without one.
        if (!state().meetingLines().isEmpty()) promptPostMeeting(agentId, endedId);
    }
    if (state().meetingAgents().contains(agentId)) {
        QSet<QString> agents = state().meetingAgents();
        agents.remove(agentId);
        state().setMeetingAgents(agents);
        // One check timer serves all agents, so it stops only with the last of them.
        if (agents.isEmpty()) stopReconcile();
        notch_.reposition();
    }
}

void NotchMeetings::startReconcile() {
    if (reconcile_) return;
    reconcileMisses_ = 0;
    schedule(reconcile_, timings_.reconcileMs, [this] { reconcile(); }, true);
}

void NotchMeetings::stopReconcile() {
    if (reconcile_) {
        reconcile_->stop();
        reconcile_->deleteLater();
        reconcile_ = nullptr;
    }
    reconcileMisses_ = 0;
}

// Asks the engine about one agent per tick: the host if there is one, else whichever the unordered
// set yields first. With neither, the timer stops itself.
void NotchMeetings::reconcile() {
    if (!notch_.settings()) return;
    QString agentId = state().meetingHostAgent().value_or(QString());
    if (agentId.isEmpty() && !state().meetingAgents().isEmpty()) agentId = *state().meetingAgents().begin();
    if (agentId.isEmpty()) {
        stopReconcile();
        return;
    }
    const QString path = QStringLiteral("agents/%1/meeting/live").arg(EngineRequest::segment(agentId));
    EngineRequest::get(this, EngineRequest::make(*notch_.settings(), path, timings_.checkTimeoutMs),
                       [this, agentId](const EngineRequest::Reply& reply) {
                           const auto answer = readLiveAnswer(reply);
                           if (!answer) return;
                           if (!answer->live) {
                               // Ending takes two not-live answers with no live one between. Not
                               // live, time-out, not live ends the meeting; not live, live, not
                               // live does not, because the live answer resets the count.
                               if (++reconcileMisses_ >= 2) endMeeting(agentId);
                               return;
                           }
                           reconcileMisses_ = 0;
                           // Fills in a missing id but never replaces a known one.
                           if (!state().meetingId() && answer->meetingId) state().setMeetingId(answer->meetingId);
                           if (answer->paused && *answer->paused != state().meetingPaused()) setPaused(*answer->paused);
                           // A live answer postpones the expiry as a spoken line does, so a silent
                           // meeting survives: by default the check runs every 10 s against an
                           // expiry of 120 s.
                           meetingPing(agentId);
                       });
}

// Leaves paused time out of the clock by moving the start forward on resume. Started 10:00, paused
// 10:05, resumed 10:08: the start becomes 10:03 and the clock goes on from 5:00. The old pause
// flag is read first and written last, since both tests depend on it.
void NotchMeetings::setPaused(bool paused) {
    const QDateTime moment = now();
    if (paused && !state().meetingPaused()) pausedAt_ = moment;
    if (!paused && state().meetingPaused() && pausedAt_) {
        if (const auto started = state().meetingStartedAt())
            state().setMeetingStartedAt(started->addMSecs(pausedAt_->msecsTo(moment)));
        pausedAt_.reset();
    }
    state().setMeetingPaused(paused);
}

void NotchMeetings::startClock() {
    auto tick = [this] {
        const auto started = state().meetingStartedAt();
        // While paused the last text simply stays, so the clock appears frozen.
        if (!started || state().meetingPaused()) return;
        // A start taken from a line's timestamp can lie ahead of the local clock; the clamp then
        // shows 0:00.
        state().setMeetingElapsed(clockText(std::max<qint64>(0, started->msecsTo(now()) / 1000)));
    };
    // Ticks once at once, so the card need not wait a whole period for its first time.
    tick();
    schedule(clock_, timings_.clockMs, tick, true);
    // A clock that shows seconds cannot take the whole-second slack of long checks.
    clock_->stop();
    clock_->setTimerType(Qt::CoarseTimer);
    clock_->start();
}

void NotchMeetings::stopClock() {
    if (clock_) {
        clock_->stop();
        clock_->deleteLater();
        clock_ = nullptr;
    }
    // With the start cleared, the next line or live state sets a new one and starts the clock
    // again.
    state().setMeetingStartedAt(std::nullopt);
    state().setMeetingElapsed(QStringLiteral("0:00"));
    pausedAt_.reset();
}

void NotchMeetings::control(const QString& action) {
    if (!notch_.settings() || !state().meetingHostAgent()) return;
    // Pause and resume show at once without waiting for the engine, and its reply is ignored. If
    // the engine disagrees, a later live answer in reconcile puts the flag right.
    if (action == QLatin1String("pause")) setPaused(true);
    else if (action == QLatin1String("resume")) setPaused(false);

    const QString path =
        QStringLiteral("agents/%1/meeting/control").arg(EngineRequest::segment(*state().meetingHostAgent()));
    const QJsonObject body{{QStringLiteral("action"), action},
                           {QStringLiteral("meetingId"), state().meetingId().value_or(QStringLiteral("live"))}};
    EngineRequest::postJson(this, EngineRequest::make(*notch_.settings(), path, timings_.controlTimeoutMs),
                            QJsonDocument(body), [](const EngineRequest::Reply&) {});

    // Stop only hides the card here; the meeting itself ends through endMeeting.
    if (action == QLatin1String("stop")) state().setShowMeeting(false);
}

void NotchMeetings::toggle() {
    if (!state().meetingHostAgent()) return;
    state().setShowMeeting(!state().showMeeting());
    notch_.reposition();
    if (state().showMeeting()) {
        later([this] {
            if (notch_.panel()) notch_.panel()->makeKeyAndOrderFront();
        });
    }
}

// Fills the same fields as promptPostMeeting, though the meeting goes on; the attach-live flag
// tells the two apart. Nothing happens while the host is among the paused agents.
void NotchMeetings::replyToLive() {
    const auto host = state().meetingHostAgent();
    if (!host || MenuAgentsModel::shared()->brainPausedAgentIds().contains(*host)) return;
    state().setMeetingEndedFor(host);
    state().setMeetingEndedId(state().meetingId());
    state().setMeetingAttachLive(true);
    MenuAgentsModel::shared()->setOnTopId(*host);
    state().setShowMeeting(false);
    notch_.setMode(NotchMode::input);
}

void NotchMeetings::promptPostMeeting(const QString& agentId, const std::optional<QString>& meetingId) {
    state().setMeetingEndedFor(agentId);
    state().setMeetingEndedId(meetingId);
    MenuAgentsModel::shared()->setOnTopId(agentId);
    notch_.flash(QStringLiteral("🎙 meeting saved — its transcript rides along with your command (esc = just keep it)"), 3.5);
    notch_.setMode(NotchMode::input);
}

QString NotchMeetings::folder() const {
    const auto host = state().meetingHostAgent();
    const QString meeting = state().meetingId().value_or(QStringLiteral("live"));
    // Engine ids are outside input: each must stay one folder name, never a way up or across.
    if (!host || !isSingleSegment(*host) || !isSingleSegment(meeting)) return {};
    // Host "a1" and meeting "m7" give a1/workspace/files/meetings/m7 under the agents' home;
    // without a known id the last folder is "live".
    return QDir(AppPaths::agentsHome()).filePath(*host + QStringLiteral("/workspace/files/meetings/") + meeting);
}

void NotchMeetings::revealFolder() {
    if (!notch_.settings() || !state().meetingHostAgent()) return;
    // With a remote engine the files are on another machine, so no local path is tried.
    if (notch_.settings()->isRemote()) {
        const QString host = notch_.settings()->baseURL().host();
        notch_.flash(QStringLiteral("🎙 meeting files are saved on the engine's computer (%1)")
                         .arg(host.isEmpty() ? QStringLiteral("remote") : host),
                     2.5);
        return;
    }
    const QString path = folder();
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        notch_.flash(QStringLiteral("🎙 no meeting files yet — they appear after the first spoken words"), 2.2);
        return;
    }
    FileReveal::reveal(path);
}

void NotchMeetings::startCapture() {
    // The host outlives its meeting in the state, so the set of meeting agents is what tells
    // whether one is still running.
    if (!state().meetingAgents().isEmpty() && state().meetingHostAgent()) {
        if (!state().showMeeting()) toggle();
        notch_.flash(QStringLiteral("🎙 a meeting is already recording — stop it first"), 2.2);
        return;
    }
    openCapturePage();
}

void NotchMeetings::openCapturePage() {
    if (!notch_.settings()) return;
    if (!MenuAgentsModel::shared()->onTopAgent()) return;
    // Under the base address's own path, as the engine's API is; the top agent as the one query item.
    const QUrl address = MenuAgentsModel::shared()->captureURL(notch_.settings()->baseURL(), false);
    if (!address.isValid() || address.isRelative()) return;
    if (notch_.openInBrowser(address)) notch_.flash(QStringLiteral("🎙 opening meeting capture…"), 1.8);
}

// The translation is the total since the drag began, so the starting height is held until
// endGripDrag. From 200, a translation of 120 stops at 290, and going back to 50 gives 250 without
// drift.
void NotchMeetings::dragGrip(qreal translation) {
    if (!dragStart_) dragStart_ = state().meetingHeight();
    state().setMeetingHeight(std::min(std::max(*dragStart_ + translation, kMeetingHeightMin), kMeetingHeightMax));
    notch_.repositionNow();
}

