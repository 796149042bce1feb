/*
 * Forwards each engine event, as a plain synchronous call, to one of two targets: the agents model
 * or the notch controller. The target is looked up anew for every call through agents() or
 * notch(), and a null result drops the event without a trace. Most methods pass their arguments on
 * untouched; three first rebuild a value in the notch's own types, so the notch does not depend on
 * the receiver's. The router keeps no record of events, so order, repeats and odd values reach the
 * target just as they came in.
 */
#include "shell/EngineEventRouter.h"
#include "agents/MenuAgentsModel.h"
#include "app/EngineSocket.h"
#include "notch/NotchController.h"

// The two flags are taken from the parameters, not from the QPointers, because a QPointer also
// reads null once its object is deleted. Each target is decided separately: a router given a notch
// but no agents model sends notch events to that notch and agent events to the shared model.
EngineEventRouter::EngineEventRouter(MenuAgentsModel* agents, NotchController* notch)
    : agents_(agents), notch_(notch), sharedAgents_(!agents), sharedNotch_(!notch) {}

// Both arguments default to null here, so this router resolves the shared instances at each event
// rather than now.
void EngineEventRouter::installShared() {
    // A function-local static is built on the first call and lives until the program exits, so the
    // address handed to the socket stays good after this function returns. Calling again hands
    // over the same router.
    static EngineEventRouter router;
    EngineSocket::shared().setReceiver(&router);
}

// A receiver handed in explicitly that has gone away drops its calls; the shared ones never go.
MenuAgentsModel* EngineEventRouter::agents() const { return sharedAgents_ ? MenuAgentsModel::shared() : agents_.data(); }
// The shared branch never reads notch_, which is null in that case from the start.
NotchController* EngineEventRouter::notch() const { return sharedNotch_ ? NotchController::shared() : notch_.data(); }

// ---- The agents model

void EngineEventRouter::applyStatus(const QString& agentId, const QString& status) {
    // The pattern for every forward in this class: fetch the pointer once, test it, and call
    // through that same copy. Calling agents() unchecked would crash once a model handed in
    // explicitly had been deleted.
    if (auto* a = agents()) a->applyStatus(agentId, status);
}
void EngineEventRouter::applyHostOffline(const QString& agentId, bool offline) {
    if (auto* a = agents()) a->applyHostOffline(agentId, offline);
}
void EngineEventRouter::applyOfflineLlm(bool available, const std::optional<QString>& reason,
                                        const std::optional<QString>& resumeWhen, const QStringList& agentIds) {
    // Both optionals are handed on as they are, so the model can still tell an absent text from an
    // empty one.
    if (auto* a = agents()) a->applyOfflineLlm(available, reason, resumeWhen, agentIds);
}
void EngineEventRouter::requestRefresh() {
    if (auto* a = agents()) a->requestRefresh();
}

// ---- The notch controller

