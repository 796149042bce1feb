#include "app/EngineController.h"

// The published flags and the derived status. Supervision (probes, restarts, launch) is being built.

EngineController::EngineController(QObject* parent) : QObject(parent) {}
EngineController::~EngineController() = default;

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

void EngineController::beginStart() {}
void EngineController::stop(bool) {}
void EngineController::recheck() {}
void EngineController::retryLegacyMigration() {}
