#include "shell/PombrellApp.h"
#include "notch/NotchController.h"
#include "app/DiagnosticsExporter.h"
#include "agents/MenuAgentsModel.h"
#include "app/AppSettings.h"
#include "shell/EngineEventRouter.h"
#include "app/NotificationManager.h"
#include "app/EngineController.h"
#include "app/Uninstaller.h"

#include "platform/TimingMarks.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QThreadPool>
#include <QTimer>

PombrellApp::PombrellApp(bool launchedAtLogin, Timings timings, QObject* parent)
    : PombrellApp(launchedAtLogin, timings, engineConfigFromEnvironment(), parent) {}

PombrellApp::PombrellApp(bool launchedAtLogin, Timings timings, const EngineHostConfig& engineConfig, QObject* parent)
    : MainWindowApp(parent),
      launchedAtLogin_(launchedAtLogin),
      timings_(timings),
      settings_(new AppSettings(nullptr, this)),
      notifications_(new NotificationManager(nullptr, this)),
      engine_(new EngineController(engineConfig, this)),
      diagnostics_(new DiagnosticsExporter(*engine_, *settings_, this)),
      uninstaller_(new Uninstaller({}, this)) {
    connect(notifications_, &NotificationManager::activationRequested, this, &PombrellApp::activationRequested);
    EngineEventRouter::installShared();
    // The engine socket's first use loads the TLS stack; that is done here off the GUI thread.
    QThreadPool::globalInstance()->start([] { QSslConfiguration::defaultConfiguration(); });
}

EngineHostConfig PombrellApp::engineConfigFromEnvironment() {
    EngineHostConfig config;
    config.port = AppSettings::localEnginePort(); // the settings' default address follows the same port
    return config;
}

PombrellApp::~PombrellApp() = default;

bool PombrellApp::isLaunchedAtLogin(const QStringList& arguments) {
    return arguments.contains(QStringLiteral("--launched-at-login"));
}

void PombrellApp::mainWindowContentShown(const Later& later) {
    TimingMarks::mark("content-shown");
    notifications_->setSettings(settings_);
    runStartupStep(later);
    TimingMarks::mark("startup-step");
}

void PombrellApp::runStartupStep(const Later& later) {
    startEngineAndAgents(later);
    if (launchedAtLogin_) return;
    // Some desktops refuse focus to a window that has only just mapped; asking again later wins.
    Q_EMIT startupActivationRequested();
    QTimer::singleShot(timings_.secondActivationMs, this, &PombrellApp::startupActivationRequested);
    QTimer::singleShot(timings_.thirdActivationMs, this, &PombrellApp::startupActivationRequested);
}

void PombrellApp::startEngineAndAgents(const Later& later) {
    // Without a remote address the engine is local whatever the token; with one, which engine it is
    // is known once the keychain has answered, and the start waits for that (the window does not).
    if (settings_->remoteTokenPending() && !settings_->remoteURLString().isEmpty()) {
        connect(settings_, &AppSettings::remoteTokenSettled, this, [this, later] { startEngineAndAgents(later); },
                Qt::SingleShotConnection);
        return;
    }
    if (!settings_->isRemote()) engine_->startOnUsersBehalf();
    Q_EMIT startupStepRan();
    // The agents model's first polls and socket, and the notch, are not needed for the window's first frame.
    const auto startAgents = [self = QPointer<PombrellApp>(this), settings = QPointer<AppSettings>(settings_)] {
        if (!settings) return;
        MenuAgentsModel::shared()->start(settings);
        NotchController::shared()->start(settings);
        TimingMarks::mark("agents-started");
        if (self) self->startupWorkRan();
    };
    if (later) later(startAgents);
    else startAgents();
}

void PombrellApp::afterStartupWork(std::function<void()> work) {
    if (startupWorkRan_) work();
    else afterStartupWork_.push_back(std::move(work));
}

void PombrellApp::startupWorkRan() {
    startupWorkRan_ = true;
    for (const auto& work : std::exchange(afterStartupWork_, {})) work();
}

void PombrellApp::openURL(const QUrl& url) { Q_EMIT urlOpened(url); }

void PombrellApp::handleLaunchArguments(const QStringList& arguments, bool fromAnotherInstance) {
    bool openedAny = false;
    for (const QString& argument : arguments.mid(1)) {
        if (argument.startsWith("--")) continue;
        const QUrl url(argument);
        if (url.isValid() && !url.scheme().isEmpty()) {
            openURL(url);
            openedAny = true;
        }
    }
    if (fromAnotherInstance && !openedAny) Q_EMIT reopenMainWindowRequested();
}
