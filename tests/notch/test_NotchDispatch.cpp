/*
 * Follows a message from the notch to the HTTP request that the engine simulator records. A case
 * stages things in the notch state, such as a reply target, a screenshot or an ended meeting,
 * calls the controller, then compares the request with what is left in the state. The target agent
 * comes from the replied-to pill or, without one, from the agent on top of the shared roster.
 * Requests arrive asynchronously, so tests wait for a count per path, and prove that nothing was
 * sent by sending a marker and finding it first. The effect, the timers and the stored session
 * list are covered too.
 */
#include "agents/MenuAgentsModel.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"
#include "support/RosterAgent.h"
#include "support/EngineSim.h"
#include "support/TestSettings.h"
#include "StoredDefaults.h"
#include "support/TestFiles.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

// The notch's send path against the engine simulator over loopback HTTP.
namespace {

// The kind defaults to reply, which keeps an attached meeting out of the message; cases that need
// the meeting block or the mention timers pass mention.
NotchPresenceItem pill(const QString& agentId, NotchPresenceItem::Kind kind = NotchPresenceItem::Kind::reply) {
    NotchPresenceItem item;
    item.agentId = agentId;
    item.text = "answer";
    item.kind = kind;
    return item;
}

// Encodes the same small image on each call, so a test can stage one result and compare the
// decoded upload with another.
QByteArray pngBytes() {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    return testfiles::pngBytes(image);
}

// Gives each case a running simulator, a started controller and two agents, with a1 on top as the
// default target.
class NotchDispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.start());
        // The simulator has to be running first, since the settings are built from its base URL.
        settings = std::make_unique<TestSettings>(sim.baseURLString());
        controller = std::make_unique<NotchController>(defaults.get());
        controller->start(settings->settings.get());
        MenuAgentsModel::shared()->setAgents({rosterAgent("a1", "Scout"), rosterAgent("a2", "Pilot")});
        MenuAgentsModel::shared()->setOnTopId("a1");
        // Drops whatever starting up has sent, so counts per path begin at zero for the case.
        sim.clearRequests();
    }
    void TearDown() override {
        // The controller goes before the shared roster is emptied, so it does not react to the
        // cleanup, and while the simulator, settings and store it was given still exist.
        controller.reset();
        MenuAgentsModel::shared()->setOnTopId(QString());
        MenuAgentsModel::shared()->setAgents({});
    }
    NotchState& state() { return *controller->state(); }
    // Returns the requests seen so far on the path, also when the five seconds run out with fewer
    // than count. It does not fail by itself, so callers check the size before indexing. Counts
    // add up over the whole case.
    QJsonArray waitFor(const QString& path, int count) {
        QJsonArray found;
        (void)QTest::qWaitFor([&] { return (found = sim.requests(path)).size() >= count; }, 5000);
        return found;
    }
    // A marker sent after the case, so that "nothing was sent" is read once the marker arrived.
    void sendMarker(const QString& agentId) {
        // The marker goes straight through the roster model, bypassing the controller, so staged
        // items are neither attached to it nor cleared by it.
        state().setReplyTo(std::nullopt);
        MenuAgentsModel::shared()->dispatch(agentId, "marker", {}, {}, std::nullopt, std::nullopt, std::nullopt,
                                            settings->settings.get());
    }

    EngineSim sim;
    // Declared before the controller, which keeps a pointer to this store, so that it is destroyed
    // after it.
    StoredDefaults defaults{QJsonObject{}};
    std::unique_ptr<TestSettings> settings;
    std::unique_ptr<NotchController> controller;
};

} // namespace

