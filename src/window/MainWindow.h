#pragma once
#include <QObject>
#include <QPointer>

class PombrellApp;
class QmlAlertPresenter;
class QQmlApplicationEngine;
#include <QQuickWindow>

// Hosts the QML main window for the app object: shows it, brings it to the front when asked and
// reports each showing of its content back.
class MainWindow : public QObject {
    Q_OBJECT
public:
    explicit MainWindow(PombrellApp& app, QObject* parent = nullptr);
    ~MainWindow() override;

    // Shows the window; without `activate` it maps without taking focus (a login launch).
    void show(bool activate = true);
    void bringToFront();
    QQuickWindow* window() const { return window_; }
    QQmlApplicationEngine& engine() { return *engine_; }

private:
    PombrellApp& app_;
    QQmlApplicationEngine* engine_;
    QPointer<QQuickWindow> window_;
    QmlAlertPresenter* alerts_;
};
