#pragma once
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QUrl>
#include <functional>
#include <vector>

#include "window/SkillDeepLink.h"

class EngineController;
class MainWindowApp;
class QmlAlertPresenter;
class QQmlApplicationEngine;

// Hosts the QML main window for the app object: shows it, brings it to the front when asked,
// reports each showing of its content back and hands opened links to the skill deep link.
class MainWindow : public QObject {
    Q_OBJECT
    // True once the scene graph has taken in the first frame of the current showing's content
    // (it is drawn from then on).
    Q_PROPERTY(bool contentFrameShown READ contentFrameShown NOTIFY contentFrameShownChanged)
public:
    // `agents` is the agents model the window reads and writes: writable "uiAgentId" and
    // "uiSessionId" (the page's selection) and an invokable `QUrl captureURL(QUrl, bool)`.
    // `isTrustedSource` decides which skill sources may be installed. `qml`, when given, is an
    // engine from preparedEngine(), which the window then owns.
    MainWindow(MainWindowApp& app, EngineController& engine, QObject* agents = nullptr,
               SkillDeepLink::SourceTest isTrustedSource = {}, QObject* parent = nullptr,
               QQmlApplicationEngine* qml = nullptr);
    ~MainWindow() override;

    // Shows the window; without `activate` it maps without taking focus (a login launch).
    void show(bool activate = true);
    void bringToFront();
    // The start-up step's activations: the app is in front already while another of its windows
    // has the keyboard (the tray window just opened, the notch's input), and that window keeps it.
    void bringToFrontUnlessAnotherWindowHasTheKeyboard();
    QQuickWindow* window() const { return window_; }
    QQmlApplicationEngine& engine() { return *engine_; }
    bool contentFrameShown() const { return contentFrameShown_; }

    // The toolbar's way to the menu-bar window on a desktop without a tray.
    Q_INVOKABLE void requestMenuBarWindow();
    // Called by the content once it is made; `contentFrameShown` follows its first frame.
    Q_INVOKABLE void contentCompleted();

    static void registerQmlTypes();
    // A QML engine for a main window made later, already compiling the window's files on the QML
    // loader thread: the rest of the start-up runs on the GUI thread meanwhile.
    static QQmlApplicationEngine* preparedEngine();

Q_SIGNALS:
    void menuBarWindowRequested();
    void contentFrameShownChanged();

private:
    void markFirstFrame();
    void afterPageSettles(std::function<void()> work);
    void watchPageLoad();
    void runPageWaiters();
    void afterNextSync(std::function<void()> work);
    void setContentFrameShown(bool shown);
    void settleStatusScreen();
    MainWindowApp& app_;
    QQmlApplicationEngine* engine_;
    QPointer<QQuickWindow> window_;
    SkillDeepLink::SourceTest isTrustedSource_;
    QmlAlertPresenter* alerts_;
    bool contentFrameShown_ = false;
    int contentGeneration_ = 0;
    std::vector<std::function<void()>> pageWaiters_;
};
