/*
 * Feeds engine frames, given as text, to EngineEvent and checks which receiver calls come out,
 * with which arguments and in which order. RecordingReceiver keeps the calls it gets as strings in
 * calls, so an expected outcome can be written as a plain list of text. A table drives one
 * parameterized test for single frames sent through dispatch. The other tests cover what such
 * strings do not show or what would be unwieldy to write out: the ids of file items, replies that
 * arrive through dispatchDependencyReply, and the size limits on lists and avatars. Tests share no
 * receiver, because recorded calls add up within one.
 */
#include "app/EngineEvent.h"
#include "RecordingReceiver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// One row of the table: a frame and the exact calls it must cause. Rows are filled by position, so
// reordering these fields breaks the whole table.
struct FrameCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores; GoogleTest rejects anything else when it registers the
    // suite.
    const char* name;
    // Raw text rather than a parsed object, so that truncated JSON, plain words and an empty frame
    // can be rows too. It ends at the first null character.
    const char* frame;
    // The complete list, in order; an empty one says that the frame must cause no call. In the
    // strings, nil stands for an optional argument without a value, while '' is a string that is
    // present but empty: PairingDefaults expects '' for the ip, and MeetingStateDefaults expects
    // nil for the meeting.
    std::vector<std::string> calls;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of FrameCase. Without it a failing row would be shown as a dump of bytes.
std::ostream& operator<<(std::ostream& os, const FrameCase& c) { return os << c.name; }

