/*
 * Declares the bridge between the engine's event interface and the two objects that act on its
 * events. Each override picks its target through a private accessor, which gives either the shared
 * instance or the object handed to the constructor. That choice is made once, at construction, and
 * holds for the router's whole life. The router does not own its targets: one handed in may be
 * destroyed first, and its events are then dropped rather than sent to the shared instance.
 */
#pragma once
#include "app/EngineEventReceiver.h"

#include <QPointer>

// Declarations are enough for the pointers held here; the source file includes the full types,
// which it needs for the calls.
class MenuAgentsModel;
class NotchController;

// The app's receiver of engine event frames: the agents model's pushes and refreshes go to the
// agents model, everything else to the notch controller.
class EngineEventRouter final : public EngineEventReceiver {
public:
    // Null means the shared instance of each.
    explicit EngineEventRouter(MenuAgentsModel* agents = nullptr, NotchController* notch = nullptr);

    // The shared socket's receiver from now on, forwarding to the shared agents model and notch.
    static void installShared();

    // These four go to the agents model. `override` ties each signature to the interface, so a
    // change there fails to compile here instead of silently cutting off an event.
    void applyStatus(const QString& agentId, const QString& status) override;
    void applyHostOffline(const QString& agentId, bool offline) override;
    void applyOfflineLlm(bool available, const std::optional<QString>& reason,
                         const std::optional<QString>& resumeWhen, const QStringList& agentIds) override;
    void requestRefresh() override;

    // From here on the target is the notch controller.
    void turnSettled(const QString& agentId) override;
    void handleTimelineEvent(const QString& agentId, const QString& type, const std::optional<QString>& ts,
                             const std::optional<QString>& detail, const std::optional<QString>& sessionId) override;
    void handleTodos(const QString& agentId, int done, int total) override;
    void handleActivity(const QString& agentId, const QString& phase, const QString& toolId, bool isSubagent,
                        const std::optional<QString>& name, const std::optional<QString>& title,
                        const std::optional<QString>& sessionId) override;
    // Items are converted to the notch's own file type before they are passed on.
    void presentFilesBox(const QString& agentId, const std::optional<QString>& note,
                         const QList<FileItem>& items) override;
    void handleHealthProblems(int count, const std::optional<QString>& title,
                              const std::optional<QString>& agentId) override;
    // The questions are converted likewise, one for one and in order.
    void handleCliAsk(const QString& agentId, const QString& sessionId, const QString& askId,
                      const QList<AskQuestion>& questions) override;
    void handleQuarantine(const QJsonObject& item) override;
    void handleSecretRequest(const QString& agentId, const QStringList& keyNames) override;
    void handleEnvGrant(const QString& id, const QString& agentId, const QString& scope, const QStringList& vars,
                        const std::optional<QString>& reason, const QStringList& missing) override;
    void handlePathGrant(const QString& id, const QString& agentId, const QString& path, const QString& mode,
                         const std::optional<QString>& reason, const std::optional<QString>& sessionId) override;
    void handleCreditsDepleted(const QString& agentId, const QString& agentName, const std::optional<Avatar>& avatar,
                               const std::optional<QString>& computerId, const std::optional<QString>& workspaceLabel,
                               const QString& message, const std::optional<QString>& ts) override;
    void handleCapabilityRequest(const QString& id, const QString& agentId, const QStringList& enable,
                                 const std::optional<QString>& reason) override;
    void handlePairing(const QString& id, const QString& name, const QString& ip, const QString& sas) override;
    void endMeeting(const QString& agentId) override;
    void meetingLine(const QString& agentId, const std::optional<QString>& meetingId, const std::optional<QString>& ts,
                     const QString& text, bool final) override;
    void meetingPing(const QString& agentId) override;
    void meetingState(const QString& agentId, const std::optional<QString>& meetingId, bool live,
                      bool paused) override;
    void presentMeetingMention(const QString& agentId, const QString& matched, const QString& text) override;
    void notifyAccountSwitch(const QString& agentId, const QString& label, bool fallback) override;
    void handleAttention(const QString& agentId, const std::optional<QString>& sessionId,
                         const std::optional<QString>& reason, const std::optional<QString>& channel,
                         const std::optional<QString>& threadId, const std::optional<QString>& url,
                         const std::optional<QString>& kind) override;

private:
    // Either accessor can return null once an object handed in has been deleted, so callers test
    // the result on every use and do not store it.
    MenuAgentsModel* agents() const;
    NotchController* notch() const;

    // Guarded pointers: Qt clears them when the object is destroyed, so they never dangle. They
    // stay null for a target that is shared.
    QPointer<MenuAgentsModel> agents_;
    QPointer<NotchController> notch_;
    // True when the constructor was given null. Without these flags, a deleted explicit target
    // would look the same as "use the shared one", and its events would move to the shared
    // instance.
    bool sharedAgents_;
    bool sharedNotch_;
};