TEST_F(NotchDispatchTest, ADispatchCarriesWhatIsStagedAndClearsIt) {
    state().setInputFolder(QString("remote:h1:/srv"));
    state().setPendingShot(pngBytes());
    state().setPendingFiles({PendingFile{QUuid::createUuid(), "notes.txt", "hello"}});
    state().setMeetingEndedFor(QString("a1"));
    state().setMeetingEndedId(QString("m7"));
    controller->dispatch("  look at this ");

    const QJsonArray sent = waitFor("/api/agents/a1/dispatch", 1);
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject body = bodyOf(sent.at(0));
    // The leading blanks are gone but the one before the line break stays, which is what trimming
    // the joined message gives, as opposed to trimming the typed text first.
    EXPECT_EQ(body.value("text").toString(),
              "look at this \n\n[Attached meeting: the recording that just ended. Full transcript: "
              "files/meetings/m7/transcript.md in your workspace (audio segments beside it). Read it before answering.]");
    EXPECT_EQ(body.value("folder").toString(), "remote:h1:/srv");
    EXPECT_EQ(QByteArray::fromBase64(body.value("images")[0]["data"].toString().toLatin1()), pngBytes());
    EXPECT_EQ(body.value("images")[0]["mimeType"].toString(), "image/png");
    EXPECT_EQ(body.value("files")[0]["name"].toString(), "notes.txt");
    EXPECT_FALSE(body.contains("sessionId"));

    // One dispatch uses up everything staged; anything left here would go out again with the next
    // message.
    EXPECT_FALSE(state().inputFolder());
    EXPECT_FALSE(state().pendingShot());
    EXPECT_TRUE(state().pendingFiles().isEmpty());
    EXPECT_FALSE(state().meetingEndedFor());
    EXPECT_FALSE(state().meetingEndedId());
    // A direct send also starts waiting for the agent's answer and marks the user's attention as
    // held.
    EXPECT_EQ(controller->replyWatchAgent(), "a1");
    EXPECT_TRUE(controller->focusHeld());
    EXPECT_TRUE(controller->lastAddressed("a1").isValid());
}

// Sending from the notch and answering a question note the agent as addressed at the controller's
// time, the one the scope's hour is measured on.
TEST_F(NotchDispatchTest, AddressedAgentsAreNotedOnTheControllersClock) {
    // Two hours ahead of real time, so a time taken from the system clock could not equal it. The
    // lambda captures by reference, so moving this variable later moves the controller's time.
    QDateTime clock = QDateTime::currentDateTimeUtc().addSecs(2 * 3600);
    controller->setClock([&] { return clock; });
    NotchEventPrefs prefs = controller->eventPrefs();
    // With all activity allowed, the scope would not depend on when an agent was last addressed.
    prefs.allActivity = false;
    controller->setEventPrefs(prefs);

    controller->dispatch("hello");
    ASSERT_EQ(waitFor("/api/agents/a1/dispatch", 1).size(), 1);
    EXPECT_EQ(controller->lastAddressed("a1"), clock);
    EXPECT_TRUE(controller->scopeAllows("a1", std::nullopt)) << "just addressed";

    // One question with one list of picks, holding index 0, the "yes" option. The answer goes to
    // a2, although a1 is on top.
    state().setAsk(NotchAsk{"e1", "a2", {NotchAsk::Q{"Ship it?", {"yes", "no"}, false}}, std::nullopt});
    state().setAskPicks({{0}});
    controller->submitAsk();
    ASSERT_EQ(waitFor("/api/agents/a2/escalations/e1/answer", 1).size(), 1);
    EXPECT_EQ(controller->lastAddressed("a2"), clock);

    // 3601 seconds is one second past the hour, so a1 drops out of the scope with nothing else
    // changed.
    clock = clock.addSecs(3601);
    EXPECT_FALSE(controller->scopeAllows("a1", std::nullopt)) << "an hour later on the same clock";
}

