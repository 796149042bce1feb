#pragma once
#include "app/EngineController.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include "app/AppSettings.h"

// What the main window's toolbar does (EngineToolbar.qml draws it): the local engine's state,
// start and stop, the meeting-capture page for the agent open in the window, the page's
// settings, the feature-request page, and the menu-bar window where the desktop has no tray.
class EngineToolbarModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(EngineController* engine READ engine WRITE setEngine NOTIFY engineChanged)
    Q_PROPERTY(AppSettings* settings READ settings WRITE setSettings NOTIFY settingsChanged)
    // The agents model: `captureURL(base, useUIAgent)` gives the capture page's address.
    Q_PROPERTY(QObject* agents READ agents WRITE setAgents NOTIFY agentsChanged)
    Q_PROPERTY(QString statusWord READ statusWord NOTIFY stateChanged)
    Q_PROPERTY(bool starting READ starting NOTIFY stateChanged)
    Q_PROPERTY(bool up READ up NOTIFY stateChanged)
    Q_PROPERTY(bool running READ running NOTIFY stateChanged)
    Q_PROPERTY(bool trayAvailable READ trayAvailable WRITE setTrayAvailable NOTIFY trayAvailableChanged)
    Q_PROPERTY(QUrl featureRequestURL READ featureRequestURL CONSTANT)

public:
    explicit EngineToolbarModel(QObject* parent = nullptr);

    EngineController* engine() const { return engine_; }
    void setEngine(EngineController* engine);
    AppSettings* settings() const { return settings_; }
    void setSettings(AppSettings* settings);
    QObject* agents() const { return agents_; }
    void setAgents(QObject* agents);
    bool trayAvailable() const { return trayAvailable_; }
    void setTrayAvailable(bool available);

    QString statusWord() const;
    bool starting() const;
    bool up() const;
    bool running() const;
    // The build-time address; empty when it does not parse.
    static QUrl featureRequestURL();

    Q_INVOKABLE void requestFeature();
    Q_INVOKABLE void toggleEngine();
    Q_INVOKABLE void recordMeeting();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void openMenuBarWindow();

Q_SIGNALS:
    void engineChanged();
    void settingsChanged();
    void agentsChanged();
    void stateChanged();
    void trayAvailableChanged();
    void menuBarWindowRequested();

private:
    QPointer<EngineController> engine_;
    QPointer<AppSettings> settings_;
    QPointer<QObject> agents_;
    bool trayAvailable_;
};
