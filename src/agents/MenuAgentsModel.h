#pragma once
#include "agents/MenuAgent.h"
#include "platform/UserDefaults.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <optional>
#include <set>

namespace EngineRequest {
struct Reply;
}

class AppSettings;
class EngineSocket;
class NotchLink;
class SparseTicker;

// The app's one picture of the engine's agents and of the parts of its configuration the app acts
// on, kept current by polling and by the event socket's pushes. Also the sender of messages to
// agents. Main thread only; every assignment of a published field is announced, unchanged or not.
class MenuAgentsModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<MenuAgent> agents READ agents WRITE setAgents NOTIFY agentsChanged)
    Q_PROPERTY(QStringList brainPausedAgentIds READ brainPausedAgentIdList NOTIFY brainPausedAgentIdsChanged)
    Q_PROPERTY(QVariant brainPausedReason READ brainPausedReasonForQml NOTIFY brainPausedReasonChanged)
    Q_PROPERTY(QVariant brainPausedResumeWhen READ brainPausedResumeWhenForQml NOTIFY brainPausedResumeWhenChanged)
    Q_PROPERTY(bool engineReachable READ engineReachable NOTIFY engineReachableChanged)
    // Why the last roster reply was not taken although the engine answered; "" when it was.
    Q_PROPERTY(QString rosterProblem READ rosterProblem NOTIFY rosterProblemChanged)
    Q_PROPERTY(bool lanEnabled READ lanEnabled NOTIFY lanEnabledChanged)
    Q_PROPERTY(QStringList connectURLs READ connectURLs NOTIFY connectURLsChanged)
    Q_PROPERTY(bool requireTls READ requireTls NOTIFY requireTlsChanged)
    Q_PROPERTY(QList<PendingPair> pending READ pending NOTIFY pendingChanged)
    Q_PROPERTY(QString uiAgentId READ uiAgentId WRITE setUiAgentId NOTIFY uiAgentIdChanged)
    Q_PROPERTY(QString uiSessionId READ uiSessionId WRITE setUiSessionId NOTIFY uiSessionIdChanged)
    Q_PROPERTY(QString onTopId READ onTopId WRITE setOnTopId NOTIFY onTopIdChanged)
    Q_PROPERTY(QVariant onTopAgent READ onTopAgentForQml NOTIFY onTopAgentChanged)
    Q_PROPERTY(bool hotkeyEnabled READ hotkeyEnabled NOTIFY hotkeyEnabledChanged)
    // Counts the roster's changes: a view reads it to be told of them without taking the whole list.
    Q_PROPERTY(int rosterRevision READ rosterRevision NOTIFY agentsChanged)

public:
    struct Timings {
        int pollIntervalMs = 5000;
        int refreshDebounceMs = 400;
        int connectedPollEvery = 6; // ticks per poll while the event socket is up
        int pollTimeoutMs = 3000;
        int patchTimeoutMs = 8000;
        int pairDecisionTimeoutMs = 5000;
        int sendTimeoutMs = 20000;
        int sendDeadlineMs = 120000; // a message with files may take a while to upload
        qint64 pollReplyLimitBytes = 8 * 1024 * 1024; // a longer poll reply is a failed poll
    };

    struct Image {
        QByteArray data;
        QString mime;
    };
    struct File {
        QString name;
        QByteArray data;
    };
    struct Origin {
        QString channel;
        QString threadId;
    };

    // The app's instance, on the shared socket, notch and user defaults; created on first use.
    static MenuAgentsModel* shared();

    // Tests build their own; null arguments mean the shared socket, notch and standard defaults.
    explicit MenuAgentsModel(Timings timings, EngineSocket* socket = nullptr, NotchLink* notch = nullptr,
                             UserDefaults* defaults = nullptr, QObject* parent = nullptr);

    // Published fields.
    const QList<MenuAgent>& agents() const { return agents_; }
    void setAgents(const QList<MenuAgent>& agents);
    const QSet<QString>& brainPausedAgentIds() const { return brainPausedAgentIds_; }
    const std::optional<QString>& brainPausedReason() const { return brainPausedReason_; }
    const std::optional<QString>& brainPausedResumeWhen() const { return brainPausedResumeWhen_; }
    bool engineReachable() const { return engineReachable_; }
    QString rosterProblem() const { return rosterProblem_; }
    bool lanEnabled() const { return lanEnabled_; }
    const QStringList& connectURLs() const { return connectURLs_; }
    bool requireTls() const { return requireTls_; }
    const QList<PendingPair>& pending() const { return pending_; }
    QString uiAgentId() const { return uiAgentId_; }
    void setUiAgentId(const QString& id);
    QString uiSessionId() const { return uiSessionId_; }
    void setUiSessionId(const QString& id);
    QString onTopId() const { return onTopId_; }
    // Stored under "OnTopAgentId" every time; the notch hears of it only when the value changed.
    void setOnTopId(const QString& id);
    bool hotkeyEnabled() const { return hotkeyEnabled_; }

    // The pinned agent if it is in the roster, else the first busy one, else the first, else none.
    std::optional<MenuAgent> onTopAgent() const;
    // The first agent with that id, or none (undefined in QML).
    Q_INVOKABLE QVariant agentById(const QString& id) const;
    int rosterRevision() const { return rosterRevision_; }

    // Polls at once and connects the socket, unless the socket already holds this engine (its frames
    // keep the picture current); the first call also starts the poll timer, which keeps polling with
    // that first call's settings.
    Q_INVOKABLE void start(AppSettings* settings);
    // The roster, offline model, configuration and (local engine only) pairings, all at once. While
    // a round is still open no new one is sent: its replies bring the news.
    void poll(AppSettings* settings);
    bool pollRoundOpen() const { return openPolls_ > 0; }
    // One poll, a moment after the last of a burst of calls; nothing before the first start.
    Q_INVOKABLE void requestRefresh();

    // Pushes from the event socket.
    void applyStatus(const QString& agentId, const QString& status);
    void applyHostOffline(const QString& agentId, bool offline);
    void applyOfflineLlm(bool available, const std::optional<QString>& reason,
                         const std::optional<QString>& resumeWhen, const QStringList& agentIds);

    // User actions.
    Q_INVOKABLE void cycleAgent(int step);
    Q_INVOKABLE void setHotkeyEnabled(bool on, AppSettings* settings);
    Q_INVOKABLE void decidePair(const QString& id, bool approve, AppSettings* settings);
    Q_INVOKABLE QUrl captureURL(const QUrl& base, bool useUIAgent) const;

    Q_INVOKABLE static QColor statusColor(const QString& status);

    // Messages to agents: fire and forget; a failure stops the notch's reply watch and flashes.
    void dispatch(const QString& agentId, const QString& text, const QList<Image>& images, const QList<File>& files,
                  const std::optional<QString>& sessionId, const std::optional<QString>& folder,
                  const std::optional<Origin>& origin, AppSettings* settings);
    void sendToConversation(const QString& agentId, const QString& channel, const QString& threadId,
                            const QString& text, AppSettings* settings);

    // Ticks of the 5 s rhythm so far, also those the timer did not wake for.
    int pollTick() const;