// Across the rows, a value of the wrong JSON type counts as missing: an optional one falls back to
// its default, a required one stops the call. Lists differ in how they treat a bad entry. One
// stray entry empties a list of strings, so agentIds ["a1",2] gives [], whereas the keys of a
// secret request lose just the entries without a text name, so four keys give [API_KEY,TOKEN].
// Numbers must be whole and in range: done 2.5 and 1e40 both become 0, while total -3 passes. A
// file without a usable name takes the last part of its path, so "src/" is named src.
const FrameCase kFrames[] = {
    // agent.status: the agents model first, then a settled turn unless still busy.
    {"StatusIdleSettlesTheTurn", R"({"type":"agent.status","agentId":"a1","status":"idle"})",
     {"applyStatus(a1, idle)", "turnSettled(a1)"}},
    {"StatusThinkingStaysBusy", R"({"type":"agent.status","agentId":"a1","status":"thinking"})", {"applyStatus(a1, thinking)"}},
    {"StatusRunningStaysBusy", R"({"type":"agent.status","agentId":"a1","status":"running"})", {"applyStatus(a1, running)"}},
    {"StatusReloadingStaysBusy", R"({"type":"agent.status","agentId":"a1","status":"reloading"})", {"applyStatus(a1, reloading)"}},
    {"StatusWithoutStatusCallsNothing", R"({"type":"agent.status","agentId":"a1"})", {}},
    {"StatusOfTheWrongTypeIsMissing", R"({"type":"agent.status","agentId":"a1","status":3})", {}},
    {"ChatDone", R"({"type":"chat.done","agentId":"a1"})", {"turnSettled(a1)"}},
    {"ChatDoneWithANumericAgent", R"({"type":"chat.done","agentId":7})", {}},

    // timeline: fields inside "event"; the event's own "type".
    {"TimelineFull",
     R"({"type":"timeline","event":{"agentId":"a1","type":"task.completed","ts":"2024-05-01T10:00:00Z","detail":"done","meta":{"sessionId":"s1"}}})",
     {"handleTimelineEvent(a1, task.completed, 2024-05-01T10:00:00Z, done, s1)"}},
    {"TimelineMinimal", R"({"type":"timeline","event":{"agentId":"a1","type":"error"}})",
     {"handleTimelineEvent(a1, error, nil, nil, nil)"}},
    {"TimelineMetaNotAnObject", R"({"type":"timeline","event":{"agentId":"a1","type":"error","meta":"s1","detail":5}})",
     {"handleTimelineEvent(a1, error, nil, nil, nil)"}},
    {"TimelineSessionOfTheWrongType", R"({"type":"timeline","event":{"agentId":"a1","type":"x","meta":{"sessionId":9}}})",
     {"handleTimelineEvent(a1, x, nil, nil, nil)"}},
    {"TimelineFieldsAtTheTopAreNotRead", R"({"type":"timeline","agentId":"a1","event":{"type":"x"}})", {}},
    {"TimelineWithoutEvent", R"({"type":"timeline","agentId":"a1"})", {}},
    {"TimelineEventIsAnArray", R"({"type":"timeline","event":[{"agentId":"a1","type":"x"}]})", {}},

    {"HostOffline", R"({"type":"agent.host","agentId":"a1","hostOffline":true})", {"applyHostOffline(a1, true)"}},
    {"HostOfflineAsTextIsMissing", R"({"type":"agent.host","agentId":"a1","hostOffline":"true"})", {}},

    // offline-llm.state: nothing required.
    {"OfflineLlmEmpty", R"({"type":"offline-llm.state"})", {"applyOfflineLlm(true, nil, nil, [])"}},
    {"OfflineLlmFull",
     R"({"type":"offline-llm.state","available":false,"reason":"quota","resumeWhen":"10:00","agentIds":["a1","a2"]})",
     {"applyOfflineLlm(false, quota, 10:00, [a1,a2])"}},
    {"OfflineLlmOneStrayAgentSpoilsTheList", R"({"type":"offline-llm.state","available":0,"agentIds":["a1",2]})",
     {"applyOfflineLlm(true, nil, nil, [])"}},

    {"Todos", R"({"type":"todos.updated","agentId":"a1","done":2,"total":5})", {"handleTodos(a1, 2, 5)"}},
    {"TodosDefaults", R"({"type":"todos.updated","agentId":"a1"})", {"handleTodos(a1, 0, 0)"}},
    {"TodosNonIntegralAndTextCounts", R"({"type":"todos.updated","agentId":"a1","done":2.5,"total":"5"})",
     {"handleTodos(a1, 0, 0)"}},
    {"TodosCountBeyondRange", R"({"type":"todos.updated","agentId":"a1","done":1e40,"total":-3})", {"handleTodos(a1, 0, -3)"}},

    // cli.activity
    {"ActivityOfASubagent",
     R"({"type":"cli.activity","agentId":"a1","phase":"start","id":"t1","subagentType":"Explore","name":"Task","title":"look","sessionId":"s1"})",
     {"handleActivity(a1, start, t1, true, Task, look, s1)"}},
    {"ActivityEmptySubagentTypeIsNoSubagent", R"({"type":"cli.activity","agentId":"a1","phase":"end","id":"t1","subagentType":""})",
     {"handleActivity(a1, end, t1, false, nil, nil, nil)"}},
    {"ActivityNumericSubagentTypeIsNoSubagent", R"({"type":"cli.activity","agentId":"a1","phase":"end","id":"t1","subagentType":1})",
     {"handleActivity(a1, end, t1, false, nil, nil, nil)"}},
    {"ActivityWithoutToolId", R"({"type":"cli.activity","agentId":"a1","phase":"start"})", {}},

    // cli.ask: questions and options reshaped, the call made even when nothing survives.
    {"AskOptionsReshaped",
     R"({"type":"cli.ask","agentId":"a1","id":"q1","sessionId":"s1","questions":[{"question":"Proceed?","multi":true,"options":[{"label":"Yes","description":"go ahead"},{"label":""},{"label":"No","description":""}]}]})",
     {"handleCliAsk(a1, s1, q1, [q(Proceed?, [Yes \u2014 go ahead,No], multi=true)])"}},
    {"AskQuestionsWithoutTextDropped",
     R"({"type":"cli.ask","agentId":"a1","id":"q1","questions":[{"question":""},{"options":[]},{"question":"Which?","options":"x","multi":"yes"}]})",
     {"handleCliAsk(a1, '', q1, [q(Which?, [], multi=false)])"}},
    {"AskOptionLabelOfTheWrongTypeDropped",
     R"({"type":"cli.ask","agentId":"a1","id":"q1","questions":[{"question":"Q","options":[{"label":4},{"description":"d"},{"label":"A","description":7}]}]})",
     {"handleCliAsk(a1, '', q1, [q(Q, [A], multi=false)])"}},
    {"AskQuestionsNotAllObjects", R"({"type":"cli.ask","agentId":"a1","id":"q1","questions":[{"question":"Q"},"R"]})",
     {"handleCliAsk(a1, '', q1, [])"}},
    {"AskWithoutId", R"({"type":"cli.ask","agentId":"a1","questions":[{"question":"Q"}]})", {}},

    // quarantine: the item whole, then the refresh in any case.
    {"QuarantineItem", R"({"type":"quarantine","item":{"id":"m1","agentId":"a1","status":"pending","extra":[1]}})",
     {R"(handleQuarantine({"agentId":"a1","extra":[1],"id":"m1","status":"pending"}))", "requestRefresh()"}},
    {"QuarantineWithoutItemStillRefreshes", R"({"type":"quarantine"})", {"requestRefresh()"}},
    {"QuarantineItemNotAnObject", R"({"type":"quarantine","item":"m1"})", {"requestRefresh()"}},

    // secret.request
    {"SecretKeyNames", R"({"type":"secret.request","request":{"agentId":"a1","keys":[{"name":"API_KEY"},{"label":"x"},{"name":3},{"name":"TOKEN"}]}})",
     {"handleSecretRequest(a1, [API_KEY,TOKEN])"}},
    {"SecretWithoutKeys", R"({"type":"secret.request","request":{"agentId":"a1"}})", {"handleSecretRequest(a1, [])"}},
    {"SecretFieldsAtTheTopAreNotRead", R"({"type":"secret.request","agentId":"a1","keys":[]})", {}},

    // env.request
    {"EnvGrant", R"({"type":"env.request","request":{"agentId":"a1","id":"e1","scope":"tool","vars":["A","B"],"missing":["B"],"reason":"build"}})",
     {"handleEnvGrant(e1, a1, tool, [A,B], build, [B])"}},
    {"EnvGrantDefaults", R"({"type":"env.request","request":{"agentId":"a1","id":"e1","scope":"tool","vars":["A",null]}})",
     {"handleEnvGrant(e1, a1, tool, [], nil, [])"}},
    {"EnvGrantWithoutScope", R"({"type":"env.request","request":{"agentId":"a1","id":"e1"}})", {}},

    // path.request
    {"PathGrant", R"({"type":"path.request","request":{"agentId":"a1","id":"p1","path":"/srv","mode":"readwrite","reason":"r","sessionId":"s1"}})",
     {"handlePathGrant(p1, a1, /srv, readwrite, r, s1)"}},
    {"PathGrantModeDefaultsToRead", R"({"type":"path.request","request":{"agentId":"a1","id":"p1","path":"/srv","mode":1}})",
     {"handlePathGrant(p1, a1, /srv, read, nil, nil)"}},
    {"PathGrantWithoutPath", R"({"type":"path.request","request":{"agentId":"a1","id":"p1"}})", {}},

    // credits.depleted: an avatar is decoded whole or not at all.
    {"CreditsWithAvatar",
     R"({"type":"credits.depleted","agentId":"a1","agentName":"Ada","message":"out","computerId":"c1","workspaceLabel":"w","ts":"t","avatar":{"rows":["ab","a."],"colors":{"a":"#FF0000","b":"#0000FF"}}})",
     {"handleCreditsDepleted(a1, Ada, avatar([ab,a.], {a=#FF0000,b=#0000FF}), c1, w, out, t)"}},
    {"CreditsAvatarWithoutColors", R"({"type":"credits.depleted","agentId":"a1","agentName":"Ada","message":"out","avatar":{"rows":["a"]}})",
     {"handleCreditsDepleted(a1, Ada, nil, nil, nil, out, nil)"}},
    {"CreditsAvatarColorNotText", R"({"type":"credits.depleted","agentId":"a1","agentName":"Ada","message":"out","avatar":{"rows":["a"],"colors":{"a":1}}})",
     {"handleCreditsDepleted(a1, Ada, nil, nil, nil, out, nil)"}},
    {"CreditsAvatarNotAnObject", R"({"type":"credits.depleted","agentId":"a1","agentName":"Ada","message":"out","avatar":"face"})",
     {"handleCreditsDepleted(a1, Ada, nil, nil, nil, out, nil)"}},
    {"CreditsWithoutMessage", R"({"type":"credits.depleted","agentId":"a1","agentName":"Ada"})", {}},

    // capability.request: nothing to enable, nothing to ask.
    {"Capability", R"({"type":"capability.request","request":{"agentId":"a1","id":"c1","enable":["shell","net"],"reason":"r"}})",
     {"handleCapabilityRequest(c1, a1, [shell,net], r)"}},
    {"CapabilityEmptyEnable", R"({"type":"capability.request","request":{"agentId":"a1","id":"c1","enable":[]}})", {}},
    {"CapabilityEnableMissing", R"({"type":"capability.request","request":{"agentId":"a1","id":"c1"}})", {}},
    {"CapabilityEnableWithAStray", R"({"type":"capability.request","request":{"agentId":"a1","id":"c1","enable":["shell",true]}})", {}},

    // files.show
    {"FilesReshaped",
     R"({"type":"files.show","payload":{"agentId":"a1","note":"look","items":[{"path":"out/report.pdf"},{"path":""},{"path":"img/a.png","name":"Shot","isImage":true},{"path":"src/","kind":"folder","name":4},{"name":"no path"}]}})",
     {"presentFilesBox(a1, look, [file(out/report.pdf, report.pdf, image=false, folder=false),file(img/a.png, Shot, image=true, folder=false),file(src/, src, image=false, folder=true)])"}},
    {"FilesNoneSurvive", R"({"type":"files.show","payload":{"agentId":"a1","items":[{"path":""}]}})", {"presentFilesBox(a1, nil, [])"}},
    {"FilesWithoutPayload", R"({"type":"files.show","agentId":"a1","items":[{"path":"x"}]})", {}},

    // chat.transcript: exactly one of end, line or ping.
    {"TranscriptAgentLine", R"({"type":"chat.transcript","agentId":"a1","role":"agent","speaker":"Ann","text":"hi","meetingId":"m1","ts":"t"})",
     {"meetingLine(a1, m1, t, \u25B8 hi, true)"}},
    {"TranscriptSpeakerNameTrimmed", R"({"type":"chat.transcript","agentId":"a1","role":"user","speakerName":" \tAnn  ","text":"hi","final":false})",
     {"meetingLine(a1, nil, nil, Ann: hi, false)"}},
    {"TranscriptEmptySpeakerNameWins", R"({"type":"chat.transcript","agentId":"a1","speakerName":"","speaker":"Ann","text":"hi"})",
     {"meetingLine(a1, nil, nil, hi, true)"}},
    {"TranscriptSpeakerWhenNameIsNotText", R"({"type":"chat.transcript","agentId":"a1","speakerName":1,"speaker":"Bo","text":"hi"})",
     {"meetingLine(a1, nil, nil, Bo: hi, true)"}},
    {"TranscriptTheMeetingIsNoSpeaker", R"({"type":"chat.transcript","agentId":"a1","speaker":"MEETING","text":"hi"})",
     {"meetingLine(a1, nil, nil, hi, true)"}},
    {"TranscriptEnd", R"({"type":"chat.transcript","agentId":"a1","kind":"meta","endedAt":"t","text":"bye"})", {"endMeeting(a1)"}},
    {"TranscriptMetaWithoutEndIsAPing", R"({"type":"chat.transcript","agentId":"a1","kind":"meta"})", {"meetingPing(a1)"}},
    {"TranscriptEmptyTextIsAPing", R"({"type":"chat.transcript","agentId":"a1","text":"","endedAt":"t"})", {"meetingPing(a1)"}},
    {"TranscriptWithoutAgent", R"({"type":"chat.transcript","text":"hi"})", {}},

    {"MeetingStateDefaults", R"({"type":"meeting.state","agentId":"a1"})", {"meetingState(a1, nil, true, false)"}},
    {"MeetingStatePausedNotLive", R"({"type":"meeting.state","agentId":"a1","meetingId":"m1","live":false,"paused":true})",
     {"meetingState(a1, m1, false, true)"}},
    {"MentionMatched", R"({"type":"meeting.mention","agentId":"a1","matched":"ada","trigger":"x","text":"hey ada"})",
     {"presentMeetingMention(a1, ada, hey ada)"}},
    {"MentionTriggerWhenMatchedIsNotText", R"({"type":"meeting.mention","agentId":"a1","matched":1,"trigger":"x","text":"t"})",
     {"presentMeetingMention(a1, x, t)"}},
    {"MentionNeither", R"({"type":"meeting.mention","agentId":"a1","text":"t"})", {"presentMeetingMention(a1, '', t)"}},
    {"MentionWithoutText", R"({"type":"meeting.mention","agentId":"a1","matched":"ada"})", {}},

    {"AccountFallback", R"({"type":"cli.account","agentId":"a1","label":"work","kind":"fallback"})", {"notifyAccountSwitch(a1, work, true)"}},
    {"AccountOtherKind", R"({"type":"cli.account","agentId":"a1","label":"work","kind":"switch"})", {"notifyAccountSwitch(a1, work, false)"}},
    {"AccountWithoutLabel", R"({"type":"cli.account","agentId":"a1"})", {}},

    // health.problems: nothing required.
    {"HealthNone", R"({"type":"health.problems"})", {"handleHealthProblems(0, nil, nil)"}},
    {"HealthFirstProblemNamed", R"({"type":"health.problems","problems":[{"title":"Node too old","agentId":"a1"},{"title":"x"}]})",
     {"handleHealthProblems(2, Node too old, a1)"}},
    {"HealthFirstProblemUntitled", R"({"type":"health.problems","problems":[{"title":5},{"title":"x"}]})",
     {"handleHealthProblems(2, nil, nil)"}},
    {"HealthProblemsNotAllObjects", R"({"type":"health.problems","problems":[{"title":"x"},1]})", {"handleHealthProblems(0, nil, nil)"}},

    // attention: the refresh first, for every frame.
    {"Attention", R"({"type":"attention","agentId":"a1","sessionId":"s1","reason":"r","channel":"c","threadId":"th","url":"u","kind":"question"})",
     {"requestRefresh()", "handleAttention(a1, s1, r, c, th, u, question)"}},
    {"AttentionCleared", R"({"type":"attention","agentId":"a1","cleared":true})", {"requestRefresh()"}},
    {"AttentionClearedAsTextIsNotCleared", R"({"type":"attention","agentId":"a1","cleared":"true","kind":3})",
     {"requestRefresh()", "handleAttention(a1, nil, nil, nil, nil, nil, nil)"}},
    {"AttentionWithoutAgent", R"({"type":"attention","reason":"r"})", {"requestRefresh()"}},

    // pairing: the handler, then the refresh in any case.
    {"Pairing", R"({"type":"pairing","request":{"id":"d1","sas":"1234","name":"Phone","ip":"10.0.0.2"}})",
     {"handlePairing(d1, Phone, 10.0.0.2, 1234)", "requestRefresh()"}},
    {"PairingDefaults", R"({"type":"pairing","request":{"id":"d1","sas":"1234","name":null}})",
     {"handlePairing(d1, device, '', 1234)", "requestRefresh()"}},
    {"PairingWithoutSasStillRefreshes", R"({"type":"pairing","request":{"id":"d1"}})", {"requestRefresh()"}},
    {"PairingWithoutRequestStillRefreshes", R"({"type":"pairing","id":"d1","sas":"1"})", {"requestRefresh()"}},

    {"AvatarChangedRefreshes", R"({"type":"agent.avatar","agentId":"a1"})", {"requestRefresh()"}},
    {"OnboardedRefreshes", R"({"type":"agent.onboarded"})", {"requestRefresh()"}},

    // An empty id names no item: no call is made for it.
    {"AnEmptyAgentIdIsNoAgent", R"({"type":"agent.status","agentId":"","status":"idle"})", {}},
    {"AChatDoneOfNoAgent", R"({"type":"chat.done","agentId":""})", {}},
    {"AnEnvGrantOfAnEmptyId", R"({"type":"env.request","request":{"agentId":"a1","id":"","scope":"tool"}})", {}},
    {"APathGrantOfNoAgent", R"({"type":"path.request","request":{"agentId":"","id":"p1","path":"/srv"}})", {}},
    {"ACapabilityRequestOfAnEmptyId", R"({"type":"capability.request","request":{"agentId":"a1","id":"","enable":["shell"]}})", {}},
    {"AQuestionOfAnEmptyId", R"({"type":"cli.ask","agentId":"a1","id":"","questions":[{"question":"Go?"}]})", {}},
    {"FilesOfNoAgent", R"({"type":"files.show","payload":{"agentId":"","items":[{"path":"a.txt"}]}})", {}},
    {"APairingOfAnEmptyIdStillRefreshes", R"({"type":"pairing","request":{"id":"","sas":"1234"}})", {"requestRefresh()"}},

    // Frames that are not frames.
    {"TopLevelArray", R"([{"type":"chat.done","agentId":"a1"}])", {}},
    {"BareString", R"("chat.done")", {}},
    {"BareNumber", "42", {}},
    {"NotJson", "chat.done a1", {}},
    {"TruncatedJson", R"({"type":"chat.done","agentId":"a1")", {}},
    {"Empty", "", {}},
    {"NoType", R"({"agentId":"a1","status":"idle"})", {}},
    {"TypeNotText", R"({"type":["chat.done"],"agentId":"a1"})", {}},
    {"UnknownKind", R"({"type":"chat.started","agentId":"a1"})", {}},
    {"KindsAreCaseSensitive", R"({"type":"Chat.Done","agentId":"a1"})", {}},
    {"KindsMatchExactly", R"({"type":"chat.done ","agentId":"a1"})", {}},
};

