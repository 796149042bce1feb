#pragma once
#include "app/DeferredHealthProbe.h"
#include "platform/CancelFlag.h"
#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class EngineLog;
class QProcess;
class QTimer;

// The supervisor's clock, in milliseconds; tests shrink them.
struct EngineTimings {
    int healthIntervalMs = 4000;     // the health monitor's tick
    int probeTimeoutMs = 1500;       // one GET /health
    int reprobeMs = 400;             // after a failed probe while waiting for the first health
    int firstHealthWindowMs = 60000; // how long a launch waits for its first health
    int respawnBaseDelayMs = 800;    // doubled per restart of a burst
    int respawnCapMs = 30000;        // the longest restart delay
    int uptimeResetMs = 30000;       // healthy this long before it failed: a new burst begins
    int stopWaitMs = 3000;           // how long a stop waits for the engine to exit
    int stopPollMs = 50;
    int recheckAfterMigrationMs = 800; // a recovered agents folder: restart this long after the stop
};

struct EngineHostConfig {
    quint16 port = 4600;
    EngineTimings timings;
    QString sidecarDir;           // empty: the app's own (AppBundle::sidecarDir)
    QStringList nodeCandidates;   // fixed places tried before the login shell's; empty: the usual ones
    std::shared_ptr<EngineLog> log; // empty: EngineLog::shared()
};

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
    Q_PROPERTY(bool movingLegacyAgents READ movingLegacyAgents NOTIFY movingLegacyAgentsChanged)
    Q_PROPERTY(QString legacyMoveFailure READ legacyMoveFailure NOTIFY legacyMoveFailureChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)

