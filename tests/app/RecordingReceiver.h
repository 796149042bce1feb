/*
 * Turns each receiver call into a line of text, so a test can compare a whole sequence of calls
 * with a list of expected strings. Each override formats its arguments in declared order through
 * the small helpers at the end, and add() joins them and appends the line. The calls share one
 * list, so their order across different methods is kept. File items are also stored whole, since
 * their text form leaves fields out.
 */
#pragma once
#include "app/EngineEventReceiver.h"

#include <QJsonDocument>
#include <QStringList>
#include <string>
#include <vector>

// Writes every call down as one line: "name(arg, arg, ...)". Absent values read "nil", empty
// strings "''", lists "[a,b]".
class RecordingReceiver : public EngineEventReceiver {
public:
    std::vector<std::string> calls;
    // One entry is added per presentFilesBox call, even for an empty box, so entry n belongs to
    // the nth presentFilesBox line in calls.
    QList<QList<FileItem>> fileBoxes; // the items of each presentFilesBox, ids included

    void applyStatus(const QString& agentId, const QString& status) override { add("applyStatus", {s(agentId), s(status)}); }
    void applyHostOffline(const QString& agentId, bool offline) override { add("applyHostOffline", {s(agentId), b(offline)}); }
    void applyOfflineLlm(bool available, const std::optional<QString>& reason, const std::optional<QString>& resumeWhen,
                         const QStringList& agentIds) override {
        add("applyOfflineLlm", {b(available), o(reason), o(resumeWhen), l(agentIds)});
    }
    // An empty argument list still gets its brackets: the line reads "requestRefresh()".
    void requestRefresh() override { add("requestRefresh", {}); }
    void turnSettled(const QString& agentId) override { add("turnSettled", {s(agentId)}); }
    void handleTimelineEvent(const QString& agentId, const QString& type, const std::optional<QString>& ts,
                             const std::optional<QString>& detail, const std::optional<QString>& sessionId) override {
        add("handleTimelineEvent", {s(agentId), s(type), o(ts), o(detail), o(sessionId)});
    }
    void handleTodos(const QString& agentId, int done, int total) override {
        // Plain numbers skip the string helpers: 2 of 5 done for agent a1 reads "handleTodos(a1,
        // 2, 5)".
        add("handleTodos", {s(agentId), QString::number(done), QString::number(total)});
    }
    void handleActivity(const QString& agentId, const QString& phase, const QString& toolId, bool isSubagent,
                        const std::optional<QString>& name, const std::optional<QString>& title,
                        const std::optional<QString>& sessionId) override {
        add("handleActivity", {s(agentId), s(phase), s(toolId), b(isSubagent), o(name), o(title), o(sessionId)});
    }
    void presentFilesBox(const QString& agentId, const std::optional<QString>& note, const QList<FileItem>& items) override {
        QStringList files;
        // An item in a subfolder reads "file(out/a.png, a.png, image=true, folder=false)". The
        // values go into one arg() call, which fills all places in a single pass, so a "%2" inside
        // a file name is not replaced in turn.
        for (const FileItem& f : items)
            files << QStringLiteral("file(%1, %2, image=%3, folder=%4)").arg(s(f.relPath), s(f.name), b(f.isImage), b(f.isFolder));
        fileBoxes.append(items);
        add("presentFilesBox", {s(agentId), o(note), "[" + files.join(",") + "]"});
    }
    void handleHealthProblems(int count, const std::optional<QString>& title, const std::optional<QString>& agentId) override {
        add("handleHealthProblems", {QString::number(count), o(title), o(agentId)});
    }
    void handleCliAsk(const QString& agentId, const QString& sessionId, const QString& askId,
                      const QList<AskQuestion>& questions) override {
        QStringList qs;
        // A question with two choices reads "q(Go on?, [Yes,No], multi=false)". The questions are
        // then joined by commas without spaces, while add() puts a comma and a space between
        // arguments.
        for (const AskQuestion& q : questions) qs << QStringLiteral("q(%1, %2, multi=%3)").arg(s(q.question), l(q.options), b(q.multi));
        add("handleCliAsk", {s(agentId), s(sessionId), s(askId), "[" + qs.join(",") + "]"});
    }
    void handleQuarantine(const QJsonObject& item) override {
        // QJsonObject keeps its keys sorted, so the text does not depend on the order in which the
        // frame listed them: {"b":1,"a":2} is recorded as {"a":2,"b":1}.
        add("handleQuarantine", {QString::fromUtf8(QJsonDocument(item).toJson(QJsonDocument::Compact))});
    }
    void handleSecretRequest(const QString& agentId, const QStringList& keyNames) override {
        add("handleSecretRequest", {s(agentId), l(keyNames)});
    }
    void handleEnvGrant(const QString& id, const QString& agentId, const QString& scope, const QStringList& vars,
                        const std::optional<QString>& reason, const QStringList& missing) override {
        add("handleEnvGrant", {s(id), s(agentId), s(scope), l(vars), o(reason), l(missing)});
    }
    void handlePathGrant(const QString& id, const QString& agentId, const QString& path, const QString& mode,
                         const std::optional<QString>& reason, const std::optional<QString>& sessionId) override {
        add("handlePathGrant", {s(id), s(agentId), s(path), s(mode), o(reason), o(sessionId)});
    }
    void handleCreditsDepleted(const QString& agentId, const QString& agentName, const std::optional<Avatar>& avatar,
                               const std::optional<QString>& computerId, const std::optional<QString>& workspaceLabel,
                               const QString& message, const std::optional<QString>& ts) override {
        // The avatar has no helper of its own, so its absent form is spelled out here and must
        // stay the same word that o() uses.
        QString face = QStringLiteral("nil");
        if (avatar) {
            QStringList colors;
            for (auto it = avatar->colors.begin(); it != avatar->colors.end(); ++it) colors << it.key() + "=" + it.value();
            // Two rows "gg" with g as green read "avatar([gg,gg], {g=#00FF00})". The result is
            // passed to add() as it is, already formatted.
            face = "avatar(" + l(avatar->rows) + ", {" + colors.join(",") + "})";
        }
        add("handleCreditsDepleted", {s(agentId), s(agentName), face, o(computerId), o(workspaceLabel), s(message), o(ts)});
    }
    void handleCapabilityRequest(const QString& id, const QString& agentId, const QStringList& enable,
                                 const std::optional<QString>& reason) override {
        add("handleCapabilityRequest", {s(id), s(agentId), l(enable), o(reason)});
    }
    void handlePairing(const QString& id, const QString& name, const QString& ip, const QString& sas) override {
        add("handlePairing", {s(id), s(name), s(ip), s(sas)});
    }
    void endMeeting(const QString& agentId) override { add("endMeeting", {s(agentId)}); }
    void meetingLine(const QString& agentId, const std::optional<QString>& meetingId, const std::optional<QString>& ts,
                     const QString& text, bool final) override {
        add("meetingLine", {s(agentId), o(meetingId), o(ts), s(text), b(final)});
    }
    void meetingPing(const QString& agentId) override { add("meetingPing", {s(agentId)}); }
    void meetingState(const QString& agentId, const std::optional<QString>& meetingId, bool live, bool paused) override {
        add("meetingState", {s(agentId), o(meetingId), b(live), b(paused)});
    }
    void presentMeetingMention(const QString& agentId, const QString& matched, const QString& text) override {
        add("presentMeetingMention", {s(agentId), s(matched), s(text)});
    }
    void notifyAccountSwitch(const QString& agentId, const QString& label, bool fallback) override {
        add("notifyAccountSwitch", {s(agentId), s(label), b(fallback)});
    }
    void handleAttention(const QString& agentId, const std::optional<QString>& sessionId,
                         const std::optional<QString>& reason, const std::optional<QString>& channel,
                         const std::optional<QString>& threadId, const std::optional<QString>& url,
                         const std::optional<QString>& kind) override {
        // Absent values keep their place, which shows a test exactly which argument was filled.
        // With only the kind set to "ask", the line reads "handleAttention(a1, nil, nil, nil, nil,
        // nil, ask)".
        add("handleAttention", {s(agentId), o(sessionId), o(reason), o(channel), o(threadId), o(url), o(kind)});
    }

private:
    static QString s(const QString& v) { return v.isEmpty() ? QStringLiteral("''") : v; }
    // A present but empty string goes through s() and reads "''", so a test can tell a field sent
    // empty from one not sent.
    static QString o(const std::optional<QString>& v) { return v ? s(*v) : QStringLiteral("nil"); }
    static QString b(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
    // Elements are joined as they are, without s(), so an empty element leaves just its comma: "a"
    // and "" give "[a,]".
    static QString l(const QStringList& v) { return "[" + v.join(",") + "]"; }
    void add(const char* name, const QStringList& args) {
        // Name and arguments are filled in one arg() call, so percent signs in event text stay
        // literal. Changing the separators or brackets here changes every recorded line, and with
        // it each expected string that tests compare.
        calls.push_back(QStringLiteral("%1(%2)").arg(QLatin1String(name), args.join(", ")).toStdString());
    }
};