Q_SIGNALS:
    void agentsChanged();
    void brainPausedAgentIdsChanged();
    void brainPausedReasonChanged();
    void brainPausedResumeWhenChanged();
    void engineReachableChanged();
    void rosterProblemChanged();
    void lanEnabledChanged();
    void connectURLsChanged();
    void requireTlsChanged();
    void pendingChanged();
    void uiAgentIdChanged();
    void uiSessionIdChanged();
    void onTopIdChanged();
    void onTopAgentChanged();
    void hotkeyEnabledChanged();
    void pollTicked(); // after each tick the poll timer fires on (ticks that cannot poll are only counted)
    // Finer than agentsChanged, which follows each of them: a whole new roster, or one agent
    // replaced in place (a push), so views can update one row.
    void rosterReplaced();
    void agentReplaced(qsizetype index);

private:
    void tick(int tick);
    void takeRoster(const EngineRequest::Reply& reply);
    static constexpr qsizetype kRosterDecodedInPlaceBytes = 64 * 1024;
    static constexpr qsizetype kRosterFreedInPlace = 1000;
    void applyRoster(const std::optional<QList<MenuAgent>>& agents);
    void applyResources(const QByteArray& body);
    void applyConfig(const QByteArray& body);
    void applyPairings(const QByteArray& body);
    void setBrainPaused(const QSet<QString>& ids, const std::optional<QString>& reason,
                        const std::optional<QString>& resumeWhen);
    void setEngineReachable(bool value);
    void setRosterProblem(const QString& problem);
    void replaceAgent(qsizetype index, const MenuAgent& agent);
    void announceTopAgent();
    // A poll asked for on purpose (a refresh, a pairing decision): sent now, or once the open round closes.
    void pollWhenFree(AppSettings* settings);
    void pollReplyDone();
    void sendFailed(const QString& message);

    QStringList brainPausedAgentIdList() const;
    QVariant brainPausedReasonForQml() const;
    QVariant brainPausedResumeWhenForQml() const;
    QVariant onTopAgentForQml() const;

    const Timings timings_;
    EngineSocket* socket_;
    NotchLink* notch_;
    UserDefaultsRef defaults_;

    QList<MenuAgent> agents_;
    QHash<QString, qsizetype> firstIndexById_;
    std::set<qsizetype> busyIndexes_; // the roster's busy agents, in roster order
    int rosterRevision_ = 0;
    QSet<QString> brainPausedAgentIds_;
    std::optional<QString> brainPausedReason_;
    std::optional<QString> brainPausedResumeWhen_;
    bool engineReachable_ = false;
    QString rosterProblem_;
    bool lanEnabled_ = false;
    QStringList connectURLs_;
    bool requireTls_ = false;
    QList<PendingPair> pending_;
    QString uiAgentId_;
    QString uiSessionId_;
    QString onTopId_;
    bool hotkeyEnabled_ = true;

    std::optional<MenuAgent> shownTop_; // the top agent as last announced

    SparseTicker* ticker_ = nullptr;
    int openPolls_ = 0;
    bool polled_ = false; // a round was sent
    QPointer<AppSettings> pollAfterRound_;
    bool started_ = false;
    QPointer<AppSettings> settingsRef_;
    QPointer<AppSettings> timerSettings_;
    QTimer refreshWork_;
    QPointer<AppSettings> refreshSettings_;
};
