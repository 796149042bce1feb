#include "app/EngineController.h"
#include "app/HealthProbe.h"
#include "app/EngineLog.h"
#include "app/EngineRequest.h"
#include "platform/PortSweep.h"

#include <QCoreApplication>
#include <QNetworkRequest>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThreadPool>
#include <QTimer>
#include <cmath>

// The supervisor: published flags, health probes and monitor, adoption, restarts with back-off,
// stopping. The start sequence and the launch are in EngineLaunch.cpp.

namespace {
}

EngineController::EngineController(QObject* parent) : EngineController(Config(), parent) {}

EngineController::EngineController(Config config, QObject* parent)
    : QObject(parent), config_(std::move(config)), log_(config_.log ? config_.log : EngineLog::shared()) {
    clock_.start();
    if (auto* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            legacyMoveCancel_.cancel(); // the way out does not wait for a copy of the agents
            stop(true);
        });
    }
    startHealthMonitor();
}

// Only releases the fields (a process still running is a child QObject and goes with them) and
// ends a start's lookups and a legacy move's copy still under way.
EngineController::~EngineController() {
    startCancel_.cancel();
    legacyMoveCancel_.cancel();
}

bool EngineController::hasProcess() const { return !process_.isNull(); }
qint64 EngineController::processId() const { return process_ ? process_->processId() : 0; }

EngineController::Status EngineController::status() const {
    if (healthy_) return Status::up;
    if (nodeMissing_ || agentsFolderBlocked_ || gaveUp_) return Status::down;
    if (starting_ || running_ || awaitingRespawn_) return Status::starting;
    return Status::down;
}

template <typename T, typename Signal>
void EngineController::assign(T& field, const T& value, Signal changed) {
    if (field == value) return;
    const Status before = status();
    field = value;
    Q_EMIT(this->*changed)();
    if (status() != before) Q_EMIT statusChanged();
}

void EngineController::setRunning(bool v) { assign(running_, v, &EngineController::runningChanged); }
void EngineController::setLastLogLine(const QString& v) { assign(lastLogLine_, v, &EngineController::lastLogLineChanged); }
void EngineController::setNodeMissing(bool v) { assign(nodeMissing_, v, &EngineController::nodeMissingChanged); }
void EngineController::setAgentsFolderBlocked(bool v) {
    assign(agentsFolderBlocked_, v, &EngineController::agentsFolderBlockedChanged);
}
void EngineController::setHealthy(bool v) {
    if (v) {
        launchGraceUntil_ = 0;
        if (healthySinceMs_ < 0) healthySinceMs_ = clock_.elapsed();
        lastHealthyAtMs_ = clock_.elapsed();
    } else {
        healthySinceMs_ = lastHealthyAtMs_ = -1;
    }
    assign(healthy_, v, &EngineController::healthyChanged);
    if (v) assign(everHealthy_, true, &EngineController::everHealthyChanged);
}
void EngineController::setAwaitingRespawn(bool v) { assign(awaitingRespawn_, v, &EngineController::awaitingRespawnChanged); }
void EngineController::setStarting(bool v) { assign(starting_, v, &EngineController::startingChanged); }
void EngineController::setGaveUp(bool v) { assign(gaveUp_, v, &EngineController::gaveUpChanged); }
void EngineController::setLegacyAgentsUnreachable(bool v) {
    assign(legacyAgentsUnreachable_, v, &EngineController::legacyAgentsUnreachableChanged);
}
void EngineController::setLegacyNoticeDismissed(bool v) {
    assign(legacyNoticeDismissed_, v, &EngineController::legacyNoticeDismissedChanged);
}

void EngineController::startOnUsersBehalf() {
    setGaveUp(false);
    respawnAttempts_ = 0;
    beginStart();
}

void EngineController::probeHealth(std::function<void(bool)> completion) {
    // Always the loopback port, never the settings' base URL, never with the remote token.
    HealthProbe::run(this, config_.port, config_.timings.probeTimeoutMs, std::move(completion));
}

void EngineController::startHealthMonitor() {
    delete healthTimer_;
    healthTimer_ = new QTimer(this);
    healthTimer_->setInterval(config_.timings.healthIntervalMs);
    // Whole-second accuracy is plenty for the real 4 s tick; shorter ticks (tests) keep theirs.
    healthTimer_->setTimerType(config_.timings.healthIntervalMs >= 2000 ? Qt::VeryCoarseTimer : Qt::CoarseTimer);
    connect(healthTimer_, &QTimer::timeout, this, &EngineController::reconcileHealth);
    healthTimer_->start();
}

// A steady engine's probe is read at the next tick, not woken for; any other state probes the
// waiting way, so an adoption, a recovery or a second failure are acted on as soon as they come.
// Marking an engine down takes as long as before: the late-read failure counts at the tick after
// its sending, and the next probe, sent at that tick, is waited for.
void EngineController::reconcileHealth() {
    if (starting_) { // the start sequence runs its own probes
        deferredProbe_.reset();
        return;
    }
    if (deferredProbe_) {
        const bool ok = deferredProbe_->verdict().value_or(false);
        deferredProbe_.reset();
        applyHealth(ok);
    }
    if (steadyForDeferredProbe()) {
        deferredProbe_ = DeferredHealthProbe::send(config_.port, config_.timings.probeTimeoutMs);
        if (deferredProbe_) {
            if (const auto refused = deferredProbe_->verdictAtSending()) {
                deferredProbe_.reset();
                applyHealth(*refused);
            }
            return;
        }
    }
    probeHealth([this](bool ok) { applyHealth(ok); });
}

