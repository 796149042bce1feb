/*
 * Runs the meeting side of NotchController against a simulated engine and checks the results in
 * its NotchState. Transcript lines, live states and pings go straight into the controller, which
 * picks a host agent, keeps the transcript, runs the elapsed clock and decides when a meeting is
 * over. The fixture supplies a hand-moved clock for elapsed time, while expiry and the periodic
 * engine check run on real timers and are awaited through the event loop. Tests that need the
 * engine or those timers call startWith first; the others use the controller without starting it.
 * The agent roster is a shared object, so it is emptied after each test.
 */
#include "agents/MenuAgentsModel.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"
#include "platform/FileReveal.h"
#include "support/EngineSim.h"
#include "support/TestSettings.h"
#include "StoredDefaults.h"

#include <QDir>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {
MenuAgent rosterAgent(const QString& id, const QString& name) {
    MenuAgent a;
    a.id = id;
    a.displayName = name;
    a.emoji = "*";
    a.status = "ready";
    return a;
}

// Keeps the order of the lines, so a whole transcript can be compared with one list.
QStringList texts(const QList<MeetingLine>& lines) {
    QStringList out;
    for (const MeetingLine& line : lines) out << line.text;
    return out;
}

// A controller of its own, windowless, talking to the simulator; its meeting clock reads a time the
// test moves by hand.
class NotchMeetingTest : public ::testing::Test {
protected:
    // The simulator must be running before its address is read. A failed ASSERT here makes
    // GoogleTest skip the test body. The lambda reads the member at each call, so later changes to
    // it are seen. The controller is created but not started.
    void SetUp() override {
        ASSERT_TRUE(sim.start());
        store = std::make_unique<TestSettings>(sim.baseURLString());
        controller = std::make_unique<NotchController>(defaults.get());
        controller->setMeetingNow([this] { return now; });
    }
    // The controller goes first, so it does not react to the roster being emptied. The shared
    // model and the reveal hook outlive the fixture: without this reset a paused agent would carry
    // over into the next test, and the hook would keep a reference to a list that no longer
    // exists.
    void TearDown() override {
        controller.reset();
        MenuAgentsModel::shared()->setAgents({});
        MenuAgentsModel::shared()->applyOfflineLlm(true, std::nullopt, std::nullopt, {});
        FileReveal::setHookForTesting({});
    }
    // The timings go in before the start. A test may call this again on the same controller, as
    // the base-path test does to pick up a new address.
    void startWith(const NotchController::MeetingTimings& timings) {
        controller->setMeetingTimings(timings);
        controller->start(store->settings.get());
    }
    // The state belongs to the controller, so the reference is valid only until TearDown resets
    // it.
    NotchState& state() { return *controller->state(); }
    // The argument order differs from the controller's: here the text comes second and the
    // optional id and time stamp last, so that most calls can leave them out.
    void line(const QString& agent, const QString& text, bool isFinal = true,
              const std::optional<QString>& meetingId = std::nullopt, const std::optional<QString>& ts = std::nullopt) {
        controller->meetingLine(agent, meetingId, ts, text, isFinal);
    }
    // The elapsed time is stored as text and refreshed by a tick, so moving the time alone would
    // leave the old text in place.
    void advance(qint64 seconds) {
        now = now.addSecs(seconds);
        controller->startMeetingClock(); // one tick at once
    }
    // Asks the simulator which control requests it has received, so the tests compare what really
    // went over HTTP.
    QJsonArray controls() { return sim.call("GET", "/__sim/state").toObject().value("meetingControls").toArray(); }
    // Sets what the simulator answers to the live check for one agent, until it is set again.
    void setLive(const QString& agent, const QJsonValue& body) {
        sim.setState(QJsonObject{{"meetingLive", QJsonObject{{agent, body}}}});
    }

