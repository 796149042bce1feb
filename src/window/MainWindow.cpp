#include "window/MainWindow.h"
#include "app/AppNotifications.h"
#include "app/AppSettings.h"
#include "app/PombrellApp.h"
#include "app/Uninstaller.h"
#include "window/QmlAlertPresenter.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QWindow>

MainWindow::MainWindow(PombrellApp& app, QObject* parent)
    : QObject(parent), app_(app), engine_(new QQmlApplicationEngine(this)), alerts_(new QmlAlertPresenter(this)) {
    app.uninstaller()->setPresenter(alerts_);
    engine_->rootContext()->setContextProperty("appSettings", app.settings());
    engine_->rootContext()->setContextProperty("pombrellApp", &app);
    engine_->rootContext()->setContextProperty("engineController", app.engine());
    engine_->rootContext()->setContextProperty("uninstaller", app.uninstaller());
    engine_->load(QUrl(QStringLiteral("qrc:/qml/window/Main.qml")));
    const auto roots = engine_->rootObjects();
    window_ = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (!window_) return;

    connect(window_, &QWindow::visibleChanged, this, [this](bool visible) {
        if (visible) app_.mainWindowContentShown();
    });
    connect(&app_, &PombrellApp::activationRequested, this, &MainWindow::bringToFront);
    connect(&app_, &PombrellApp::reopenMainWindowRequested, this, [this] { show(); });
    AppNotifications::shared().observe(AppNotificationNames::reopenMainWindow, this, [this](const QVariantMap&) { show(); });
}

MainWindow::~MainWindow() { app_.uninstaller()->setPresenter(nullptr); }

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
