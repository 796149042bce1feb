#pragma once
#include <QObject>
#include <QPointer>
#include <QWindow>

// Answers "is the main window open" for every part that asks (notification clicks, the skill
// link, the menu's agent rows, the notch): only the app's own main window counts, never another
// top-level window of the process (the tray icon's embedded window, the tray menu window, a
// dialog, the notch panel). Also tells whether that window's page is ready for page calls.
class MainWindowPresence : public QObject {
    Q_OBJECT
public:
    static MainWindowPresence& shared();

    // The main window, registered once it is made; forgotten when it goes.
    void setWindow(QWindow* window);
    QWindow* window() const { return window_; }
    // The main window is shown.
    bool isOpen() const { return window_ && window_->isVisible(); }
    // At the user's request from elsewhere in the app (the notch): the open main window comes to
    // the front with the keyboard, from behind whatever window the user was in.
    void bringToFront();

    // The main window's web view holds a loaded page of the engine, so page calls reach it.
    void setPageReady(bool ready);
    bool pageReady() const { return isOpen() && pageReady_; }

Q_SIGNALS:
    void pageReadyChanged(bool ready);

private:
    MainWindowPresence() = default;
    QPointer<QWindow> window_;
    bool pageReady_ = false;
};
