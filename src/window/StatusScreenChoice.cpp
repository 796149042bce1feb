/*
 * Decides which status screen to show from the state of the settings and the engine. Change
 * signals from either lead to `scheduleSettle`, which defers one `settle` to the event loop; that
 * reads all inputs afresh, lets `choose` pick the screen, and signals only when the screen
 * differs.
 */
#include "window/StatusScreenChoice.h"
#include "app/AppSettings.h"

#include <QTimer>

StatusScreenChoice::StatusScreenChoice(QObject* parent) : QObject(parent) {}

void StatusScreenChoice::setSettings(AppSettings* settings) {
    if (settings_ == settings) return;
    if (settings_) disconnect(settings_, nullptr, this, nullptr);
    settings_ = settings;
    if (settings) connect(settings, &AppSettings::isRemoteChanged, this, &StatusScreenChoice::scheduleSettle);
    Q_EMIT inputsChanged();
    scheduleSettle();
}

void StatusScreenChoice::setEngine(EngineController* engine) {
    if (engine_ == engine) return;
    if (engine_) disconnect(engine_, nullptr, this, nullptr);
    engine_ = engine;
    if (engine) {
        using E = EngineController;
        // The loop needs every listed signal to have the same signature. `healthy` and
        // `awaitingRespawn` do not affect the choice, but they are part of the animation keys.
        for (auto signal : {&E::agentsFolderBlockedChanged, &E::nodeMissingChanged, &E::gaveUpChanged,
                            &E::legacyAgentsUnreachableChanged, &E::legacyNoticeDismissedChanged,
                            &E::everHealthyChanged, &E::healthyChanged, &E::awaitingRespawnChanged,
                            &E::statusChanged})
            connect(engine, signal, this, &StatusScreenChoice::scheduleSettle);
    }
    // Taking the new engine's keys at once means that swapping engines does not by itself count as
    // a change to animate.
    keys_ = currentKeys();
    Q_EMIT inputsChanged();
    scheduleSettle();
}

// The order is the priority, and the first match wins: with Node missing and the engine given up,
// NodeRequired is shown. A remote engine hides all the local screens.
StatusScreenChoice::Screen StatusScreenChoice::choose(const Inputs& in) {
    if (in.isRemote) return Screen::None;
    if (in.agentsFolderBlocked) return Screen::AgentsFolderBlocked;
    if (in.nodeMissing) return Screen::NodeRequired;
    if (in.gaveUp) return Screen::EngineDown;
    if (in.legacyAgentsUnreachable && !in.legacyNoticeDismissed) return Screen::LegacyAgents;
    if (in.status == EngineController::Status::starting && !in.everHealthy) return Screen::EngineStarting;
    return Screen::None;
}

void StatusScreenChoice::scheduleSettle() {
    // Several signals in one turn of the event loop give a single `settle`, so half-updated
    // combinations do not flash up.
    if (settlePending_) return;
    settlePending_ = true;
    QTimer::singleShot(0, this, &StatusScreenChoice::settle);
}

void StatusScreenChoice::settle() {
    settlePending_ = false;
    const Screen next = choose(currentInputs());
    const AnimationKeys keys = currentKeys();
    // The change is animated only if a key moved since the last settle. Dismissing the legacy
    // notice moves no key, so that alone removes its screen without animation.
    const bool animated = !(keys == keys_);
    // Kept even when the screen stays the same, so an old key change does not animate a later
    // switch.
    keys_ = keys;
    if (next == screen_) return;
    screen_ = next;
    animated_ = animated;
    Q_EMIT screenChanged();
}

StatusScreenChoice::Inputs StatusScreenChoice::currentInputs() const {
    Inputs in;
    in.isRemote = settings_ && settings_->isRemote();
    if (!engine_) return in;
    in.agentsFolderBlocked = engine_->agentsFolderBlocked();
    in.nodeMissing = engine_->nodeMissing();
    in.gaveUp = engine_->gaveUp();
    in.legacyAgentsUnreachable = engine_->legacyAgentsUnreachable();
    in.legacyNoticeDismissed = engine_->legacyNoticeDismissed();
    in.everHealthy = engine_->everHealthy();
    in.status = engine_->status();
    return in;
}

StatusScreenChoice::AnimationKeys StatusScreenChoice::currentKeys() const {
    if (!engine_) return {};
    return {engine_->nodeMissing(), engine_->agentsFolderBlocked(), engine_->gaveUp(),
            engine_->healthy(),     engine_->awaitingRespawn(),     engine_->legacyAgentsUnreachable()};
}
