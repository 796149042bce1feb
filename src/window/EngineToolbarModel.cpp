/*
 * Backs the toolbar with state read live from the engine and actions passed on to the engine, the
 * desktop or the rest of the app. The engine, settings and agents objects are guarded pointers
 * that may be null, and each action that needs one checks it first. One signal, stateChanged,
 * covers all the properties derived from the engine.
 */
#include "window/EngineToolbarModel.h"
#include "app/AppNotifications.h"
#include "app/AppSettings.h"

#include <QDesktopServices>
#include "platform/TrayPresence.h"

// The menu button stands in for the tray: it follows the tray going away and coming back.
EngineToolbarModel::EngineToolbarModel(QObject* parent)
    : QObject(parent), trayAvailable_(TrayPresence::shared().available()) {
    connect(&TrayPresence::shared(), &TrayPresence::availableChanged, this,
            [this] { setTrayAvailable(TrayPresence::shared().available()); });
}

void EngineToolbarModel::setEngine(EngineController* engine) {
    if (engine_ == engine) return;
    // Without this, the previous engine's changes would still emit stateChanged here.
    if (engine_) disconnect(engine_, nullptr, this, nullptr);
    engine_ = engine;
    if (engine) {
        connect(engine, &EngineController::statusChanged, this, &EngineToolbarModel::stateChanged);
        connect(engine, &EngineController::runningChanged, this, &EngineToolbarModel::stateChanged);
    }
    Q_EMIT engineChanged();
    Q_EMIT stateChanged();
}

void EngineToolbarModel::setSettings(AppSettings* settings) {
    if (settings_ == settings) return;
    settings_ = settings;
    Q_EMIT settingsChanged();
}

void EngineToolbarModel::setAgents(QObject* agents) {
    if (agents_ == agents) return;
    agents_ = agents;
    Q_EMIT agentsChanged();
}

void EngineToolbarModel::setTrayAvailable(bool available) {
    if (trayAvailable_ == available) return;
    trayAvailable_ = available;
    Q_EMIT trayAvailableChanged();
}

// With no engine all three are false, so the status word reads "engine down".
bool EngineToolbarModel::starting() const { return engine_ && engine_->status() == EngineController::Status::starting; }
bool EngineToolbarModel::up() const { return engine_ && engine_->status() == EngineController::Status::up; }
bool EngineToolbarModel::running() const { return engine_ && engine_->running(); }

QString EngineToolbarModel::statusWord() const {
    if (up()) return QStringLiteral("engine up");
    if (starting()) return QStringLiteral("engine starting");
    return QStringLiteral("engine down");
}

QUrl EngineToolbarModel::featureRequestURL() {
    // Strict parsing rejects a malformed address instead of repairing it, and one without a scheme
    // also counts as empty.
    const QUrl url(QStringLiteral(ONDREL_FEATURE_REQUEST_URL), QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty() ? url : QUrl();
}

void EngineToolbarModel::requestFeature() {
    const QUrl url = featureRequestURL();
    if (!url.isEmpty()) QDesktopServices::openUrl(url);
}

void EngineToolbarModel::toggleEngine() {
    if (!engine_) return;
    // Decided by running(), not by the status word.
    if (engine_->running()) engine_->stop(false);
    else engine_->startOnUsersBehalf(); // clears the give-up state and the restart count first
}

void EngineToolbarModel::recordMeeting() {
    if (!agents_ || !settings_) return;
    QUrl capture;
    // Called by name because agents_ is a plain QObject; the method must be invokable, take a QUrl
    // and a bool, and return a QUrl. When no such method exists the call returns false and nothing
    // is opened.
    const bool called = QMetaObject::invokeMethod(agents_, "captureURL", Q_RETURN_ARG(QUrl, capture),
                                                  Q_ARG(QUrl, settings_->baseURL()), Q_ARG(bool, true));
    if (called && capture.isValid() && !capture.isEmpty()) QDesktopServices::openUrl(capture);
}

void EngineToolbarModel::openSettings() { AppNotifications::shared().post(AppNotificationNames::openSettings); }

void EngineToolbarModel::openMenuBarWindow() { Q_EMIT menuBarWindowRequested(); }
