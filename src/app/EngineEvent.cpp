/*
 * Turns one JSON frame into calls on an EngineEventReceiver. dispatch parses the bytes, looks up
 * the frame's "type" in a table and hands the top-level object to the reader found there, which
 * pulls typed values out through Fields and calls the receiver. A frame that doesn't parse, has no
 * type or has an unlisted one leads to no call. decode takes the same path with a CallRecorder as
 * the receiver, and replay later makes the recorded calls on a real one, so reading and handling
 * can happen at different times. Dependency replies skip the type lookup but share the health
 * problem reader.
 */
#include "app/EngineEvent.h"
#include "app/EngineEventReceiver.h"
#include "common/AgentStatus.h"
#include "common/AvatarBounds.h"
#include "common/StrictJson.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <limits>

namespace EngineEvent {
namespace {

using Receiver = EngineEventReceiver;
using OptString = std::optional<QString>;

// The typing rule, in one place: a member of any other JSON type than the one asked for is
// missing. Nothing is converted (a number is never a string, 1 is never true).
class Fields {
public:
    explicit Fields(const QJsonObject& object) : object_(object) {}

    OptString string(const char* key) const { return StrictJson::asString(value(key)); }
    // Folds "" into missing, so callers have one condition to test. A string of blanks still
    // counts as present.
    OptString nonEmptyString(const char* key) const {
        OptString s = string(key);
        if (s && s->isEmpty()) return std::nullopt;
        return s;
    }
    // An engine id: an empty one names no item.
    OptString id(const char* key) const { return nonEmptyString(key); }
    std::optional<bool> boolean(const char* key) const { return StrictJson::asBool(value(key)); }
    // An integral JSON number; one beyond the range of int cannot be held and counts as missing.
    std::optional<int> integer(const char* key) const {
        const QJsonValue v = value(key);
        if (!v.isDouble()) return std::nullopt;
        // JSON has a single number type, so whole numbers arrive as doubles too: 3 and 3.0 both
        // give 3, while 3.5 fails the trunc test below.
        const double d = v.toDouble();
        if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
        // Must come before the cast, because converting an out-of-range double to int is undefined
        // behaviour. 2147483648 is one past the largest 32-bit int and so comes back as missing.
        if (d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max()) return std::nullopt;
        return static_cast<int>(d);
    }
    std::optional<QJsonObject> object(const char* key) const { return StrictJson::asObject(value(key)); }
    // An array all of whose elements are strings (or objects); one stray element spoils the whole list.
    std::optional<QStringList> stringList(const char* key) const { return StrictJson::asStringList(value(key)); }
    std::optional<QList<QJsonObject>> objectList(const char* key) const {
        return StrictJson::list<QJsonObject>(value(key), &StrictJson::asObject);
    }
    // False for an absent key and for a non-string value as well as for a different string; the
    // match is case-sensitive.
    bool isString(const char* key, QLatin1String expected) const {
        const QJsonValue v = value(key);
        return v.isString() && v.toString() == expected;
    }

private:
    // QJsonObject gives an Undefined value for an absent key, which fails the same type tests as a
    // value of the wrong type. That is why the getters need no separate check for presence.
    QJsonValue value(const char* key) const { return object_.value(QLatin1String(key)); }
    // A reference, not a copy: the object must outlive this Fields. Readers therefore keep the
    // nested object in a local variable for as long as they read from it.
    const QJsonObject& object_;
};

// Lists a frame turns into records or views hold at most this many; the rest is dropped.
constexpr qsizetype kMaxListItems = 1000;
// Limits the questions in one ask, while kMaxOptions applies to each question separately, so one
// ask can carry up to 100 * 100 options.
constexpr qsizetype kMaxQuestions = 100;
constexpr qsizetype kMaxOptions = 100;

// Keeps the first kMaxListItems entries in their order; a shorter list comes back unchanged.
QStringList capped(QStringList list) {
    if (list.size() > kMaxListItems) list.resize(kMaxListItems);
    return list;
}

// "dir/file.txt" -> "file.txt", "dir/" -> "dir", "/" -> "/".
QString lastPathComponent(const QString& path) {
    // "a/b//" is chopped to "a/b", its last slash is at 1, and the text from 2 on is "b". The size
    // test in the loop stops "/" from being chopped down to nothing.
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/')) trimmed.chop(1);
    // Without this case the slash at 0 would make the result the empty text after it.
    if (trimmed == QLatin1String("/")) return trimmed;
    // With no slash lastIndexOf gives -1, so the text from 0 on, the whole name, is returned.
    return trimmed.mid(trimmed.lastIndexOf('/') + 1);
}

// Strips spaces and tabs only; QString::trimmed would take line breaks as well.
QString trimBlanksAndTabs(const QString& text) {
    qsizetype start = 0, end = text.size();
    auto blank = [&](qsizetype i) { return text.at(i) == ' ' || text.at(i) == '\t'; };
    while (start < end && blank(start)) ++start;
    while (end > start && blank(end - 1)) --end;
    // For " Ann" plus a tab, start is 1 and end is 4, giving the 3 characters "Ann". In an
    // all-blank text start has run up to end, so the length is 0.
    return text.mid(start, end - start);
}

// Reports how many problems there are but details of the first one only. Both the pushed frame and
// the dependency reply end up here.
void healthProblems(const QList<QJsonObject>& problems, Receiver& r) {
    if (problems.isEmpty()) {
        // An empty list is still reported, as a count of 0, so the receiver hears that no problem
        // is left.
        r.handleHealthProblems(0, std::nullopt, std::nullopt);
        return;
    }
    const Fields first(problems.first());
    r.handleHealthProblems(int(problems.size()), first.string("title"), first.id("agentId"));
}

// All or nothing: a missing part, a colour that isn't a string or a failed bounds check gives no
// avatar rather than a partial one.
std::optional<Receiver::Avatar> avatar(const Fields& frame) {
    const auto object = frame.object("avatar");
    if (!object) return std::nullopt;
    const Fields f(*object);
    const auto rows = f.stringList("rows");
    const auto colors = f.object("colors");
    if (!rows || !colors) return std::nullopt;
    Receiver::Avatar result;
    result.rows = *rows;
    for (auto it = colors->constBegin(); it != colors->constEnd(); ++it) {
        if (!it.value().isString()) return std::nullopt;
        result.colors.insert(it.key(), it.value().toString());
    }
    // Checked last because the bounds test takes the rows and the colours together.
    if (!AvatarBounds::within(result.rows, result.colors)) return std::nullopt;
    return result;
}

// The caller passes the question text in because it has already checked that it isn't empty.
Receiver::AskQuestion askQuestion(const Fields& f, const QString& question) {
    Receiver::AskQuestion q;
    q.question = question;
    q.multi = f.boolean("multi").value_or(false);
    for (const QJsonObject& element : f.objectList("options").value_or(QList<QJsonObject>())) {
        const Fields option(element);
        const auto label = option.nonEmptyString("label");
        // A skipped option doesn't count towards kMaxOptions, since the limit is tested on the
        // options kept.
        if (!label) continue;
        const auto description = option.nonEmptyString("description");
        q.options.append(description ? *label + QStringLiteral(" \u2014 ") + *description : *label);
        // The list grows by one at a time, so testing for equality right after the append stops it
        // at exactly kMaxOptions.
        if (q.options.size() == kMaxOptions) break;
    }
    return q;
}

Receiver::FileItem fileItem(const Fields& f, const QString& path) {
    Receiver::FileItem item;
    // The id is made here and not read from the frame, so the same path listed twice gives two
    // items with different ids. A recorded call keeps the id it was given when decoded.
    item.id = QUuid::createUuid();
    item.relPath = path;
    // Only a missing name falls back to the path; a name sent as "" is kept.
    item.name = f.string("name").value_or(lastPathComponent(path));
    item.isImage = f.boolean("isImage").value_or(false);
    item.isFolder = f.isString("kind", QLatin1String("folder"));
    return item;
}

// The line's speaker: "▸ " for the agent itself, else "<speaker>: " unless the speaker is
// unknown, blank or the meeting itself.
QString speakerPrefix(const Fields& f) {
    // The role is tested first, so an agent's line gets the marker even if the frame also names a
    // speaker.
    if (f.isString("role", QLatin1String("agent"))) return QStringLiteral("\u25B8 ");
    // "speaker" is used only when speakerName is missing. A blank speakerName still wins, and then
    // leads to no prefix.
    const OptString raw = f.string("speakerName") ? f.string("speakerName") : f.string("speaker");
    if (!raw) return QString();
    const QString speaker = trimBlanksAndTabs(*raw);
    // The comparison ignores case, so " Meeting " gives no prefix, but a name that is used keeps
    // its own capitals.
    if (speaker.isEmpty() || speaker.toLower() == QLatin1String("meeting")) return QString();
    return speaker + QStringLiteral(": ");
}

// One reader per kind. Each gets the frame's top level and finds its own container.

void agentStatus(const Fields& f, Receiver& r) {
    const auto agentId = f.id("agentId");
    const auto status = f.string("status");
    if (!agentId || !status) return;
    r.applyStatus(*agentId, *status);
    // Comes after applyStatus, so the receiver has the new status by the time it hears that the
    // turn is over. A busy status leads to the first call only.
    if (!agentIsBusy(*status)) r.turnSettled(*agentId);
}

void chatDone(const Fields& f, Receiver& r) {
    if (const auto agentId = f.id("agentId")) r.turnSettled(*agentId);
}

void timeline(const Fields& frame, Receiver& r) {
    const auto event = frame.object("event");
    if (!event) return;
    const Fields f(*event);
    const auto agentId = f.id("agentId");
    const auto type = f.string("type");
    if (!agentId || !type) return;
    const auto meta = f.object("meta");
    // A frame without meta and a meta without a sessionId look the same to the receiver.
    const OptString sessionId = meta ? Fields(*meta).string("sessionId") : std::nullopt;
    r.handleTimelineEvent(*agentId, *type, f.string("ts"), f.string("detail"), sessionId);
}

void agentHost(const Fields& f, Receiver& r) {
    const auto agentId = f.id("agentId");
    const auto offline = f.boolean("hostOffline");
    // Unlike most flags here, hostOffline has no default: without a real boolean the frame is
    // dropped instead of reporting a state nobody sent.
    if (!agentId || !offline) return;
    r.applyHostOffline(*agentId, *offline);
}

void offlineLlm(const Fields& f, Receiver& r) {
    // Needs no field at all: a frame with only its type reports available as true, no reason and
    // an empty agent list.
    r.applyOfflineLlm(f.boolean("available").value_or(true), f.string("reason"), f.string("resumeWhen"),
                      f.stringList("agentIds").value_or(QStringList()));
}

void todosUpdated(const Fields& f, Receiver& r) {
    const auto agentId = f.id("agentId");
    if (!agentId) return;
    // A count that is missing, fractional or beyond int is passed as 0, and the other count is
    // still delivered.
    r.handleTodos(*agentId, f.integer("done").value_or(0), f.integer("total").value_or(0));
}

void cliActivity(const Fields& f, Receiver& r) {
    const auto agentId = f.id("agentId");
    const auto phase = f.string("phase");
    const auto toolId = f.id("id");
    if (!agentId || !phase || !toolId) return;
    // Only the presence of a non-empty subagentType is passed on, as a flag; its text is not.
    r.handleActivity(*agentId, *phase, *toolId, f.nonEmptyString("subagentType").has_value(), f.string("name"),
                     f.string("title"), f.string("sessionId"));
}

void cliAsk(const Fields& f, Receiver& r) {
    const auto agentId = f.id("agentId");
    const auto askId = f.id("id");
    if (!agentId || !askId) return;
    QList<Receiver::AskQuestion> questions;
    for (const QJsonObject& element : f.objectList("questions").value_or(QList<QJsonObject>())) {
        const Fields question(element);
        if (const auto text = question.nonEmptyString("question")) questions.append(askQuestion(question, *text));
        // Entries without question text are skipped and don't count, as the limit is on the
        // questions kept.
        if (questions.size() == kMaxQuestions) break;
    }
    // Called even when no usable question was found. A missing sessionId becomes an empty string
    // here, where other readers pass it on as missing.
    r.handleCliAsk(*agentId, f.string("sessionId").value_or(QString()), *askId, questions);
}

void quarantine(const Fields& f, Receiver& r) {
    // The item is handed over whole as JSON, with none of its fields checked here.
    if (const auto item = f.object("item")) r.handleQuarantine(*item);
    // Outside the condition: a frame without a usable item still causes a refresh.
    r.requestRefresh();
}

void secretRequest(const Fields& frame, Receiver& r) {
    const auto request = frame.object("request");
    if (!request) return;
    const Fields f(*request);
    const auto agentId = f.id("agentId");
    if (!agentId) return;
    QStringList keyNames;
    // Once kMaxListItems names are held the loop runs on without adding more. Entries without a
    // name are skipped, and the request goes out even if no names remain.
    for (const QJsonObject& key : f.objectList("keys").value_or(QList<QJsonObject>()))
        if (const auto name = Fields(key).string("name"); name && keyNames.size() < kMaxListItems) keyNames.append(*name);
    r.handleSecretRequest(*agentId, keyNames);
}

void envRequest(const Fields& frame, Receiver& r) {
    const auto request = frame.object("request");
    if (!request) return;
    const Fields f(*request);
    const auto agentId = f.id("agentId");
    const auto id = f.id("id");
    const auto scope = f.string("scope");
    if (!agentId || !id || !scope) return;
    // The request id comes before the agent id. Both are QString, so swapping them would still
    // compile. A list with one stray element, such as ["A", 1], arrives empty, yet the request is
    // passed on.
    r.handleEnvGrant(*id, *agentId, *scope, capped(f.stringList("vars").value_or(QStringList())), f.string("reason"),
                     capped(f.stringList("missing").value_or(QStringList())));
}

void pathRequest(const Fields& frame, Receiver& r) {
    const auto request = frame.object("request");
    if (!request) return;
    const Fields f(*request);
    const auto agentId = f.id("agentId");
    const auto id = f.id("id");
    const auto path = f.string("path");
    if (!agentId || !id || !path) return;
    // "read" stands in only for a missing mode; any string that was sent goes through unchanged.
    // As with env requests, the request id comes first.
    r.handlePathGrant(*id, *agentId, *path, f.string("mode").value_or(QStringLiteral("read")), f.string("reason"),
                      f.string("sessionId"));
}

void creditsDepleted(const Fields& f, Receiver& r) {
    const auto agentId = f.id("agentId");
    const auto agentName = f.string("agentName");
    const auto message = f.string("message");
    if (!agentId || !agentName || !message) return;
    // An avatar that is absent or rejected doesn't hold the notice back; it goes out without one.
    r.handleCreditsDepleted(*agentId, *agentName, avatar(f), f.string("computerId"), f.string("workspaceLabel"),
                            *message, f.string("ts"));
}

void capabilityRequest(const Fields& frame, Receiver& r) {
    const auto request = frame.object("request");
    if (!request) return;
    const Fields f(*request);
    const auto agentId = f.id("agentId");
    const auto id = f.id("id");
    const QStringList enable = capped(f.stringList("enable").value_or(QStringList()));
    // An empty list drops the request, unlike an env request. A list spoiled by a non-string
    // element has become empty above and is dropped too.
    if (!agentId || !id || enable.isEmpty()) return;
    r.handleCapabilityRequest(*id, *agentId, enable, f.string("reason"));
}

void filesShow(const Fields& frame, Receiver& r) {
    const auto payload = frame.object("payload");
    if (!payload) return;
    const Fields f(*payload);
    const auto agentId = f.id("agentId");
    if (!agentId) return;
    QList<Receiver::FileItem> items;
    for (const QJsonObject& element : f.objectList("items").value_or(QList<QJsonObject>())) {
        const Fields file(element);
        if (const auto path = file.nonEmptyString("path")) items.append(fileItem(file, *path));
        if (items.size() == kMaxListItems) break;
    }
    // Called even with no items left, so a note can arrive on its own.
    r.presentFilesBox(*agentId, f.string("note"), items);
}

void chatTranscript(const Fields& f, Receiver& r) {
    const auto agentId = f.id("agentId");
    if (!agentId) return;
    // The order of the branches decides: a "meta" frame with endedAt ends the meeting even if it
    // also carries text. Only the presence of the endedAt string matters, and a "meta" frame
    // without it is treated like any other.
    if (f.isString("kind", QLatin1String("meta")) && f.string("endedAt")) {
        r.endMeeting(*agentId);
    } else if (const auto text = f.nonEmptyString("text")) {
        // Speaker "Ann" and text "Hi" give "Ann: Hi". The line counts as final unless the frame
        // says false.
        r.meetingLine(*agentId, f.string("meetingId"), f.string("ts"), speakerPrefix(f) + *text,
                      f.boolean("final").value_or(true));
    } else {
        // Reached when there is no text or it is empty: the receiver gets a ping instead of a
        // blank line.
        r.meetingPing(*agentId);
    }
}

void meetingState(const Fields& f, Receiver& r) {
    const auto agentId = f.id("agentId");
    if (!agentId) return;
    // A frame that leaves out both flags means live and not paused.
    r.meetingState(*agentId, f.string("meetingId"), f.boolean("live").value_or(true),
                   f.boolean("paused").value_or(false));
}

void meetingMention(const Fields& f, Receiver& r) {
    const auto agentId = f.id("agentId");
    const auto text = f.string("text");
    if (!agentId || !text) return;
    // "trigger" is only a fallback for a missing "matched"; with neither, an empty string is
    // passed.
    const OptString matched = f.string("matched") ? f.string("matched") : f.string("trigger");
    r.presentMeetingMention(*agentId, matched.value_or(QString()), *text);
}

void cliAccount(const Fields& f, Receiver& r) {
    const auto agentId = f.id("agentId");
    const auto label = f.string("label");
    if (!agentId || !label) return;
    r.notifyAccountSwitch(*agentId, *label, f.isString("kind", QLatin1String("fallback")));
}

void healthProblemsFrame(const Fields& f, Receiver& r) {
    // A missing or malformed list is read as empty and so reports 0 problems;
    // dispatchDependencyReply makes no call in that case.
    healthProblems(f.objectList("problems").value_or(QList<QJsonObject>()), r);
}

void attention(const Fields& f, Receiver& r) {
    // Requested before any check, so a cleared notice or one without an agent id still refreshes.
    r.requestRefresh();
    const auto agentId = f.id("agentId");
    if (!agentId || f.boolean("cleared").value_or(false)) return;
    r.handleAttention(*agentId, f.string("sessionId"), f.string("reason"), f.string("channel"), f.string("threadId"),
                      f.string("url"), f.string("kind"));
}

void pairing(const Fields& frame, Receiver& r) {
    if (const auto request = frame.object("request")) {
        const Fields f(*request);
        const auto id = f.id("id");
        const auto sas = f.string("sas");
        if (id && sas)
            r.handlePairing(*id, f.string("name").value_or(QStringLiteral("device")),
                            f.string("ip").value_or(QString()), *sas);
    }
    r.requestRefresh();
}

// For kinds whose content isn't read: their arrival alone asks for a refresh.
void refreshOnly(const Fields&, Receiver& r) { r.requestRefresh(); }

using Reader = void (*)(const Fields&, Receiver&);

// A new kind needs its reader entered here, under the exact, case-sensitive text of "type". The
// table is built on the first call, which C++ does once even if threads race for it, and is only
// read afterwards.
const QHash<QString, Reader>& readers() {
    static const QHash<QString, Reader> table{
        {QStringLiteral("agent.status"), agentStatus},
        {QStringLiteral("chat.done"), chatDone},
        {QStringLiteral("timeline"), timeline},
        {QStringLiteral("agent.host"), agentHost},
        {QStringLiteral("offline-llm.state"), offlineLlm},
        {QStringLiteral("todos.updated"), todosUpdated},
        {QStringLiteral("cli.activity"), cliActivity},
        {QStringLiteral("cli.ask"), cliAsk},
        {QStringLiteral("quarantine"), quarantine},
        {QStringLiteral("secret.request"), secretRequest},
        {QStringLiteral("env.request"), envRequest},
        {QStringLiteral("path.request"), pathRequest},
        {QStringLiteral("credits.depleted"), creditsDepleted},
        {QStringLiteral("capability.request"), capabilityRequest},
        {QStringLiteral("files.show"), filesShow},
        {QStringLiteral("chat.transcript"), chatTranscript},
        {QStringLiteral("meeting.state"), meetingState},
        {QStringLiteral("meeting.mention"), meetingMention},
        {QStringLiteral("cli.account"), cliAccount},
        {QStringLiteral("health.problems"), healthProblemsFrame},
        {QStringLiteral("attention"), attention},
        {QStringLiteral("pairing"), pairing},
        {QStringLiteral("agent.avatar"), refreshOnly},
        {QStringLiteral("agent.onboarded"), refreshOnly},
    };
    return table;
}

// Takes each call a frame makes with its values, to be made later on another thread.
class CallRecorder final : public Receiver {
public:
    // Kept in the order the reader made them, which replay relies on: a status must come before
    // the turnSettled that follows it.
    Calls calls;