    // Members are destroyed in reverse order, so the simulator, the defaults and the settings all
    // outlive the controller that uses them.
    EngineSim sim;
    StoredDefaults defaults{QJsonObject{}};
    std::unique_ptr<TestSettings> store;
    std::unique_ptr<NotchController> controller;
    // A fixed time in UTC keeps the elapsed values independent of the machine's clock and time
    // zone.
    QDateTime now = QDateTime(QDate(2026, 12, 21), QTime(9, 0), Qt::UTC);
};
} // namespace

TEST_F(NotchMeetingTest, TranscriptLinesKeepTheLastTwoHundredAndTheLineInProgress) {
    QSignalSpy appended(controller.get(), &NotchController::meetingLineAppended);
    line("a1", "   \n ");
    EXPECT_TRUE(state().meetingAgents().isEmpty()) << "white space is not a sign of life";
    EXPECT_FALSE(state().meetingHostAgent());

    // A line that is not final is trimmed and held apart from the transcript. The final version
    // that follows clears it and is the one added to the list.
    line("a1", "  hello there \n", false);
    ASSERT_TRUE(state().meetingInterim());
    EXPECT_EQ(state().meetingInterim()->text, "hello there");
    EXPECT_TRUE(state().meetingLines().isEmpty());
    line("a1", "hello there");
    EXPECT_FALSE(state().meetingInterim());
    EXPECT_EQ(texts(state().meetingLines()), QStringList{"hello there"});
    EXPECT_EQ(state().meetingAgents(), QSet<QString>{"a1"});
    EXPECT_EQ(state().meetingHostAgent(), QString("a1"));
    EXPECT_TRUE(controller->meetingExpiryPending("a1"));
    EXPECT_TRUE(controller->meetingReconcileRunning());

    // Together with "hello there" this makes 205 final lines. The five oldest are dropped, which
    // is why the first one left reads "6".
    for (int n = 2; n <= 205; ++n) line("a1", QString::number(n));
    ASSERT_EQ(state().meetingLines().size(), 200);
    EXPECT_EQ(state().meetingLines().first().text, "6");
    EXPECT_EQ(state().meetingLines().last().text, "205");
    // Past the cap the count stays put; the appended signal still tells of each new line.
    EXPECT_EQ(appended.count(), 205);
}

TEST_F(NotchMeetingTest, TheTimeColumnReadsOnlyInternetDateTimes) {
    const QDateTime at(QDate(2026, 12, 21), QTime(10, 11, 12), Qt::UTC);
    // The expected text is converted with the machine's own zone, so the test holds wherever it
    // runs.
    const QString local = at.toLocalTime().toString("HH:mm");
    // The first three stamps name the same minute: 11:11:12 at +01:00 is 10:11:12 in UTC. A bare
    // time, an empty string or no stamp leaves the column blank, but the line is still kept.
    const std::vector<std::pair<std::optional<QString>, QString>> cases = {
        {QString("2026-12-21T10:11:12Z"), local},
        {QString("2026-12-21T10:11:12.345Z"), local},
        {QString("2026-12-21T11:11:12+01:00"), local},
        {QString("10:11"), ""},
        {QString(""), ""},
        {std::nullopt, ""},
    };
    for (const auto& [ts, expected] : cases) {
        line("a1", "words", true, std::nullopt, ts);
        EXPECT_EQ(state().meetingLines().last().time, expected) << ts.value_or("(none)").toStdString();
    }
}

