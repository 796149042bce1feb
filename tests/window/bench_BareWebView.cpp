// The yardstick for bench/window-startup: a bare Qt WebEngine window loading one address, with
// the same first-frame mark as the app.
#include "platform/TimingMarks.h"
#include "window/WebEngineSetup.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

// Marks the stages of start-up in order, up to the first swapped frame, then runs the event loop;
// the address is the first command-line argument.
int main(int argc, char* argv[]) {
    QCoreApplication::setApplicationName(QStringLiteral("bare-webview"));
    TimingMarks::mark("main");
    // Qt WebEngine needs its set-up done before the application object exists.
    WebEngineSetup::beforeApplication();
    QGuiApplication app(argc, argv);
    TimingMarks::mark("application");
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
    TimingMarks::mark("qml-loaded");
    // A QML load error leaves no root object, so the run ends with 1.
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) return 1;

    // Under the threaded render loop this signal comes from the render thread; a queued call would
    // add the GUI thread's delay to the mark.
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
        static bool marked = false;
        if (marked) return;
        marked = true;
        TimingMarks::mark("first-frame");
    }, Qt::DirectConnection);
    return app.exec();
}