public:
    enum class Status { starting, up, down };
    Q_ENUM(Status)

    using Timings = EngineTimings;
    using Config = EngineHostConfig;

    static constexpr int maxRapidRespawns = 5;
    static constexpr int minimumNodeMajor = 20;
    static constexpr int runCaptureTimeoutMs = 10000;
    // The meeting-capture tool, ended with the engine by the port sweep.
    static inline const QString meetingToolScript = QStringLiteral("vorn-meetings-cli/dist/cli.js");

    explicit EngineController(QObject* parent = nullptr);
    explicit EngineController(Config config, QObject* parent = nullptr);
    ~EngineController() override;

    quint16 port() const { return config_.port; }
    const Config& config() const { return config_; }
    EngineLog& log() const { return *log_; }
    // For work that may outlive the supervisor (a report being written on a worker).
    std::shared_ptr<EngineLog> sharedLog() const { return log_; }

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
    // The legacy agents are being moved, on a worker.
    bool movingLegacyAgents() const { return movingLegacyAgents_; }
    // Why the last failed move of the legacy agents failed, naming the path and the error, when the
    // cause was not the folder's access (a named pipe in it, a full disk); "" otherwise.
    QString legacyMoveFailure() const { return legacyMoveFailure_; }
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

    // Supervision state that the views do not show.
    bool intentionalStop() const { return intentionalStop_; }
    int healthFailures() const { return healthFailures_; }
    bool hasProcess() const;
    qint64 processId() const; // 0 without a process
    QString resolvedNode() const { return resolvedNode_; }

    // Folders of the start sequence, below the home folder of the moment.
    static QString agentsHomePath();   // ~/ondrel
    static QString agentsFolderPath(); // ~/ondrel/agents
    static QString legacyAgentsPath(); // ~/Documents/ondrel/agents
    // The developer launch's source folder: "POMBRELL_REPO", else ~/src/ondrel.
    static QString repoPath();

    struct LegacyMove {
        bool ok = true;            // nothing needed moving, or it moved
        bool accessDenied = false; // failed: the legacy folder could not be read for want of permission
        QString reason;            // failed: what went wrong, naming the path
        explicit operator bool() const { return ok; }
    };
    // Moves the agents once from the legacy folder, writing the run marker; blocks on the file
    // system, so the supervisor runs it on a worker. A raised `cancel` cuts a copy short.
    static LegacyMove migrateLegacyAgents(EngineLog& log, const CancelFlag& cancel = CancelFlag());
    // Creates the agents home and proves it can be written.
    static bool agentsFolderAccessible();
    // Ends what listens on the port and the meeting-capture tool; with `sync` the caller waits.
    void runSweep(bool sync);

    struct SidecarPaths {
        QString node; // empty when the resources carry no executable Node
        QString entry;
        QString webDist;
    };
    std::optional<SidecarPaths> sidecarPaths() const;

    // Node resolution; each of these runs child processes and so never runs on the GUI thread.
    static QStringList defaultNodeCandidates();
    // A raised `cancel` ends the programs they run at once (a stop or quit while looking).
    static QString resolveNodeBlocking(const QString& bundled, const QStringList& candidates,
                                       const CancelFlag& cancel = CancelFlag());
    static QString systemNode(int minMajor, const QStringList& candidates, const CancelFlag& cancel = CancelFlag());
    static std::optional<int> nodeMajor(const QString& path, const CancelFlag& cancel = CancelFlag());
    static std::optional<int> parseNodeMajor(const QString& versionOutput);
    // A fixed name, never user text.
    static std::optional<QString> shellCommandV(const QString& name, const CancelFlag& cancel = CancelFlag());
    static std::optional<QString> runCapture(const QString& path, const QStringList& arguments,
                                             const CancelFlag& cancel = CancelFlag());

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
    void movingLegacyAgentsChanged();
    void legacyMoveFailureChanged();
    void statusChanged();
    void launched(qint64 pid); // a process was started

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

    void startHealthMonitor();
    void reconcileHealth();
    void applyHealth(bool ok);
    bool steadyForDeferredProbe() const;
    void probeHealth(std::function<void(bool)> completion);
    // `upMs`: how long the engine that failed had been healthy.
    void scheduleRespawn(qint64 upMs);
    // From the first healthy answer of this stretch to the last one, or to now when the engine was
    // still answering as it ended (it crashed).
    qint64 healthyUptimeMs(bool answeringToTheEnd) const;
    void retire(QProcess* hung);
    void spawn();
    void spawnWithNode(const SidecarPaths& paths, QMap<QString, QString> environment, const QString& node);
    void noteMissingMasterKey(const QString& why);
    void launch(const QString& executable, const QStringList& arguments, const QMap<QString, QString>& environment,
                const std::optional<QString>& log, const QString& workingDirectory = {});
    void processEnded(QProcess* ended);
    void moveLegacyAgents(std::function<void(bool moved)> then);
    void takeLegacyMove(const LegacyMove& moved);
    void continueStart(int generation);
    void awaitHealthy(std::optional<qint64> deadlineMs);

    Config config_;
    std::shared_ptr<EngineLog> log_;
    QPointer<QProcess> process_;
    QPointer<QProcess> retiring_;  // our engine written off as hung, being stopped
    bool startAfterRetire_ = false; // a start came while it was still alive
    bool intentionalStop_ = false;
    QTimer* healthTimer_ = nullptr;
    std::unique_ptr<DeferredHealthProbe> deferredProbe_; // the last tick's, read at this one
    int healthFailures_ = 0;
    QElapsedTimer lastStartAt_; // invalid: the distant past
    QElapsedTimer clock_;       // the monotonic clock the first-health deadlines count on
    qint64 launchGraceUntil_ = 0; // on clock_: until then our new engine's failed probes are not counted
    qint64 healthySinceMs_ = -1;  // on clock_: the first healthy answer since the engine was last not healthy
    qint64 lastHealthyAtMs_ = -1; // on clock_: the latest healthy answer
    QString resolvedNode_;
    int startGeneration_ = 0; // moved on by each start and stop; late callbacks of an older one do nothing
    CancelFlag startCancel_;  // raised by a stop: the start's worker ends its keychain and Node lookups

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
    bool movingLegacyAgents_ = false;
    QString legacyMoveFailure_;
    QList<std::function<void(bool)>> afterLegacyMove_; // what waits for the move under way
    CancelFlag legacyMoveCancel_; // raised on quit: a copy under way is cut short, the original kept
};