TEST_F(NotchMeetingTest, ANewHostOrMeetingIdStartsAFreshTranscript) {
    // The line's own stamp sets the start. It is one minute before the test clock, so the elapsed
    // time already reads 1:00.
    line("a1", "from a", true, std::nullopt, QString("2026-12-21T08:59:00Z"));
    EXPECT_EQ(state().meetingStartedAt(), QDateTime(QDate(2026, 12, 21), QTime(8, 59), Qt::UTC));
    EXPECT_EQ(state().meetingElapsed(), "1:00");
    // No id known yet: a live state with an id continues the meeting...
    controller->meetingState("a1", QString("m1"), true, false);
    EXPECT_EQ(texts(state().meetingLines()), QStringList{"from a"});
    EXPECT_EQ(state().meetingId(), QString("m1"));
    // ...another id in a line does not.
    line("a1", "second meeting", true, QString("m2"));
    EXPECT_EQ(texts(state().meetingLines()), QStringList{"second meeting"});
    EXPECT_EQ(state().meetingStartedAt(), now) << "no time stamp: the clock starts on arrival";

    // Even a line in progress is enough to make its agent the host and clear the old transcript.
    // The former host stays among the tracked agents.
    line("b1", "from b", false);
    EXPECT_EQ(state().meetingHostAgent(), QString("b1"));
    EXPECT_TRUE(state().meetingLines().isEmpty());
    EXPECT_EQ(state().meetingInterim()->text, "from b");
    EXPECT_EQ(state().meetingAgents(), (QSet<QString>{"a1", "b1"}));
}

TEST_F(NotchMeetingTest, TheEndOfTheHostMeetingPromptsForTheTranscriptOnlyWhenThereIsOne) {
    startWith({});
    // The final line gives the meeting something to attach, and its id has to be remembered for
    // the follow-up although the running meeting's id is cleared at the end.
    line("a1", "the plan", true, QString("m7"));
    state().setShowMeeting(true);
    // The third argument says whether the meeting is live. No id is passed, so the ended id
    // checked below must come from the line above.
    controller->meetingState("a1", std::nullopt, false, false);
    EXPECT_FALSE(state().showMeeting());
    EXPECT_FALSE(state().meetingId());
    EXPECT_FALSE(state().meetingStartedAt());
    EXPECT_EQ(state().meetingElapsed(), "0:00");
    EXPECT_TRUE(state().meetingAgents().isEmpty());
    EXPECT_FALSE(controller->meetingReconcileRunning());
    EXPECT_FALSE(controller->meetingExpiryPending("a1"));
    EXPECT_EQ(texts(state().meetingLines()), QStringList{"the plan"}) << "kept for the follow-up";
    EXPECT_EQ(state().meetingEndedFor(), QString("a1"));
    EXPECT_EQ(state().meetingEndedId(), QString("m7"));
    EXPECT_FALSE(state().meetingAttachLive());
    EXPECT_EQ(MenuAgentsModel::shared()->onTopId(), "a1");
    EXPECT_EQ(state().mode(), NotchMode::input);
    EXPECT_EQ(state().flash(), QString("🎙 meeting saved — its transcript rides along with your command (esc = just keep it)"));

    // The next meeting of the same agent starts clean; ending one without lines prompts nothing.
    state().setFlash(std::nullopt);
    // The prompt and the flash are cleared by hand so that the last two checks show that the
    // second ending did not set them again.
    state().setMeetingEndedFor(std::nullopt);
    controller->meetingState("a1", QString("m8"), true, false);
    EXPECT_TRUE(state().meetingLines().isEmpty());
    controller->endMeeting("a1");
    EXPECT_FALSE(state().meetingEndedFor());
    EXPECT_FALSE(state().flash());
}

TEST_F(NotchMeetingTest, NoSignOfLifeForTheExpiryEndsTheMeetingAndEachPingPostponesIt) {
    constexpr int expiry = 1200;
    // The engine check is put ten minutes away, so only the expiry timer can end this meeting.
    startWith({.expiryMs = expiry, .reconcileMs = 600000});
    line("a1", "hi");
    // Half the expiry passes before the ping. The ping restarts the full 1200 ms, so the end is
    // due about 1800 ms after the line, where it would otherwise come 600 ms after the ping.
    QTest::qWait(600);
    QElapsedTimer sinceLastPing;
    controller->meetingPing("a1");
    sinceLastPing.start();
    // Waiting this way keeps the event loop running, which the timers need in order to fire. The
    // ten seconds are only an upper limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().meetingAgents().isEmpty(); }, 10000));
    // Coarse timers may fire up to 5 % early; without the postponement the end would come 600 ms early.
    EXPECT_GE(sinceLastPing.elapsed(), expiry * 95 / 100 - 10) << "the ping did not postpone the end";
    EXPECT_FALSE(controller->meetingReconcileRunning());
}

