#pragma once
#include <QObject>
#include <QString>

// Supervises the local engine: published flags for the views, the derived status, health probes,
// adoption, restarts with back-off, and stopping. The start sequence lives in EngineLaunch.cpp.
class EngineController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(QString lastLogLine READ lastLogLine NOTIFY lastLogLineChanged)
    Q_PROPERTY(bool nodeMissing READ nodeMissing NOTIFY nodeMissingChanged)
    Q_PROPERTY(bool agentsFolderBlocked READ agentsFolderBlocked NOTIFY agentsFolderBlockedChanged)
    Q_PROPERTY(bool healthy READ healthy NOTIFY healthyChanged)
    Q_PROPERTY(bool everHealthy READ everHealthy NOTIFY everHealthyChanged)
    Q_PROPERTY(bool awaitingRespawn READ awaitingRespawn NOTIFY awaitingRespawnChanged)
    Q_PROPERTY(bool starting READ starting NOTIFY startingChanged)
    Q_PROPERTY(bool gaveUp READ gaveUp WRITE setGaveUp NOTIFY gaveUpChanged)
    Q_PROPERTY(bool legacyAgentsUnreachable READ legacyAgentsUnreachable NOTIFY legacyAgentsUnreachableChanged)
    Q_PROPERTY(bool legacyNoticeDismissed READ legacyNoticeDismissed WRITE setLegacyNoticeDismissed NOTIFY legacyNoticeDismissedChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)

public:
    enum class Status { starting, up, down };
    Q_ENUM(Status)

    explicit EngineController(QObject* parent = nullptr);
    ~EngineController() override;

    bool running() const { return running_; }
    QString lastLogLine() const { return lastLogLine_; }
    bool nodeMissing() const { return nodeMissing_; }
    bool agentsFolderBlocked() const { return agentsFolderBlocked_; }
    bool healthy() const { return healthy_; }
    bool everHealthy() const { return everHealthy_; }
    bool awaitingRespawn() const { return awaitingRespawn_; }
    bool starting() const { return starting_; }
    bool gaveUp() const { return gaveUp_; }
    bool legacyAgentsUnreachable() const { return legacyAgentsUnreachable_; }
    bool legacyNoticeDismissed() const { return legacyNoticeDismissed_; }
    Status status() const;

    int respawnAttempts() const { return respawnAttempts_; }
    void setRespawnAttempts(int value) { respawnAttempts_ = value; }
    void setGaveUp(bool value);
    void setLegacyNoticeDismissed(bool value);

    // Starting on the user's behalf: clears the give-up state and the restart count, then starts.
    Q_INVOKABLE void startOnUsersBehalf();
    Q_INVOKABLE void beginStart();
    Q_INVOKABLE void stop(bool waitForExit);
    Q_INVOKABLE void recheck();
    Q_INVOKABLE void retryLegacyMigration();

Q_SIGNALS:
    void runningChanged();
    void lastLogLineChanged();
    void nodeMissingChanged();
    void agentsFolderBlockedChanged();
    void healthyChanged();
    void everHealthyChanged();
    void awaitingRespawnChanged();
    void startingChanged();
    void gaveUpChanged();
    void legacyAgentsUnreachableChanged();
    void legacyNoticeDismissedChanged();
    void statusChanged();

protected:
    // Each setter announces its field and, when the derived status moved, the status too.
    void setRunning(bool value);
    void setLastLogLine(const QString& value);
    void setNodeMissing(bool value);
    void setAgentsFolderBlocked(bool value);
    void setHealthy(bool value);
    void setAwaitingRespawn(bool value);
    void setStarting(bool value);
    void setLegacyAgentsUnreachable(bool value);

private:
    template <typename T, typename Signal>
    void assign(T& field, const T& value, Signal changed);

    bool running_ = false;
    QString lastLogLine_;
    bool nodeMissing_ = false;
    bool agentsFolderBlocked_ = false;
    bool healthy_ = false;
    bool everHealthy_ = false;
    bool awaitingRespawn_ = false;
    bool starting_ = false;
    int respawnAttempts_ = 0;
    bool gaveUp_ = false;
    bool legacyAgentsUnreachable_ = false;
    bool legacyNoticeDismissed_ = false;
};