TEST_F(NotchDispatchTest, TheMeetingBlockFollowsTheAttachmentAndTheReplyKind) {
    QList<MeetingLine> lines;
    for (int i = 1; i <= 55; ++i) lines.append(MeetingLine{i % 2 ? QString("10:%1").arg(i) : QString(), QString("line %1").arg(i)});
    struct Row {
        const char* name;
        std::optional<NotchPresenceItem> reply;
        QString attachedTo;
        bool live;
        std::optional<QString> meetingId;
        QString expected;
    };
    QString liveLines;
    // Of 55 lines the last 40 are 16 to 55, so the expected text starts at 16, and only later
    // lines are preceded by a line break.
    for (int i = 16; i <= 55; ++i) liveLines += (i > 16 ? "\n" : "") + (i % 2 ? QString("[10:%1] line %1").arg(i) : QString("line %1").arg(i));
    // Without a meeting id the path uses "live" in its place.
    const QString ended = "\n\n[Attached meeting: the recording that just ended. Full transcript: files/meetings/live/"
                          "transcript.md in your workspace (audio segments beside it). Read it before answering.]";
    // The block goes along only if the meeting belongs to the target agent and the reply, if there
    // is one, is to a mention. The live flag picks between the running transcript and the pointer
    // to the finished one.
    const std::vector<Row> rows = {
        {"live meeting keeps the last 40 lines", std::nullopt, "a1", true, QString("m1"),
         "go\n\n[Live meeting context: a meeting is RECORDING right now (id m1). Transcript so far (latest lines):\n" +
             liveLines + "\nWhen it ends, the full transcript lands at files/meetings/m1/transcript.md in your workspace.]"},
        {"no meeting id reads live", std::nullopt, "a1", false, std::nullopt, "go" + ended},
        {"a mention reply carries it", pill("a1", NotchPresenceItem::Kind::mention), "a1", false, std::nullopt, "go" + ended},
        {"a reply to a reply pill never does", pill("a1"), "a1", false, std::nullopt, "go"},
        {"another agent's meeting is not sent", std::nullopt, "a2", false, std::nullopt, "go"},
    };
    int sent = 0;
    for (const Row& row : rows) {
        // Every field is set again for each row, because the dispatch before it has cleared the
        // attachment.
        state().setReplyTo(row.reply);
        state().setMeetingEndedFor(row.attachedTo);
        state().setMeetingEndedId(row.meetingId);
        state().setMeetingAttachLive(row.live);
        state().setMeetingLines(lines);
        controller->dispatch("go");
        // Requests are not cleared between rows, so the wait is for one more than before and the
        // newest is at sent - 1.
        const QJsonArray requests = waitFor("/api/agents/a1/dispatch", ++sent);
        ASSERT_EQ(requests.size(), sent) << row.name;
        EXPECT_EQ(bodyOf(requests.at(sent - 1)).value("text").toString(), row.expected) << row.name;
        EXPECT_FALSE(state().meetingEndedFor()) << row.name << ": cleared after every dispatch";
    }
}

TEST_F(NotchDispatchTest, AChannelThreadReplyGoesToTheConversationAndKeepsTheStaging) {
    NotchPresenceItem item = pill("a2");
    // Channel and thread id together turn the reply into a conversation message; the last part of
    // the case shows that an empty thread id does not.
    item.channel = "slack";
    item.threadId = "t9";
    state().setQueue({pill("a1"), item});
    state().setReplyTo(item);
    state().setPendingShot(pngBytes());
    ASSERT_TRUE(controller->replyConversation());
    controller->dispatch(" thanks ");
    const QJsonArray sent = waitFor("/api/conversations/send", 1);
    ASSERT_EQ(sent.size(), 1);
    // The whole body is compared, so an added image or folder would fail here.
    EXPECT_EQ(bodyOf(sent.at(0)), (QJsonObject{{"agentId", "a2"}, {"channel", "slack"}, {"threadId", "t9"}, {"text", "thanks"}}));
    EXPECT_TRUE(state().pendingShot()) << "the screenshot stays staged";
    EXPECT_EQ(state().queue(), QList<NotchPresenceItem>{pill("a1")}) << "the replied-to pill is gone";
    EXPECT_FALSE(state().replyTo());
    EXPECT_FALSE(controller->replyWatchAgent()) << "no watch for a conversation reply";

    NotchPresenceItem noThread = pill("a2");
    noThread.channel = "slack";
    noThread.threadId = "";
    state().setReplyTo(noThread);
    EXPECT_FALSE(controller->replyConversation()) << "an empty thread id is an ordinary reply";
    // This one goes to a2, the agent of the pill, not to a1 on top.
    controller->dispatch("direct");
    EXPECT_EQ(bodyOf(waitFor("/api/agents/a2/dispatch", 1).at(0)).value("text").toString(), "direct");
}

TEST_F(NotchDispatchTest, AskingTheAgentAboutAThreadNamesItAsTheOrigin) {
    NotchPresenceItem item = pill("a2");
    item.channel = "slack";
    item.threadId = "t9";
    state().setReplyTo(item);
    controller->askAgentAboutConversation("  \n ");
    // Blank text returns before anything changes, so the reply target is still there for the real
    // question.
    EXPECT_TRUE(state().replyTo()) << "blank text asks nothing";
    controller->askAgentAboutConversation("  summarise it\n");
    const QJsonArray sent = waitFor("/api/agents/a2/dispatch", 1);
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject body = bodyOf(sent.at(0));
    EXPECT_EQ(body.value("text").toString(), "summarise it");
    // The thread travels as the origin of an ordinary dispatch to the agent; nothing is posted to
    // the conversation itself.
    EXPECT_EQ(body.value("origin").toObject(), (QJsonObject{{"channel", "slack"}, {"threadId", "t9"}}));
    EXPECT_FALSE(state().replyTo());
    EXPECT_TRUE(sim.requests("/api/conversations/send").isEmpty());
}

