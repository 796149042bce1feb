#include "agents/MenuAgentsModel.h"
#include "agents/MenuBarContentModel.h"
#include "app/AppSettings.h"
#include "app/NotificationManager.h"
#include "shell/PombrellApp.h"
#include "notch/NotchController.h"
#include "notchview/NotchPanelHost.h"
#include "platform/AppBundle.h"
#include "platform/QuickRendering.h"
#include "platform/SingleInstance.h"
#include "platform/TimingMarks.h"
#include "platform/TrayPresence.h"
#include "platform/UnixSignals.h"
#include "platform/UrlSchemeHandler.h"
#include "window/DarkAppearance.h"
#include "window/WebEngineSetup.h"
#include "window/MainWindow.h"
#include "window/MenuBarLabel.h"
#include "window/MenuBarWindow.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSystemTrayIcon>
#include <csignal>
#include <memory>

int main(int argc, char* argv[]) {
    QCoreApplication::setApplicationName(QStringLiteral("ondrel"));
    QCoreApplication::setApplicationVersion(AppBundle::appVersion());
    QGuiApplication::setDesktopFileName(QStringLiteral(ONDREL_APP_ID));
    TimingMarks::mark("main");
    // The overlay places itself at the top of the screen, which a Wayland client cannot: on a
    // Wayland session the app runs through XWayland unless the user chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    WebEngineSetup::beforeApplication();
    QApplication application(argc, argv);
    TimingMarks::mark("application");
    if (QuickRendering::prefersSoftwareRenderer()) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    const QStringList arguments = QCoreApplication::arguments();
    SingleInstance instance;
    if (!instance.claim(arguments)) return 0;
    // Only the first instance reads the keychain; it answers while the rest of start-up runs.
    AppSettings::prefetchRemoteToken();
    DarkAppearance::apply(); // the controls' style, before any QML is compiled
    // The window's QML compiles on the loader thread while the rest of the start-up runs.
    QQmlApplicationEngine* qml = MainWindow::preparedEngine();
    // Without a tray the main window is the only way in, so closing it ends the app.
    TrayPresence& tray = TrayPresence::shared();
    QApplication::setQuitOnLastWindowClosed(!tray.available());
    UrlSchemeHandler::ensureRegistered(AppBundle::launchablePath());

    // A logout or Ctrl-C quits through the normal path, so the engine is stopped on the way out.
    UnixSignals quitSignals({SIGTERM, SIGINT});
    QObject::connect(&quitSignals, &UnixSignals::received, &application, &QCoreApplication::quit);

    PombrellApp app(PombrellApp::isLaunchedAtLogin(arguments));
    TimingMarks::mark("app-object");
    MainWindow mainWindow(app, *app.engine(), MenuAgentsModel::shared(), &NotificationManager::isTrustedUpdateURL,
                          nullptr, qml);
    TimingMarks::mark("main-window");
    // The overlay's window is made in the main window's QML engine when the notch first starts.
    NotchController::setPanelFactory([&mainWindow, &app](NotchController& notch, AppSettings* settings) {
        return std::make_unique<NotchPanelHost>(mainWindow.engine(), notch, settings ? settings : app.settings(),
                                                MenuAgentsModel::shared());
    });
    QObject::connect(&instance, &SingleInstance::received, &app,
                     [&app](const QStringList& handed) { app.handleLaunchArguments(handed, true); });

    // The tray window; where the desktop has no tray it opens from the main window's toolbar.
    MenuBarWindow menuWindow(mainWindow.engine(), *app.settings(), *app.engine(), *MenuAgentsModel::shared());
    QObject::connect(&menuWindow.model(), &MenuBarContentModel::activationRequested, &mainWindow, &MainWindow::bringToFront);
    QObject::connect(&mainWindow, &MainWindow::menuBarWindowRequested, &menuWindow, &MenuBarWindow::openAtTopCentre);
    std::unique_ptr<MenuBarLabel> label;
    // The icon is made once a tray is there (Qt docks it again when a tray comes back); without
    // one, closing the main window ends the app.
    const auto followTray = [&] {
        QApplication::setQuitOnLastWindowClosed(!tray.available());
        if (label || !tray.available()) return;
        label = std::make_unique<MenuBarLabel>(*app.settings(), *MenuAgentsModel::shared());
        QObject::connect(label.get(), &MenuBarLabel::clicked, &menuWindow, &MenuBarWindow::toggleUnder);
        // The icon's start of the agents model and the notch waits for the main window's, which
        // comes once its page has loaded: before the window's first frame they would delay it.
        label->show([&app](std::function<void()> work) { app.afterStartupWork(std::move(work)); });
    };
    followTray();
    QObject::connect(&tray, &TrayPresence::availableChanged, &application, followTray);

    TimingMarks::mark("tray");
    mainWindow.show(!app.launchedAtLogin());
    TimingMarks::mark("shown");
    app.handleLaunchArguments(arguments, false);
    return application.exec();
}
