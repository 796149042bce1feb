#pragma once
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

// Where the engine's event frames go. The app implements it by forwarding to the agents model
// (applyStatus, applyHostOffline, applyOfflineLlm, requestRefresh) and to the notch controller
// (everything else); tests implement it to record the calls. One member per call a frame makes,
// named after the receiving member; all calls arrive on the main thread, in frame order.
class EngineEventReceiver {
public:
    // Stands in for the notch controller's question record (`NotchAsk.Q`) until that record exists.
    struct AskQuestion {
        QString question;
        QStringList options;
        bool multi = false;
        bool operator==(const AskQuestion&) const = default;
    };

    // Stands in for the notch controller's files-card record (`NotchFileItem`).
    struct FileItem {
        QUuid id;
        QString relPath;
        QString name;
        bool isImage = false;
        bool isFolder = false;
        bool operator==(const FileItem&) const = default;
    };

    // Stands in for the agents model's pixel avatar (`AgentAvatar`): "rows" and "colors" as read.
    struct Avatar {
        QStringList rows;
        QMap<QString, QString> colors;
        bool operator==(const Avatar&) const = default;
    };

    virtual ~EngineEventReceiver() = default;

    // The agents model.
    virtual void applyStatus(const QString& agentId, const QString& status) = 0;
    virtual void applyHostOffline(const QString& agentId, bool offline) = 0;
    virtual void applyOfflineLlm(bool available, const std::optional<QString>& reason,
                                 const std::optional<QString>& resumeWhen, const QStringList& agentIds) = 0;
    virtual void requestRefresh() = 0;

    // The notch controller: turns, activity and health.
    virtual void turnSettled(const QString& agentId) = 0;
    virtual void handleTimelineEvent(const QString& agentId, const QString& type, const std::optional<QString>& ts,
                                     const std::optional<QString>& detail,
                                     const std::optional<QString>& sessionId) = 0;
    virtual void handleTodos(const QString& agentId, int done, int total) = 0;
    virtual void handleActivity(const QString& agentId, const QString& phase, const QString& toolId,
                                bool isSubagent, const std::optional<QString>& name,
                                const std::optional<QString>& title, const std::optional<QString>& sessionId) = 0;
    virtual void presentFilesBox(const QString& agentId, const std::optional<QString>& note,
                                 const QList<FileItem>& items) = 0;
    virtual void handleHealthProblems(int count, const std::optional<QString>& title,
                                      const std::optional<QString>& agentId) = 0;

    // The notch controller: questions and decision cards.
    virtual void handleCliAsk(const QString& agentId, const QString& sessionId, const QString& askId,
                              const QList<AskQuestion>& questions) = 0;
    // The frame's "item" object whole; the handler reads and checks its members itself.
    virtual void handleQuarantine(const QJsonObject& item) = 0;
    virtual void handleSecretRequest(const QString& agentId, const QStringList& keyNames) = 0;
    virtual void handleEnvGrant(const QString& id, const QString& agentId, const QString& scope,
                                const QStringList& vars, const std::optional<QString>& reason,
                                const QStringList& missing) = 0;
    virtual void handlePathGrant(const QString& id, const QString& agentId, const QString& path, const QString& mode,
                                 const std::optional<QString>& reason, const std::optional<QString>& sessionId) = 0;
    virtual void handleCreditsDepleted(const QString& agentId, const QString& agentName,
                                       const std::optional<Avatar>& avatar, const std::optional<QString>& computerId,
                                       const std::optional<QString>& workspaceLabel, const QString& message,
                                       const std::optional<QString>& ts) = 0;
    // Never called with an empty `enable`.
    virtual void handleCapabilityRequest(const QString& id, const QString& agentId, const QStringList& enable,
                                         const std::optional<QString>& reason) = 0;
    virtual void handlePairing(const QString& id, const QString& name, const QString& ip, const QString& sas) = 0;

    // The notch controller: meetings and attention.
    virtual void endMeeting(const QString& agentId) = 0;
    // `text` already carries its speaker prefix.
    virtual void meetingLine(const QString& agentId, const std::optional<QString>& meetingId,
                             const std::optional<QString>& ts, const QString& text, bool final) = 0;
    virtual void meetingPing(const QString& agentId) = 0;
    virtual void meetingState(const QString& agentId, const std::optional<QString>& meetingId, bool live,
                              bool paused) = 0;
    virtual void presentMeetingMention(const QString& agentId, const QString& matched, const QString& text) = 0;
    virtual void notifyAccountSwitch(const QString& agentId, const QString& label, bool fallback) = 0;
    virtual void handleAttention(const QString& agentId, const std::optional<QString>& sessionId,
                                 const std::optional<QString>& reason, const std::optional<QString>& channel,
                                 const std::optional<QString>& threadId, const std::optional<QString>& url,
                                 const std::optional<QString>& kind) = 0;
};