TEST_F(NotchDispatchTest, WithoutATargetAgentNothingIsSentOrCleared) {
    MenuAgentsModel::shared()->setAgents({});
    state().setPendingShot(pngBytes());
    state().setInputFolder(QString("proj"));
    controller->dispatch("hello");
    // The target is checked before the staging is used up, so the user can send again once an
    // agent exists.
    EXPECT_TRUE(state().pendingShot());
    EXPECT_EQ(state().inputFolder(), "proj");
    EXPECT_FALSE(controller->replyWatchAgent());
    // The marker needs an agent to go to. Being the only request on the path shows that "hello"
    // was not merely slow.
    MenuAgentsModel::shared()->setAgents({rosterAgent("a1", "Scout")});
    sendMarker("a1");
    const QJsonArray sent = waitFor("/api/agents/a1/dispatch", 1);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(bodyOf(sent.at(0)).value("text").toString(), "marker");
}

TEST_F(NotchDispatchTest, TheSendEffectFliesThenShowsTheCheckWithoutANotch) {
    state().setMode(NotchMode::input);
    // The spy is set up before the send so that the first change, to fly, is counted.
    QSignalSpy fx(&state(), &NotchState::sendFxChanged);
    controller->sendWithFx("hi");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().sendFx() == SendFx::check; }, 4000));
    // The input closes while the message flies, so by the time the check appears the mode is
    // already collapsed.
    EXPECT_EQ(state().mode(), NotchMode::collapsed) << "collapsed before the check";
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().sendFx() == SendFx::none; }, 4000));
    EXPECT_EQ(fx.count(), 3) << "fly, check, none";
    EXPECT_EQ(bodyOf(waitFor("/api/agents/a1/dispatch", 1).at(0)).value("text").toString(), "hi");
}

TEST_F(NotchDispatchTest, NothingToSendPlaysNoEffect) {
    struct Row {
        const char* name;
        std::optional<QString> meetingFor;
    };
    // A meeting attached for another agent than the target does not go along: it is nothing to send.
    for (const Row& row : {Row{"nothing staged", std::nullopt}, Row{"a meeting for another agent", QString("a2")}}) {
        SCOPED_TRACE(row.name);
        state().setMode(NotchMode::input);
        state().setMeetingEndedFor(row.meetingFor);
        QSignalSpy fx(&state(), &NotchState::sendFxChanged);
        controller->sendWithFx("");
        // Leaves time for an effect that starts late; a count read right after the call could miss
        // it.
        QTest::qWait(600);
        EXPECT_EQ(fx.count(), 0);
        EXPECT_EQ(state().mode(), NotchMode::input);
        EXPECT_FALSE(controller->replyWatchAgent());
    }
    sendMarker("a1");
    ASSERT_EQ(waitFor("/api/agents/a1/dispatch", 1).size(), 1);
    EXPECT_EQ(bodyOf(sim.requests("/api/agents/a1/dispatch").at(0)).value("text").toString(), "marker");
}

TEST_F(NotchDispatchTest, AfterAReplyToTheFrontPillTheNextOneGetsItsOwnTimers) {
    NotchController::PresenceTimings timings;
    // Short times let both rows finish well within the waits below.
    timings.transientMentionMs = 300;
    timings.replyMs = 500;
    controller->setPresenceTimings(timings);
    NotchPresenceItem front = pill("a1", NotchPresenceItem::Kind::mention);
    front.text = "front";
    struct Row {
        const char* name;
        NotchPresenceItem next;
        bool teleprompted;
    };
    NotchPresenceItem transient = pill("a2", NotchPresenceItem::Kind::mention);
    transient.transient = true;
    const std::vector<Row> rows = {
        {"a transient mention leaves after its time", transient, false},
        // The send holds the user's attention: a short reply is teleprompted.
        {"a short reply is teleprompted and leaves after its time", pill("a2"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The front pill goes in first, so the second one waits behind it. Replying removes the
        // front one, and the next must then get its timers started, or it would stay for good.
        controller->present(front);
        controller->present(row.next);
        state().setReplyTo(front);
        controller->dispatch("seen");
        // Only the replied-to pill may leave here; the next one must still be queued when its time
        // starts.
        ASSERT_EQ(state().queue(), QList<NotchPresenceItem>{row.next});
        if (row.teleprompted) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return state().teleActive(); }, 2000)) << "never teleprompted";
        }
        // This also leaves the queue empty for the next row, whose pills have to start from the
        // front.
        EXPECT_TRUE(QTest::qWaitFor([&] { return state().queue().isEmpty(); }, 3000)) << "never dismissed";
    }
}