TEST_F(NotchMeetingTest, TheClockCountsMinutesThenHoursAndLeavesPausesOut) {
    controller->meetingState("a1", std::nullopt, true, false);
    EXPECT_EQ(state().meetingElapsed(), "0:00");
    advance(7);
    EXPECT_EQ(state().meetingElapsed(), "0:07");
    // Takes the total to 3599 seconds, the last value shown without hours; one more second changes
    // the format.
    advance(3600 - 1 - 7);
    EXPECT_EQ(state().meetingElapsed(), "59:59");
    advance(1);
    EXPECT_EQ(state().meetingElapsed(), "1:00:00");

    // A line from another agent moves the meeting to a new host, so the clock starts again from
    // the current time.
    line("b1", "fresh", true);
    advance(190);
    EXPECT_EQ(state().meetingElapsed(), "3:10");
    controller->setMeetingPaused(true);
    advance(60);
    // The pause lasts 60 + 240 = 300 seconds in all. If this call replaced the first instant, only
    // 240 would be left out and the clock would read 4:10 after resuming.
    controller->setMeetingPaused(true); // a second pause keeps the first instant
    advance(240);
    EXPECT_EQ(state().meetingElapsed(), "3:10") << "the clock froze while paused";
    controller->setMeetingPaused(false);
    // Forces a tick, so the check reads a value computed after the resume and not the text left
    // from the pause.
    controller->startMeetingClock();
    EXPECT_EQ(state().meetingElapsed(), "3:10");
    advance(5);
    EXPECT_EQ(state().meetingElapsed(), "3:15");
}

TEST_F(NotchMeetingTest, TheEngineCheckEndsAMeetingAfterTwoAnswersWithoutOne) {
    startWith({.expiryMs = 600000, .reconcileMs = 150});
    // A null live field means the engine knows of no meeting. One such answer is counted as a miss
    // and does not yet end anything.
    setLive("a1", QJsonObject{{"live", QJsonValue::Null}});
    line("a1", "hi");
    // Counts the requests received so far, which gives the wait below a way to tell that new
    // checks have happened.
    auto checks = [&] { return sim.requests("/api/agents/a1/meeting/live").size(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->meetingReconcileMisses() == 1; }, 10000));
    // A live answer between two misses resets the count; an empty "live" object counts as live.
    setLive("a1", QJsonObject{{"live", QJsonObject{}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->meetingReconcileMisses() == 0; }, 10000));
    // The empty object carries neither an id nor a pause flag, so both stay unset while the agent
    // remains tracked.
    EXPECT_FALSE(state().meetingId());
    EXPECT_FALSE(state().meetingPaused());
    EXPECT_EQ(state().meetingAgents(), QSet<QString>{"a1"});

    // A 404 or an unreadable body changes nothing.
    setLive("a1", QJsonObject{});
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->meetingReconcileMisses() == 1; }, 10000));
    // Three checks in a row get a 404, after which the simulator returns to the answer set before.
    sim.override(QJsonObject{{"path", "/api/agents/a1/meeting/live"}, {"status", 404}, {"json", QJsonObject{}}, {"times", 3}});
    const auto before = checks();
    // Waiting for three more requests makes sure the failed checks really took place before the
    // count is compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return checks() >= before + 3; }, 10000));
    EXPECT_EQ(controller->meetingReconcileMisses(), 1);
    EXPECT_EQ(state().meetingAgents(), QSet<QString>{"a1"});

    // The miss from before the failed checks still counts, so one more ordinary miss ends the
    // meeting. Ending it stops the check and sets the count back to zero.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().meetingAgents().isEmpty(); }, 10000));
    EXPECT_FALSE(controller->meetingReconcileRunning());
    EXPECT_EQ(controller->meetingReconcileMisses(), 0);
}