    // The overrides only pass their arguments on. These must stay in the order of the method's
    // parameters, since the replayed call matches them by position.
    void applyStatus(const QString& a, const QString& s) override { add(&Receiver::applyStatus, a, s); }
    void applyHostOffline(const QString& a, bool o) override { add(&Receiver::applyHostOffline, a, o); }
    void applyOfflineLlm(bool available, const OptString& reason, const OptString& resumeWhen,
                         const QStringList& agentIds) override {
        add(&Receiver::applyOfflineLlm, available, reason, resumeWhen, agentIds);
    }
    void requestRefresh() override { add(&Receiver::requestRefresh); }
    void turnSettled(const QString& a) override { add(&Receiver::turnSettled, a); }
    void handleTimelineEvent(const QString& a, const QString& type, const OptString& ts, const OptString& detail,
                             const OptString& sessionId) override {
        add(&Receiver::handleTimelineEvent, a, type, ts, detail, sessionId);
    }
    void handleTodos(const QString& a, int done, int total) override { add(&Receiver::handleTodos, a, done, total); }
    void handleActivity(const QString& a, const QString& phase, const QString& toolId, bool isSubagent,
                        const OptString& name, const OptString& title, const OptString& sessionId) override {
        add(&Receiver::handleActivity, a, phase, toolId, isSubagent, name, title, sessionId);
    }
    void presentFilesBox(const QString& a, const OptString& note, const QList<FileItem>& items) override {
        add(&Receiver::presentFilesBox, a, note, items);
    }
    void handleHealthProblems(int count, const OptString& title, const OptString& agentId) override {
        add(&Receiver::handleHealthProblems, count, title, agentId);
    }
    void handleCliAsk(const QString& a, const QString& sessionId, const QString& askId,
                      const QList<AskQuestion>& questions) override {
        add(&Receiver::handleCliAsk, a, sessionId, askId, questions);
    }
    void handleQuarantine(const QJsonObject& item) override { add(&Receiver::handleQuarantine, item); }
    void handleSecretRequest(const QString& a, const QStringList& keyNames) override {
        add(&Receiver::handleSecretRequest, a, keyNames);
    }
    void handleEnvGrant(const QString& id, const QString& a, const QString& scope, const QStringList& vars,
                        const OptString& reason, const QStringList& missing) override {
        add(&Receiver::handleEnvGrant, id, a, scope, vars, reason, missing);
    }
    void handlePathGrant(const QString& id, const QString& a, const QString& path, const QString& mode,
                         const OptString& reason, const OptString& sessionId) override {
        add(&Receiver::handlePathGrant, id, a, path, mode, reason, sessionId);
    }
    void handleCreditsDepleted(const QString& a, const QString& agentName, const std::optional<Avatar>& avatar,
                               const OptString& computerId, const OptString& workspaceLabel, const QString& message,
                               const OptString& ts) override {
        add(&Receiver::handleCreditsDepleted, a, agentName, avatar, computerId, workspaceLabel, message, ts);
    }
    void handleCapabilityRequest(const QString& id, const QString& a, const QStringList& enable,
                                 const OptString& reason) override {
        add(&Receiver::handleCapabilityRequest, id, a, enable, reason);
    }
    void handlePairing(const QString& id, const QString& name, const QString& ip, const QString& sas) override {
        add(&Receiver::handlePairing, id, name, ip, sas);
    }
    void endMeeting(const QString& a) override { add(&Receiver::endMeeting, a); }
    void meetingLine(const QString& a, const OptString& meetingId, const OptString& ts, const QString& text,
                     bool final) override {
        add(&Receiver::meetingLine, a, meetingId, ts, text, final);
    }
    void meetingPing(const QString& a) override { add(&Receiver::meetingPing, a); }
    void meetingState(const QString& a, const OptString& meetingId, bool live, bool paused) override {
        add(&Receiver::meetingState, a, meetingId, live, paused);
    }
    void presentMeetingMention(const QString& a, const QString& matched, const QString& text) override {
        add(&Receiver::presentMeetingMention, a, matched, text);
    }
    void notifyAccountSwitch(const QString& a, const QString& label, bool fallback) override {
        add(&Receiver::notifyAccountSwitch, a, label, fallback);
    }
    void handleAttention(const QString& a, const OptString& sessionId, const OptString& reason,
                         const OptString& channel, const OptString& threadId, const OptString& url,
                         const OptString& kind) override {
        add(&Receiver::handleAttention, a, sessionId, reason, channel, threadId, url, kind);
    }

private:
    // The values are copied into the call: it outlives the frame it was read from.
    template <typename... Params, typename... Args>
    void add(void (Receiver::*method)(Params...), const Args&... args) {
        // Calling through the member pointer is still virtual, so although it names the base
        // class, replay reaches the override of whichever receiver it is given. Params and Args
        // are deduced separately because a parameter may be a const reference while the argument
        // is deduced as a plain type.
        calls.append([method, ... values = args](Receiver& r) { (r.*method)(values...); });
    }
};

std::optional<QJsonObject> parseObject(const QByteArray& utf8) {
    const QJsonDocument document = QJsonDocument::fromJson(utf8);
    // Malformed text gives a null document, so it fails here together with valid JSON whose top
    // level is an array.
    if (!document.isObject()) return std::nullopt;
    return document.object();
}

} // namespace

void dispatch(const QByteArray& utf8, EngineEventReceiver& receiver) {
    // Must stay alive until the reader returns, because fields refers to the object inside it.
    const auto frame = parseObject(utf8);
    if (!frame) return;
    const Fields fields(*frame);
    const auto type = fields.string("type");
    if (!type) return;
    const auto reader = readers().constFind(*type);
    if (reader != readers().constEnd()) (*reader)(fields, receiver);
}

// Goes through UTF-8 so that text and binary frames share one parser.
void dispatch(const QString& text, EngineEventReceiver& receiver) { dispatch(text.toUtf8(), receiver); }

// Touches no real receiver; an ignored frame gives an empty list.
Calls decode(const QByteArray& utf8) {
    CallRecorder recorder;
    dispatch(utf8, recorder);
    return recorder.calls;
}

Calls decodeDependencyReply(const QByteArray& body) {
    CallRecorder recorder;
    dispatchDependencyReply(body, recorder);
    return recorder.calls;
}

// Runs the calls on the current thread in recorded order and leaves the list as it was.
void replay(const Calls& calls, EngineEventReceiver& receiver) {
    for (const auto& call : calls) call(receiver);
}

void dispatchDependencyReply(const QByteArray& body, EngineEventReceiver& receiver) {
    const auto reply = parseObject(body);
    if (!reply) return;
    // An empty list reports 0 problems, but a reply without a usable list makes no call, so a bad
    // reply isn't taken to mean that no problems are left.
    if (const auto problems = Fields(*reply).objectList("problems")) healthProblems(*problems, receiver);
}

} // namespace EngineEvent