// Holds no state of its own; it exists to tie the FrameCase parameter to the test below. The suite
// name here must match the one given to TEST_P and to the instantiation.
class EngineEventFrames : public ::testing::TestWithParam<FrameCase> {};

// Runs once per row. The order is part of what is tested: an attention frame must ask for the
// refresh before its handler is called, a pairing frame after it.
TEST_P(EngineEventFrames, MakeTheirCallsInOrder) {
    RecordingReceiver receiver;
    // For the rows that are not valid frames, dispatch has to return normally without touching the
    // receiver; an exception here would fail the row as well.
    EngineEvent::dispatch(QString::fromUtf8(GetParam().frame), receiver);
    // Compares the whole vectors, so an extra, missing or swapped call fails just like a wrong
    // argument. Object arguments are compared as JSON text, and QJsonObject keeps its keys sorted:
    // the quarantine item is sent with id first but expected with agentId first. The frame is
    // printed on failure because the row's name alone does not show the input.
    EXPECT_EQ(receiver.calls, GetParam().calls) << GetParam().frame;
}

// The lambda replaces the default numeric suffix with the row's name, so a single row can be
// picked with a filter such as EngineEvent/EngineEventFrames.MakeTheirCallsInOrder/ChatDone.
INSTANTIATE_TEST_SUITE_P(EngineEvent, EngineEventFrames, ::testing::ValuesIn(kFrames),
                         [](const auto& info) { return std::string(info.param.name); });