TEST_F(NotchMeetingTest, TheEngineCheckFillsTheMeetingIdAndCorrectsThePause) {
    startWith({.expiryMs = 600000, .reconcileMs = 150});
    // The id holds a space and a slash on purpose. Unescaped, the slash would split the path into
    // another segment and the check would ask for a different address.
    setLive("a 1/x", QJsonObject{{"live", QJsonObject{{"meetingId", "m9"}, {"paused", true}}}});
    line("a 1/x", "hi");
    // The line carried no id, so both the pause and the id can come only from the engine's answer.
    // They arrive together, so waiting for one is enough.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().meetingPaused(); }, 10000));
    EXPECT_EQ(state().meetingId(), QString("m9"));
    // The id went into the path as one segment.
    EXPECT_FALSE(sim.requests("/api/agents/a%201%2Fx/meeting/live").isEmpty());
}

TEST_F(NotchMeetingTest, PauseResumeAndStopTellTheEngineAndTheNotch) {
    startWith({.expiryMs = 600000, .reconcileMs = 600000});
    controller->controlMeeting("pause");
    EXPECT_TRUE(controls().isEmpty()) << "no host, nothing to control";

    line("a1", "hi");
    controller->toggleMeeting();
    EXPECT_TRUE(state().showMeeting());
    // The pause shows in the state at once, before any answer from the engine. No id is known yet,
    // so the request names the meeting "live".
    controller->controlMeeting("pause");
    EXPECT_TRUE(state().meetingPaused());
    // Supplies the id while keeping the pause, so the next two requests must carry "m1".
    controller->meetingState("a1", QString("m1"), true, true);
    controller->controlMeeting("resume");
    EXPECT_FALSE(state().meetingPaused());
    // Stopping closes the teleprompter but does not end the meeting locally.
    controller->controlMeeting("stop");
    EXPECT_FALSE(state().showMeeting());
    EXPECT_EQ(state().meetingAgents(), QSet<QString>{"a1"}) << "tracked until the engine ends it";

    // The requests travel asynchronously, so the test waits for all three before comparing their
    // order and bodies.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controls().size() == 3; }, 10000));
    const QJsonArray sent = controls();
    const std::vector<QJsonObject> expected = {
        {{"action", "pause"}, {"meetingId", "live"}},
        {{"action", "resume"}, {"meetingId", "m1"}},
        {{"action", "stop"}, {"meetingId", "m1"}},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sent.at(i).toObject().value("agentId").toString(), "a1");
        EXPECT_EQ(sent.at(i).toObject().value("body").toObject(), expected[i]) << i;
    }
    EXPECT_EQ(sim.requests("/api/agents/a1/meeting/control").first().toObject().value("headers").toObject()
                  .value("content-type").toString(), "application/json");
}

TEST_F(NotchMeetingTest, ReplyAttachesTheLiveMeetingUnlessTheHostsModelIsPaused) {
    startWith({.expiryMs = 600000, .reconcileMs = 600000});
    MenuAgentsModel::shared()->setAgents({rosterAgent("a1", "Ada"), rosterAgent("b1", "Bo")});
    // Another agent is on top at first, so the later check shows that replying really moves the
    // host there.
    MenuAgentsModel::shared()->setOnTopId("b1");
    controller->meetingState("a1", QString("m1"), true, false);
    state().setShowMeeting(true);

    // Marks the host's model as paused. Replying must then change nothing: no attachment is set
    // and the teleprompter stays open.
    MenuAgentsModel::shared()->applyOfflineLlm(false, QString("busy"), std::nullopt, {"a1"});
    controller->replyToLiveMeeting();
    EXPECT_FALSE(state().meetingEndedFor());
    EXPECT_TRUE(state().showMeeting());

    MenuAgentsModel::shared()->applyOfflineLlm(true, std::nullopt, std::nullopt, {});
    controller->replyToLiveMeeting();
    // A live reply fills the same two fields as a finished meeting. The attach-live flag is what
    // tells them apart.
    EXPECT_EQ(state().meetingEndedFor(), QString("a1"));
    EXPECT_EQ(state().meetingEndedId(), QString("m1"));
    EXPECT_TRUE(state().meetingAttachLive());
    EXPECT_EQ(MenuAgentsModel::shared()->onTopId(), "a1");
    EXPECT_FALSE(state().showMeeting());
    EXPECT_EQ(state().mode(), NotchMode::input);
    EXPECT_EQ(state().meetingAgents(), QSet<QString>{"a1"}) << "the recording goes on";
}

