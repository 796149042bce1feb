#pragma once
#include "app/EngineController.h"

#include <QObject>
#include <QPointer>

#include "app/AppSettings.h"

// Which status screen the main window lays over the web interface, if any. It reads the settings
// and the engine supervisor and settles once per pass of the event loop, so several flags that
// change together make one change of screen.
class StatusScreenChoice : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppSettings* settings READ settings WRITE setSettings NOTIFY inputsChanged)
    Q_PROPERTY(EngineController* engine READ engine WRITE setEngine NOTIFY inputsChanged)
    Q_PROPERTY(Screen screen READ screen NOTIFY screenChanged)
    // Whether the latest change came with one of the animated flags (cross-fade) or not (instant).
    Q_PROPERTY(bool animated READ animated NOTIFY screenChanged)
    Q_PROPERTY(QString nodeInstallCommand READ nodeInstallCommand CONSTANT)

public:
    enum class Screen { None, AgentsFolderBlocked, NodeRequired, EngineDown, LegacyAgents, EngineStarting };
    Q_ENUM(Screen)

    struct Inputs {
        bool isRemote = false;
        bool agentsFolderBlocked = false;
        bool nodeMissing = false;
        bool gaveUp = false;
        bool legacyAgentsUnreachable = false;
        bool legacyNoticeDismissed = false;
        bool everHealthy = false;
        EngineController::Status status = EngineController::Status::down;
    };

    explicit StatusScreenChoice(QObject* parent = nullptr);

    AppSettings* settings() const { return settings_; }
    void setSettings(AppSettings* settings);
    EngineController* engine() const { return engine_; }
    void setEngine(EngineController* engine);
    Screen screen() const { return screen_; }
    bool animated() const { return animated_; }
    static QString nodeInstallCommand() { return QStringLiteral("brew install node"); }

    // The first row that holds; with a remote engine, none.
    static Screen choose(const Inputs& inputs);

Q_SIGNALS:
    void inputsChanged();
    void screenChanged();

private:
    // The six flags whose changes animate the overlay.
    struct AnimationKeys {
        bool nodeMissing, agentsFolderBlocked, gaveUp, healthy, awaitingRespawn, legacyAgentsUnreachable;
        bool operator==(const AnimationKeys&) const = default;
    };

    void scheduleSettle();
    void settle();
    Inputs currentInputs() const;
    AnimationKeys currentKeys() const;

    QPointer<AppSettings> settings_;
    QPointer<EngineController> engine_;
    Screen screen_ = Screen::None;
    bool animated_ = false;
    bool settlePending_ = false;
    AnimationKeys keys_{};
};