void EngineEventRouter::turnSettled(const QString& agentId) {
    if (auto* n = notch()) n->turnSettled(agentId);
}
void EngineEventRouter::handleTimelineEvent(const QString& agentId, const QString& type,
                                            const std::optional<QString>& ts, const std::optional<QString>& detail,
                                            const std::optional<QString>& sessionId) {
    if (auto* n = notch()) n->handleTimelineEvent(agentId, type, ts, detail, sessionId);
}
void EngineEventRouter::handleTodos(const QString& agentId, int done, int total) {
    if (auto* n = notch()) n->handleTodos(agentId, done, total);
}
void EngineEventRouter::handleActivity(const QString& agentId, const QString& phase, const QString& toolId,
                                       bool isSubagent, const std::optional<QString>& name,
                                       const std::optional<QString>& title, const std::optional<QString>& sessionId) {
    if (auto* n = notch()) n->handleActivity(agentId, phase, toolId, isSubagent, name, title, sessionId);
}
// Copies each item field by field into the notch's type, keeping the order. A field added to
// FileItem reaches the notch only if it is copied here as well.
void EngineEventRouter::presentFilesBox(const QString& agentId, const std::optional<QString>& note,
                                        const QList<FileItem>& items) {
    QList<NotchFileItem> files;
    // One allocation up front, since the result has exactly as many entries as the input.
    files.reserve(items.size());
    for (const FileItem& item : items) {
        NotchFileItem file;
        file.id = item.id;
        file.relPath = item.relPath;
        file.name = item.name;
        file.isImage = item.isImage;
        file.isFolder = item.isFolder;
        files.append(file);
    }
    // The call is made for an empty list too; what to show then is left to the notch.
    if (auto* n = notch()) n->presentFilesBox(agentId, note, files);
}
void EngineEventRouter::handleHealthProblems(int count, const std::optional<QString>& title,
                                             const std::optional<QString>& agentId) {
    if (auto* n = notch()) n->handleHealthProblems(count, title, agentId);
}
// Rebuilds the questions as the notch's type in the order they arrived, so a position in the new
// list still matches the same position in the engine's. The three ids are passed through
// unchanged.
void EngineEventRouter::handleCliAsk(const QString& agentId, const QString& sessionId, const QString& askId,
                                     const QList<AskQuestion>& questions) {
    QList<NotchAsk::Q> asked;
    asked.reserve(questions.size());
    for (const AskQuestion& q : questions) {
        NotchAsk::Q question;
        question.question = q.question;
        question.options = q.options;
        question.multi = q.multi;
        asked.append(question);
    }
    // The notch is looked up only after the conversion, so a call that ends up dropped has still
    // done the copying, with no other effect.
    if (auto* n = notch()) n->handleCliAsk(agentId, sessionId, askId, asked);
}
void EngineEventRouter::handleQuarantine(const QJsonObject& item) {
    if (auto* n = notch()) n->handleQuarantine(item);
}
void EngineEventRouter::handleSecretRequest(const QString& agentId, const QStringList& keyNames) {
    if (auto* n = notch()) n->handleSecretRequest(agentId, keyNames);
}
void EngineEventRouter::handleEnvGrant(const QString& id, const QString& agentId, const QString& scope,
                                       const QStringList& vars, const std::optional<QString>& reason,
                                       const QStringList& missing) {
    if (auto* n = notch()) n->handleEnvGrant(id, agentId, scope, vars, reason, missing);
}
void EngineEventRouter::handlePathGrant(const QString& id, const QString& agentId, const QString& path,
                                        const QString& mode, const std::optional<QString>& reason,
                                        const std::optional<QString>& sessionId) {
    if (auto* n = notch()) n->handlePathGrant(id, agentId, path, mode, reason, sessionId);
}
void EngineEventRouter::handleCreditsDepleted(const QString& agentId, const QString& agentName,
                                              const std::optional<Avatar>& avatar,
                                              const std::optional<QString>& computerId,
                                              const std::optional<QString>& workspaceLabel, const QString& message,
                                              const std::optional<QString>& ts) {
    // Stays empty when the event has no avatar, which keeps "no avatar" distinct from an avatar
    // with empty rows. Designated initialisers must follow the declaration order of AgentAvatar's
    // members, so reordering those breaks the build here.
    std::optional<AgentAvatar> picture;
    if (avatar) picture = AgentAvatar{.rows = avatar->rows, .colors = avatar->colors};
    if (auto* n = notch()) n->handleCreditsDepleted(agentId, agentName, picture, computerId, workspaceLabel, message, ts);
}
void EngineEventRouter::handleCapabilityRequest(const QString& id, const QString& agentId, const QStringList& enable,
                                                const std::optional<QString>& reason) {
    if (auto* n = notch()) n->handleCapabilityRequest(id, agentId, enable, reason);
}
void EngineEventRouter::handlePairing(const QString& id, const QString& name, const QString& ip, const QString& sas) {
    if (auto* n = notch()) n->handlePairing(id, name, ip, sas);
}
void EngineEventRouter::endMeeting(const QString& agentId) {
    if (auto* n = notch()) n->endMeeting(agentId);
}
void EngineEventRouter::meetingLine(const QString& agentId, const std::optional<QString>& meetingId,
                                    const std::optional<QString>& ts, const QString& text, bool final) {
    if (auto* n = notch()) n->meetingLine(agentId, meetingId, ts, text, final);
}
void EngineEventRouter::meetingPing(const QString& agentId) {
    if (auto* n = notch()) n->meetingPing(agentId);
}
void EngineEventRouter::meetingState(const QString& agentId, const std::optional<QString>& meetingId, bool live,
                                     bool paused) {
    if (auto* n = notch()) n->meetingState(agentId, meetingId, live, paused);
}
void EngineEventRouter::presentMeetingMention(const QString& agentId, const QString& matched, const QString& text) {
    if (auto* n = notch()) n->presentMeetingMention(agentId, matched, text);
}
void EngineEventRouter::notifyAccountSwitch(const QString& agentId, const QString& label, bool fallback) {
    if (auto* n = notch()) n->notifyAccountSwitch(agentId, label, fallback);
}
void EngineEventRouter::handleAttention(const QString& agentId, const std::optional<QString>& sessionId,
                                        const std::optional<QString>& reason, const std::optional<QString>& channel,
                                        const std::optional<QString>& threadId, const std::optional<QString>& url,
                                        const std::optional<QString>& kind) {
    // Five optionals of the same type stand in a row here, so the compiler would not notice two of
    // them swapped; keep the order the same as in the declaration.
    if (auto* n = notch()) n->handleAttention(agentId, sessionId, reason, channel, threadId, url, kind);
}
