#include "window/MainWindow.h"
#include "common/KeyNames.h"
#include "app/DiagnosticsExporter.h"
#include "notchview/AgentFaceCanvas.h"
#include "app/AppNotifications.h"
#include "app/AppSettings.h"
#include "app/EngineController.h"
#include "app/MainWindowPresence.h"
#include "app/MainWindowApp.h"
#include "app/Uninstaller.h"
#include "window/AppIcon.h"
#include "window/EngineToolbarModel.h"
#include "window/LogTail.h"
#include "window/PageDialogs.h"
#include "window/StatusActions.h"
#include "window/RemotePairing.h"
#include "window/StatusScreenChoice.h"
#include "window/SteppedClock.h"
#include "window/WebViewCoordinator.h"
#include "window/QmlAlertPresenter.h"
#include "platform/TimingMarks.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTimer>
#include <QWindow>
#include <QtQml>
#include <memory>

namespace {
constexpr int kFrameWaitLimitMs = 500;
// A page that has neither loaded nor failed by then no longer holds the rest of the start-up back.
constexpr int kPageWaitLimitMs = 1500;

// `work` behind a callable that runs it at its first call only: a signal and a time limit race.
std::function<void()> firstCallOnly(std::function<void()> work) {
    auto pending = std::make_shared<std::function<void()>>(std::move(work));
    return [pending] {
        if (!*pending) return;
        const auto run = std::move(*pending);
        *pending = nullptr;
        run();
    };
}
} // namespace

void MainWindow::registerQmlTypes() {
    static const bool registered = [] {
        // The QML compiled at build time; without these the linker would leave it out.
        Q_INIT_RESOURCE(qmlcache_window);
        Q_INIT_RESOURCE(qmlcache_notchview);
        const char* uri = "Ondrel.Window";
        AgentFaceCanvas::registerQmlType();
        qmlRegisterType<WebViewCoordinator>(uri, 1, 0, "WebViewCoordinator");
        qmlRegisterType<PageDialogs>(uri, 1, 0, "PageDialogs");
        qmlRegisterType<StatusScreenChoice>(uri, 1, 0, "StatusScreenChoice");
        qmlRegisterType<EngineToolbarModel>(uri, 1, 0, "EngineToolbarModel");
        qmlRegisterType<LogTail>(uri, 1, 0, "LogTail");
        qmlRegisterType<AppIcon>(uri, 1, 0, "AppIcon");
        qmlRegisterType<SteppedClock>(uri, 1, 0, "SteppedClock");
        qmlRegisterSingletonType<StatusActions>(uri, 1, 0, "StatusActions",
                                                [](QQmlEngine*, QJSEngine*) { return new StatusActions(); });
        qmlRegisterType<RemotePairing>(uri, 1, 0, "RemotePairing");
        qmlRegisterSingletonType<KeyNamesForQml>(uri, 1, 0, "KeyNames", [](QQmlEngine*, QJSEngine*) { return new KeyNamesForQml(); });
        qmlRegisterUncreatableType<EngineController>(uri, 1, 0, "EngineController", "owned by the app");
        qmlRegisterUncreatableType<AppSettings>(uri, 1, 0, "AppSettings", "owned by the app");
        return true;
    }();
    Q_UNUSED(registered);
}

QQmlApplicationEngine* MainWindow::preparedEngine() {
    registerQmlTypes();
    auto* engine = new QQmlApplicationEngine();
    for (const char* file : {"qrc:/qml/window/Main.qml", "qrc:/qml/window/RootView.qml"})
        new QQmlComponent(engine, QUrl(QString::fromLatin1(file)), QQmlComponent::Asynchronous, engine);
    return engine;
}

MainWindow::MainWindow(MainWindowApp& app, EngineController& engine, QObject* agents,
                       SkillDeepLink::SourceTest isTrustedSource, QObject* parent, QQmlApplicationEngine* qml)
    : QObject(parent),
      app_(app),
      engine_(qml ? qml : new QQmlApplicationEngine()),
      isTrustedSource_(std::move(isTrustedSource)),
      alerts_(new QmlAlertPresenter(this)) {
    engine_->setParent(this);
    registerQmlTypes();
    app.uninstaller()->setPresenter(alerts_);
    QQmlContext* context = engine_->rootContext();
    context->setContextProperty("appSettings", app.settings());
    context->setContextProperty("pombrellApp", &app);
    context->setContextProperty("engineController", &engine);
    context->setContextProperty("agentsModel", agents);
    context->setContextProperty("mainWindowHost", this);
    context->setContextProperty("uninstaller", app.uninstaller());
    context->setContextProperty("diagnostics", app.diagnostics());
    engine_->load(QUrl(QStringLiteral("qrc:/qml/window/Main.qml")));
    TimingMarks::mark("main-qml");
    const auto roots = engine_->rootObjects();
    window_ = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());

    // Every address the app is asked to open; anything but a valid skill link changes nothing.
    connect(&app_, &MainWindowApp::urlOpened, this,
            [this](const QUrl& url) { SkillDeepLink::handle(url, *app_.settings(), isTrustedSource_); });
    if (!window_) return;
    MainWindowPresence::shared().setWindow(window_);

    connect(window_, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible) {
            setContentFrameShown(false);
            return;
        }
        // The start-up's later work (the agents model's polls and socket, the notch) waits for the
        // page: until it has loaded, the engine's answers and the GUI thread are the page's.
        app_.mainWindowContentShown([this](std::function<void()> work) { afterPageSettles(std::move(work)); });
        settleStatusScreen();
    });
    if (TimingMarks::enabled()) markFirstFrame();
    connect(&app_, &MainWindowApp::activationRequested, this, &MainWindow::bringToFront);
    connect(&app_, &MainWindowApp::startupActivationRequested, this, &MainWindow::bringToFrontUnlessAnotherWindowHasTheKeyboard);
    connect(&app_, &MainWindowApp::reopenMainWindowRequested, this, [this] { show(); });
    AppNotifications::shared().observe(AppNotificationNames::reopenMainWindow, this, [this](const QVariantMap&) { show(); });
}

