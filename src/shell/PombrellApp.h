#pragma once
#include <functional>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <vector>

#include "app/AppSettings.h"
#include "app/EngineController.h"
#include "app/NotificationManager.h"
#include "app/Uninstaller.h"
#include "app/MainWindowApp.h"

class DiagnosticsExporter;

struct StartupTimings {
    int secondActivationMs = 1500;
    int thirdActivationMs = 3000;
};

// The app object: owns the long-lived state objects and runs the start-up step each time the
// main window's content is shown. Windows live in src/window and reach it as a MainWindowApp.
class PombrellApp : public MainWindowApp {
    Q_OBJECT
    Q_PROPERTY(AppSettings* settings READ settings CONSTANT)
    Q_PROPERTY(NotificationManager* notifications READ notifications CONSTANT)
    Q_PROPERTY(EngineController* engine READ engine CONSTANT)
    Q_PROPERTY(Uninstaller* uninstaller READ uninstaller CONSTANT)
    Q_PROPERTY(bool launchedAtLogin READ launchedAtLogin CONSTANT)

public:
    using Timings = StartupTimings;

    explicit PombrellApp(bool launchedAtLogin, Timings timings = Timings(), QObject* parent = nullptr);
    PombrellApp(bool launchedAtLogin, Timings timings, const EngineHostConfig& engineConfig, QObject* parent = nullptr);
    ~PombrellApp() override;

    // The local engine's supervisor settings for this run: the defaults, with the port taken from
    // "ONDREL_ENGINE_PORT" when that holds one (test runs keep clear of the real engine's port); the
    // settings' default engine address moves with it.
    static EngineHostConfig engineConfigFromEnvironment();

    AppSettings* settings() const override { return settings_; }
    NotificationManager* notifications() const { return notifications_; }
    EngineController* engine() const { return engine_; }
    Uninstaller* uninstaller() const override { return uninstaller_; }
    bool launchedAtLogin() const { return launchedAtLogin_; }

    // What the main window's appearance actions do, each time its content is shown. The part not
    // needed for the window's first frame (the agents model's start) goes through `later` when
    // one is given, else it runs at once.
    void mainWindowContentShown(const Later& later = {}) override;
    // Runs `work` once that later part has run the first time, or at once if it has: the tray
    // icon's own start of the agents model and the notch waits for the main window's.
    void afterStartupWork(std::function<void()> work);

    // The open-URL action: every URL delivered to the app.
    void openURL(const QUrl& url);

    // Arguments of this launch or handed over by a second launch: URLs are opened; a bare second
    // launch brings the main window back.
    void handleLaunchArguments(const QStringList& arguments, bool fromAnotherInstance);

    // Writes the redacted diagnostics report and shows it in the file manager; its path, or "".
    DiagnosticsExporter* diagnostics() const override { return diagnostics_; }

    static bool isLaunchedAtLogin(const QStringList& arguments);

Q_SIGNALS:
    void startupStepRan();

private:
    void runStartupStep(const Later& later);
    void startEngineAndAgents(const Later& later);
    void startupWorkRan();

    bool launchedAtLogin_;
    Timings timings_;
    AppSettings* settings_;
    NotificationManager* notifications_;
    EngineController* engine_;
    DiagnosticsExporter* diagnostics_;
    Uninstaller* uninstaller_;
    bool startupWorkRan_ = false;
    std::vector<std::function<void()>> afterStartupWork_;
};