// The recorded call strings show the path, name and flags of a file but not its id, so this test
// reads the items themselves from fileBoxes.
TEST(EngineEvent, EveryFileItemGetsAFreshId) {
    RecordingReceiver receiver;
    // Both items have the same path, and the same frame is sent twice. An id derived from the
    // path, from the position in the list or from the frame's text would therefore repeat.
    const QString frame = R"({"type":"files.show","payload":{"agentId":"a1","items":[{"path":"a"},{"path":"a"}]}})";
    EngineEvent::dispatch(frame, receiver);
    // Goes to the same receiver on purpose: its fileBoxes must then hold the boxes of both frames,
    // so that ids can be compared across frames as well as within one.
    EngineEvent::dispatch(frame, receiver);
    // A set drops duplicates, so its size is the number of distinct ids.
    QSet<QUuid> ids;
    for (const auto& box : receiver.fileBoxes)
        for (const auto& item : box) {
            // Checked separately, because a single null id would still count as one distinct value
            // in the set.
            EXPECT_FALSE(item.id.isNull());
            ids.insert(item.id);
        }
    // Two frames with two items each make 4. One repeated id would give 3, and a box that never
    // arrived would give 2, so the count also proves that the loops above had something to visit.
    EXPECT_EQ(ids.size(), 4);
}