TEST_F(NotchMeetingTest, TheMeetingFolderIsRevealedOnlyWhenItIsOneFolderThatExists) {
    startWith({.expiryMs = 600000, .reconcileMs = 600000});
    QStringList revealed;
    // Records the path of each reveal, so the test can tell a refused request from one that went
    // through.
    FileReveal::setHookForTesting([&](const QString& path) { revealed << path; });
    const QString noFiles = "🎙 no meeting files yet — they appear after the first spoken words";

    // With no id the folder is the one called "live". It does not exist yet, so the first attempt
    // only flashes a message.
    controller->meetingState("a1", std::nullopt, true, false);
    controller->revealMeetingFolder();
    EXPECT_EQ(state().flash(), noFiles);
    const QString live = QDir::homePath() + "/ondrel/agents/a1/workspace/files/meetings/live";
    EXPECT_EQ(controller->meetingFolder(), live);
    ASSERT_TRUE(QDir().mkpath(live));
    state().setFlash(std::nullopt);
    controller->revealMeetingFolder();
    EXPECT_EQ(revealed, QStringList{live});
    EXPECT_FALSE(state().flash());

    // Ids that would leave their folder never make one, even when the place they point at exists.
    ASSERT_TRUE(QDir().mkpath(QDir::homePath() + "/ondrel/agents/a1/workspace/files/meetings"));
    // From the meetings folder ".." names its parent, and "x/../../live" ends up as a sibling of
    // meetings. Both must yield an empty path, not a shortened one.
    for (const QString& id : {QString(".."), QString("../../.."), QString("x/../../live")}) {
        controller->meetingState("a1", id, true, false);
        EXPECT_TRUE(controller->meetingFolder().isEmpty()) << id.toStdString();
        controller->revealMeetingFolder();
        EXPECT_EQ(state().flash(), noFiles);
        // Ending the meeting lets the next id be tried on a new one.
        controller->endMeeting("a1");
    }
    EXPECT_EQ(revealed.size(), 1);
    QDir(QDir::homePath() + "/ondrel").removeRecursively();

    // From here the engine counts as remote, so its files are not on this computer. The flash
    // names the host alone, without scheme or port.
    store->makeRemote("http://engine.example.net:4600/", "secret");
    controller->meetingState("a1", QString("m1"), true, false);
    controller->revealMeetingFolder();
    EXPECT_EQ(state().flash(), QString("🎙 meeting files are saved on the engine's computer (engine.example.net)"));
}

