#pragma once
#include <QObject>
#include <QUrl>
#include <functional>

class AppSettings;
class DiagnosticsExporter;
class Uninstaller;

// What the main window needs of the app object. The object itself wires the subsystems together,
// above all of them; the window knows it only through this.
class MainWindowApp : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Runs a piece of work at a later moment of the caller's choosing.
    using Later = std::function<void(std::function<void()>)>;

    virtual AppSettings* settings() const = 0;
    virtual Uninstaller* uninstaller() const = 0;
    virtual DiagnosticsExporter* diagnostics() const = 0;
    // Each time the main window's content is shown.
    virtual void mainWindowContentShown(const Later& later = {}) = 0;

Q_SIGNALS:
    void activationRequested(); // bring the app's main window to the front
    // The start-up step's: at once, and again after a while.
    void startupActivationRequested();
    void reopenMainWindowRequested();
    void urlOpened(const QUrl& url);
};