// The QML goes first, while the objects its bindings read (this host among them) still live.
MainWindow::~MainWindow() {
    app_.uninstaller()->setPresenter(nullptr);
    delete engine_;
}

void MainWindow::show(bool activate) {
    if (!window_) return;
    // Read by Qt's X11 window: mapped with a zero user time, so the window manager gives it no focus.
    window_->setProperty("_q_showWithoutActivating", !activate);
    window_->show();
    if (!activate) return;
    window_->raise();
    window_->requestActivate();
}

void MainWindow::bringToFront() {
    if (!window_ || !window_->isVisible()) return;
    window_->raise();
    window_->requestActivate();
}

void MainWindow::bringToFrontUnlessAnotherWindowHasTheKeyboard() {
    const QWindow* focused = QGuiApplication::focusWindow();
    if (focused && focused != window_) return;
    bringToFront();
}

// Runs `work` once this showing's page has loaded or failed to, or after a while at the latest.
void MainWindow::afterPageSettles(std::function<void()> work) {
    const auto runOnce = firstCallOnly(std::move(work));
    pageWaiters_.push_back(runOnce);
    QTimer::singleShot(kPageWaitLimitMs, this, runOnce);
}

// Queued: the waiting work does not run inside the web engine's own load notification.
void MainWindow::watchPageLoad() {
    auto* coordinator = window_ ? window_->findChild<WebViewCoordinator*>() : nullptr;
    if (!coordinator) {
        runPageWaiters();
        return;
    }
    const auto type = Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection);
    connect(coordinator, &WebViewCoordinator::pageLoaded, this, &MainWindow::runPageWaiters, type);
    connect(coordinator, &WebViewCoordinator::retryScheduled, this, &MainWindow::runPageWaiters, type);
}

void MainWindow::runPageWaiters() {
    const auto waiters = std::exchange(pageWaiters_, {});
    for (const auto& run : waiters) run();
}

// Runs `work` on the GUI thread as soon as the scene graph has taken in the window's next frame (a
// threaded renderer then draws it while the GUI thread goes on), or after a short while when no
// frame comes (a window mapped but never exposed).
void MainWindow::afterNextSync(std::function<void()> work) {
    const auto runOnce = firstCallOnly(std::move(work));
    const auto type = Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection);
    connect(window_, &QQuickWindow::afterSynchronizing, this, runOnce, type);
    QTimer::singleShot(kFrameWaitLimitMs, this, runOnce);
}

// For bench/window-startup: when the first frame reached the screen, on the wall clock.
void MainWindow::markFirstFrame() {
    connect(window_, &QQuickWindow::frameSwapped, window_, [] {
        static bool marked = false;
        if (marked) return;
        marked = true;
        TimingMarks::mark("first-frame");
    }, Qt::DirectConnection);
}

// The status screen that the start-up step calls for is chosen at once, so the first frame has
// it; the content and the start-up step may come in either order, so both ask.
void MainWindow::settleStatusScreen() {
    if (auto* choice = window_ ? window_->findChild<StatusScreenChoice*>() : nullptr)
        QCoreApplication::sendPostedEvents(choice, QEvent::MetaCall);
}

void MainWindow::contentCompleted() {
    settleStatusScreen();
    setContentFrameShown(false);
    const int showing = ++contentGeneration_;
    // The web engine's start (its profile, processes and the page's load) is the slowest part of
    // the window's: it begins once the toolbar and status screen are in the scene graph.
    afterNextSync([this, showing] {
        if (showing != contentGeneration_ || !window_ || !window_->isVisible()) return;
        TimingMarks::mark("content-synced");
        setContentFrameShown(true);
        watchPageLoad();
    });
}

void MainWindow::setContentFrameShown(bool shown) {
    if (contentFrameShown_ == shown) return;
    contentFrameShown_ = shown;
    Q_EMIT contentFrameShownChanged();
}

void MainWindow::requestMenuBarWindow() { Q_EMIT menuBarWindowRequested(); }