// These bodies carry no "type" and go through their own entry point, which is stricter than the
// health.problems frame. A list such as [{"title":"x"},"y"] makes no call here, while a mixed list
// in a frame still reports 0 problems. A missing list makes no call here either, whereas the bare
// frame reports 0.
TEST(EngineEvent, DependencyReplies) {
    // Each pair is a raw body and the calls expected from it. An empty list and no list are
    // different answers: [] reports zero problems, while {} and null report nothing. Entries count
    // even when they have no title, so the second body gives 2 although its last problem is {}.
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases{
        {R"({"problems":[]})", {"handleHealthProblems(0, nil, nil)"}},
        {R"({"problems":[{"title":"Python missing","agentId":"a2"},{}]})", {"handleHealthProblems(2, Python missing, a2)"}},
        {R"({"problems":[{"agentId":1}]})", {"handleHealthProblems(1, nil, nil)"}},
        {"{}", {}},
        {R"({"problems":null})", {}},
        {R"({"problems":[{"title":"x"},"y"]})", {}},
        {R"({"problems":{"title":"x"}})", {}},
        {R"([{"problems":[]}])", {}},
        {"<html>502</html>", {}},
        {"", {}},
    };
    for (const auto& [body, calls] : cases) {
        // A new receiver for each body, since calls left over from an earlier one would make the
        // comparison below fail.
        RecordingReceiver receiver;
        // Takes the undecoded bytes of a reply, unlike dispatch, which takes a QString.
        EngineEvent::dispatchDependencyReply(QByteArray(body), receiver);
        // All bodies run inside one test, so the printed body is what tells which of them failed.
        EXPECT_EQ(receiver.calls, calls) << body;
    }
}

} // namespace