TEST_F(NotchMeetingTest, CaptureOpensTheEnginesPageForTheTopAgentUnlessOneRecords) {
    startWith({.expiryMs = 600000, .reconcileMs = 600000});
    QList<QUrl> opened;
    controller->setBrowserOpenerForTesting([&](const QUrl& url) {
        opened << url;
        return true;
    });
    controller->startMeetingCapture();
    EXPECT_TRUE(opened.isEmpty()) << "no top agent";

    // Inside a query an ampersand would begin another parameter and a hash would begin the
    // fragment, so both have to arrive percent-encoded.
    MenuAgentsModel::shared()->setAgents({rosterAgent("a&b#c", "Ada")});
    MenuAgentsModel::shared()->setOnTopId("a&b#c");
    controller->startMeetingCapture();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().toString(QUrl::FullyEncoded), sim.baseURLString() + "/capture?agent=a%26b%23c");
    EXPECT_EQ(state().flash(), QString("🎙 opening meeting capture…"));
    int status = 0;
    // Asks the simulator for the same path, which shows that the opened page is one it serves.
    sim.call("GET", "/capture?agent=a1", QJsonValue::Undefined, &status);
    EXPECT_EQ(status, 200);

    // One line is enough to make the meeting count as recording. Another capture request then
    // opens the teleprompter and flashes a message, and no second page is opened.
    line("a&b#c", "already on");
    controller->startMeetingCapture();
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(state().showMeeting());
    EXPECT_EQ(state().flash(), QString("🎙 a meeting is already recording — stop it first"));
    controller->startMeetingCapture();
    EXPECT_TRUE(state().showMeeting()) << "an open teleprompter stays open";
}

// The capture page lives under the engine's address as its API does, the base's own path kept.
TEST_F(NotchMeetingTest, TheCapturePageKeepsTheBasePath) {
    QList<QUrl> opened;
    controller->setBrowserOpenerForTesting([&](const QUrl& url) {
        opened << url;
        return true;
    });
    MenuAgentsModel::shared()->setAgents({rosterAgent("a1", "Ada")});
    MenuAgentsModel::shared()->setOnTopId("a1");
    // The base is tried with and without a trailing slash, and both must give the same address,
    // with neither a doubled nor a missing slash.
    for (const char* base : {"https://engine.example.net/ondrel", "https://engine.example.net/ondrel/"}) {
        store->settings->setEngineURLString(base);
        // Starts the controller again so that it works with the address just set.
        startWith({.expiryMs = 600000, .reconcileMs = 600000});
        controller->startMeetingCapture();
        ASSERT_FALSE(opened.isEmpty()) << base;
        // Taking the address out empties the list, so the check in the next round cannot pass on
        // an old entry.
        EXPECT_EQ(opened.takeLast().toString(QUrl::FullyEncoded), "https://engine.example.net/ondrel/capture?agent=a1") << base;
    }
}

TEST_F(NotchMeetingTest, TheGripResizesFromTheHeightTheDragStartedAtWithinLimits) {
    EXPECT_EQ(state().meetingHeight(), 148);
    // Each distance is measured from the start of the drag, not from the previous step. From 148,
    // a move of -200 would give -52 and stops at 48, and 300 would give 448 and stops at 290;
    // going back to 0 restores 148.
    const std::vector<std::pair<qreal, qreal>> drags = {{-10, 138}, {-200, 48}, {300, 290}, {0, 148}};
    for (const auto& [translation, height] : drags) {
        controller->dragMeetingGrip(translation);
        EXPECT_EQ(state().meetingHeight(), height) << translation;
    }
    controller->endMeetingGripDrag();
    // A new drag starts from the present 148. The second move gives 148 - 20 = 128; adding the two
    // moves up would give 118.
    controller->dragMeetingGrip(-10);
    controller->dragMeetingGrip(-20);
    EXPECT_EQ(state().meetingHeight(), 128);
}

TEST_F(NotchMeetingTest, AnAccountSwitchFlashesWhereTheAgentWent) {
    MenuAgentsModel::shared()->setAgents({rosterAgent("a1", "Ada")});
    // The flag chooses between the two wordings, and only the plain switch puts the account in
    // quotation marks. The last id is not in the roster, so the text says "agent" in place of a
    // name.
    const std::vector<std::tuple<QString, bool, QString>> cases = {
        {"a1", false, "⚠︎ Ada: switched to “work”"},
        {"a1", true, "⚠︎ Ada: fell back to work"},
        {"zz", true, "⚠︎ agent: fell back to work"},
    };
    for (const auto& [agent, fallback, text] : cases) {
        controller->notifyAccountSwitch(agent, "work", fallback);
        EXPECT_EQ(state().flash(), text);
    }
}