bool EngineController::steadyForDeferredProbe() const {
    // The tick must come well after the deadline, coarse timers firing up to 5 % early.
    const bool tickAfterDeadline = config_.timings.healthIntervalMs * 95 / 100 > config_.timings.probeTimeoutMs;
    return tickAfterDeadline && healthy_ && running_ && healthFailures_ == 0 && !intentionalStop_;
}

void EngineController::applyHealth(bool ok) {
    if (ok) {
        healthFailures_ = 0;
        if (!intentionalStop_) {
            setHealthy(true);
            // An engine that answers again ends a give-up: the down screen must not outlive it.
            setGaveUp(false);
        }
        if (!running_ && !intentionalStop_) {
            // An engine some other process started, also while a remote engine is configured.
            setRunning(true);
            respawnAttempts_ = 0;
        }
        return;
    }
    // Our own engine still within its first-health window is waited for, not written off: a
    // slow first start must not be stopped for it.
    if (process_ && clock_.elapsed() < launchGraceUntil_) return;
    ++healthFailures_;
    if (healthFailures_ < 2 || !running_) return;
    // It stopped answering: it was up until its last answer, however long its process lived on.
    const qint64 upMs = healthyUptimeMs(false);
    setHealthy(false);
    setRunning(false);
    if (process_ && process_->state() == QProcess::NotRunning) process_ = nullptr;
    if (process_ && !intentionalStop_) {
        // Our own engine is alive but does not answer: it is stopped, and the restart waits for it.
        QProcess* hung = process_;
        process_ = nullptr;
        retire(hung);
    }
    if (!intentionalStop_) scheduleRespawn(upMs);
}

qint64 EngineController::healthyUptimeMs(bool answeringToTheEnd) const {
    if (healthySinceMs_ < 0) return 0;
    return (answeringToTheEnd ? clock_.elapsed() : lastHealthyAtMs_) - healthySinceMs_;
}

void EngineController::retire(QProcess* hung) {
    retiring_ = hung;
    hung->terminate();
    QTimer::singleShot(config_.timings.stopWaitMs, hung, [hung] {
        if (hung->state() != QProcess::NotRunning) hung->kill();
    });
}

void EngineController::scheduleRespawn(qint64 upMs) {
    if (intentionalStop_ || gaveUp_) return;
    // Up long enough (healthy, not merely alive: a hung engine's process outlives the reset): a new burst.
    if (!lastStartAt_.isValid() || upMs > config_.timings.uptimeResetMs) respawnAttempts_ = 0;
    const int n = ++respawnAttempts_;
    if (n <= maxRapidRespawns) {
        const double delayMs = std::min(config_.timings.respawnBaseDelayMs * std::pow(2.0, n - 1),
                                        double(config_.timings.respawnCapMs));
        setLastLogLine(QStringLiteral("engine exited \u2014 restarting in %1s (attempt %2/%3)")
                           .arg(QString::asprintf("%.1f", delayMs / 1000.0))
                           .arg(n)
                           .arg(maxRapidRespawns));
        setAwaitingRespawn(true);
        QTimer::singleShot(int(std::lround(delayMs)), Qt::PreciseTimer, this, [this] {
            if (intentionalStop_) return;
            beginStart();
        });
        return;
    }
    setGaveUp(true);
    setRunning(false);
    setAwaitingRespawn(false);
    setLastLogLine(QStringLiteral("engine kept crashing (%1 rapid restarts) \u2014 stopped auto-restart. Check the log, then Try again.")
                       .arg(n - 1));
    log_->markRun(QStringLiteral("GAVE UP after %1 rapid restarts").arg(n - 1));
}

void EngineController::stop(bool waitForExit) {
    ++startGeneration_;
    startCancel_.cancel();
    startCancel_ = CancelFlag();
    intentionalStop_ = true;
    deferredProbe_.reset(); // sent before the stop, it says nothing of what follows
    setHealthy(false);
    setAwaitingRespawn(false);
    startAfterRetire_ = false;
    if (retiring_ && waitForExit) retiring_->kill(); // already asked to terminate when it was written off
    if (process_) {
        process_->terminate();
        if (waitForExit) {
            const QDeadlineTimer deadline(config_.timings.stopWaitMs);
            while (process_ && process_->state() != QProcess::NotRunning && !deadline.hasExpired()) {
                process_->waitForFinished(config_.timings.stopPollMs);
            }
        }
    }
    runSweep(waitForExit);
    process_ = nullptr;
    setRunning(false);
    setStarting(false);
}

void EngineController::runSweep(bool sync) {
    const quint16 port = config_.port;
    auto sweep = [port] { PortSweep::sweep(port, meetingToolScript); };
    if (sync) {
        sweep();
    } else {
        QThreadPool::globalInstance()->start(sweep);
    }
}

void EngineController::recheck() {
    setNodeMissing(false);
    setAgentsFolderBlocked(false);
    resolvedNode_.clear();
    setGaveUp(false);
    respawnAttempts_ = 0;
    beginStart();
}

// The move runs on a worker while the screen shows it; a failure leaves the flag as it was, with
// its cause in `legacyMoveFailure` and the run marker.
void EngineController::retryLegacyMigration() {
    if (movingLegacyAgents_) return;
    moveLegacyAgents([this](bool moved) {
        if (!moved) return;
        setLegacyAgentsUnreachable(false);
        log_->markRun(QStringLiteral("agents recovered from Documents \u2014 restarting the engine to pick them up"));
        stop(false);
        QTimer::singleShot(config_.timings.recheckAfterMigrationMs, this, &EngineController::recheck);
    });
}
