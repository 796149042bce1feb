// The yardstick for bench/window-startup: a bare Qt WebEngine window loading one address, with
// the same first-frame mark as the app.
#include "window/WebEngineSetup.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication::setApplicationName(QStringLiteral("bare-webview"));
    WebEngineSetup::beforeApplication();
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Window
import QtWebEngine
Window {
    width: 1040; height: 720; visible: true
    WebEngineView { anchors.fill: parent; url: Qt.application.arguments[1] }
}
)");
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) return 1;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
        static bool marked = false;
        if (marked) return;
        marked = true;
        std::fprintf(stderr, "ondrel-mark first-frame %lld\n", QDateTime::currentMSecsSinceEpoch());
    }, Qt::DirectConnection);
    return app.exec();
}