// Lists a frame turns into records or views stop at sizes no real engine reaches; the rest of the
// list is dropped and the frame still goes through.
TEST(EngineEvent, ListsInAFrameAreCappedAndAvatarsBounded) {
    // The counts in this test lie well above the limits, and the frames are built in code because
    // literals of that size would be unreadable.
    QJsonArray items;
    // The index is part of the path, so the last item kept shows which end of the list was
    // dropped.
    for (int i = 0; i < 5000; ++i) items.append(QJsonObject{{"path", QStringLiteral("out/f%1.txt").arg(i)}});
    RecordingReceiver files;
    EngineEvent::dispatch(QString::fromUtf8(QJsonDocument(QJsonObject{
        {"type", "files.show"}, {"payload", QJsonObject{{"agentId", "a1"}, {"items", items}}}}).toJson()), files);
    // ASSERT rather than EXPECT, because calling first() on an empty list is undefined; the next
    // check protects last() in the same way.
    ASSERT_EQ(files.fileBoxes.size(), 1);
    ASSERT_EQ(files.fileBoxes.first().size(), 1000);
    // Items count from 0, so the 1000th is f999. This shows that the front of the list is kept, in
    // its order.
    EXPECT_EQ(files.fileBoxes.first().last().relPath, "out/f999.txt");

    // Both levels go over their limit in one frame: 300 questions, each with the same 300 options.
    QJsonArray options, questions;
    for (int i = 0; i < 300; ++i) options.append(QJsonObject{{"label", QStringLiteral("o%1").arg(i)}});
    for (int i = 0; i < 300; ++i) questions.append(QJsonObject{{"question", QStringLiteral("q%1").arg(i)}, {"options", options}});
    // Keeps the typed list, so that questions and options can be counted without parsing a call
    // string. The override does not call the base version, so it adds nothing to calls.
    struct Asked : RecordingReceiver {
        QList<AskQuestion> got;
        // Takes a copy, since the list is passed by reference and is read after dispatch has
        // returned.
        void handleCliAsk(const QString&, const QString&, const QString&, const QList<AskQuestion>& qs) override { got = qs; }
    } ask;
    EngineEvent::dispatch(QString::fromUtf8(QJsonDocument(QJsonObject{
        {"type", "cli.ask"}, {"agentId", "a1"}, {"id", "k"}, {"questions", questions}}).toJson()), ask);
    // got stays empty if the handler is never called, so this check covers that case too and
    // guards first() on the next line.
    ASSERT_EQ(ask.got.size(), 100);
    EXPECT_EQ(ask.got.first().options.size(), 100);

    // vars is used below for both "vars" and "missing", so one array tests the two limits.
    QJsonArray keys, vars;
    for (int i = 0; i < 3000; ++i) {
        keys.append(QJsonObject{{"name", QStringLiteral("K%1").arg(i)}});
        vars.append(QStringLiteral("V%1").arg(i));
    }
    struct Grants : RecordingReceiver {
        // Starting at -1 separates a handler that was never called from one that was called with
        // an empty list, which would store 0.
        qsizetype keyNames = -1, varNames = -1, missingNames = -1;
        void handleSecretRequest(const QString&, const QStringList& k) override { keyNames = k.size(); }
        // The two lists are the fourth and the last argument, with the optional reason between
        // them, in the order the EnvGrant row shows.
        void handleEnvGrant(const QString&, const QString&, const QString&, const QStringList& v,
                            const std::optional<QString>&, const QStringList& m) override {
            varNames = v.size();
            missingNames = m.size();
        }
    } grants;
    EngineEvent::dispatch(QString::fromUtf8(QJsonDocument(QJsonObject{
        {"type", "secret.request"}, {"request", QJsonObject{{"agentId", "a1"}, {"keys", keys}}}}).toJson()), grants);
    // Can reuse the receiver of the secret request, because each handler writes its own counters.
    // The scope has to be given: without one no call is made and the counters would stay at -1.
    EngineEvent::dispatch(QString::fromUtf8(QJsonDocument(QJsonObject{
        {"type", "env.request"},
        {"request", QJsonObject{{"agentId", "a1"}, {"id", "e"}, {"scope", "s"}, {"vars", vars}, {"missing", vars}}}}).toJson()), grants);
    // Every entry sent is valid, so the rule that a stray entry empties a string list does not
    // come into play and the sizes show the limit alone.
    EXPECT_EQ(grants.keyNames, 1000);
    EXPECT_EQ(grants.varNames, 1000);
    EXPECT_EQ(grants.missingNames, 1000);

    // An avatar beyond any real one is no avatar; the frame itself still counts.
    auto keepsAvatar = [](const QJsonObject& avatar) {
        // A receiver for each avatar, so that the call count and front() below refer to this frame
        // alone.
        RecordingReceiver r;
        EngineEvent::dispatch(QString::fromUtf8(QJsonDocument(QJsonObject{
            {"type", "credits.depleted"}, {"agentId", "a1"}, {"agentName", "Ada"}, {"message", "out"},
            {"avatar", avatar}}).toJson()), r);
        // Must hold whether the avatar is kept or refused: a refused avatar costs the frame its
        // picture, not its call.
        EXPECT_EQ(r.calls.size(), 1u);
        // A decoded avatar is recorded as avatar(...) and a refused one as nil, and no other
        // argument sent here contains that text. A failed EXPECT does not leave the lambda, so the
        // empty check is still needed before front().
        return !r.calls.empty() && r.calls.front().find("avatar(") != std::string::npos;
    };
    // One row more than the 64 accepted below. Each row is a single character wide, so the number
    // of rows is the only reason to refuse it.
    const QJsonArray bigRows = [] { QJsonArray rows; for (int i = 0; i < 65; ++i) rows.append("x"); return rows; }();
    // Sits exactly on both limits, 64 rows of 64 characters, and so catches a comparison that is
    // off by one in either direction.
    const QJsonArray edgeRows = [] { QJsonArray rows; for (int i = 0; i < 64; ++i) rows.append(QString(64, 'x')); return rows; }();
    QJsonObject manyColours;
    // Consecutive code points starting at 0x4E00 give 257 different keys of one character each.
    // Repeated keys would overwrite one another and leave the map smaller than intended.
    for (int i = 0; i < 257; ++i) manyColours.insert(QString(QChar(0x4E00 + i)), "#FFFFFF");
    // Defines a colour for x, the one character used in the rows, so the colours cannot be why an
    // avatar is refused.
    const QJsonObject red{{"x", "#FF0000"}};
    EXPECT_TRUE(keepsAvatar(QJsonObject{{"rows", edgeRows}, {"colors", red}})); // 64 by 64 is still one
    EXPECT_FALSE(keepsAvatar(QJsonObject{{"rows", bigRows}, {"colors", red}}));
    // A single row that is 65 wide, which tests the width apart from the number of rows.
    EXPECT_FALSE(keepsAvatar(QJsonObject{{"rows", QJsonArray{QString(65, 'x')}}, {"colors", red}}));
    // The picture is one cell, so only the number of colours can cause the refusal.
    EXPECT_FALSE(keepsAvatar(QJsonObject{{"rows", QJsonArray{"x"}}, {"colors", manyColours}}));
    // One colour for one cell, but its value is 40 characters long instead of the 7 of "#FF0000":
    // the text of a colour is bounded as well as the number of entries.
    EXPECT_FALSE(keepsAvatar(QJsonObject{{"rows", QJsonArray{"x"}}, {"colors", QJsonObject{{"x", QString(40, 'F')}}}}));
}