// A message with nowhere to go is not reported as sent: the flash says why and the caller keeps
// its draft.
TEST_F(NotchDispatchTest, ASendWithNoAgentToTakeItFlashesWhyAndPlaysNoEffect) {
    MenuAgent offline = rosterAgent("a2", "Pilot");
    offline.hostOffline = true;
    struct Row {
        const char* name;
        QList<MenuAgent> roster;
        QString top;
        QString flash;
    };
    // The flash tells the two causes apart: an empty roster names nobody, while an offline agent
    // is named by its display name.
    const QList<Row> rows = {
        {"no agent at all", {}, "", "⚠︎ no agent to send to — your message stays here"},
        {"an agent whose host is offline", {offline}, "a2", "⚠︎ Pilot is offline — your message stays here"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MenuAgentsModel::shared()->setAgents(row.roster);
        MenuAgentsModel::shared()->setOnTopId(row.top);
        state().setMode(NotchMode::input);
        QSignalSpy fx(&state(), &NotchState::sendFxChanged);
        // The false result is how the caller knows to keep the draft.
        EXPECT_FALSE(controller->sendWithFx("hello"));
        EXPECT_EQ(state().flash().value_or(QString()), row.flash);
        QTest::qWait(500);
        EXPECT_EQ(fx.count(), 0) << "no fly, no check";
        EXPECT_EQ(state().mode(), NotchMode::input) << "the input stays open";
        EXPECT_FALSE(controller->replyWatchAgent());
    }
    // With an agent back in the roster, the marker is the first request to a1, and the path of the
    // offline a2 stays empty.
    MenuAgentsModel::shared()->setAgents({rosterAgent("a1", "Scout")});
    MenuAgentsModel::shared()->setOnTopId("a1");
    sendMarker("a1");
    const QJsonArray sent = waitFor("/api/agents/a1/dispatch", 1);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(bodyOf(sent.at(0)).value("text").toString(), "marker");
    EXPECT_TRUE(sim.requests("/api/agents/a2/dispatch").isEmpty());
}

TEST_F(NotchDispatchTest, TheNewestThreeHundredSessionsAreStored) {
    // Stored ids lose the chan_ prefix: chan_s0 is kept as s0. Remembering s2 again moves it to
    // the end instead of adding a copy, so 305 ids stand in the order s0, s1, s3 to s304, s2.
    // Dropping the oldest five removes s0, s1, s3, s4 and s5, which leaves s6 first and s2 last.
    for (int i = 0; i < 305; ++i) controller->rememberNotchSession(QString("chan_s%1").arg(i));
    controller->rememberNotchSession(QString("s2")); // remembered again: now the newest
    // Empty and absent ids are ignored; otherwise one of them would be last in the list instead of
    // s2.
    controller->rememberNotchSession(QString());
    controller->rememberNotchSession(std::nullopt);
    const QStringList stored = defaults.reread("notchSessions").toStringList();
    ASSERT_EQ(stored.size(), NotchController::kNotchSessionsStored);
    EXPECT_EQ(stored.last(), "s2");
    EXPECT_EQ(stored.first(), "s6");
    EXPECT_FALSE(stored.contains("s5"));
    EXPECT_TRUE(controller->notchSessions().contains("s0")) << "the set in memory is not bounded";

    // A new controller on the same store starts from the bounded list, so the older ids still
    // known to the first one are gone for it.
    NotchController later(defaults.get());
    EXPECT_EQ(later.notchSessions().size(), NotchController::kNotchSessionsStored);
    EXPECT_TRUE(later.notchSessions().contains("s2"));
}
