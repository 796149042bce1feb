/*
 * Checks the agents model, first on its own (value equality, the shared instance) and then against
 * a simulated engine over HTTP and a WebSocket. A test usually prepares the simulator's state or a
 * one-time override, starts the model or asks for a refresh, and waits, because replies arrive
 * through the event loop. It then checks the model's state, the requests the simulator logged and
 * the calls the notch recorded. Timings come from fast(): the first number is the tick interval
 * and the second the delay of a refresh, so an interval of 60000 keeps the timer out of a test.
 */
#include "agents/MenuAgentsModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
MenuAgent ann() {
    MenuAgent a;
    a.id = "a1";
    a.displayName = "Ann";
    a.emoji = "*";
    a.status = "ready";
    return a;
}
} // namespace

TEST(MenuAgent, OptionalFlagsKeepAbsentApartFromFalse) {
    MenuAgent unread = ann();
    // ann() leaves hasUnread unset, so this compares an explicit false with no value; equality
    // must tell them apart.
    unread.hasUnread = false;
    EXPECT_NE(unread, ann());
    EXPECT_EQ(ann(), ann());
    MenuAgent pictured = ann();
    pictured.avatar = AgentAvatar{.rows = {"r"}, .colors = {{"r", "#FF0000"}}};
    EXPECT_NE(pictured, ann());
}

// shared() hands out the same instance again, so whatever is set here would outlive the test if
// the roster were not emptied at the end.
TEST(MenuAgentsModel, EveryRosterIsAnnounced) {
    MenuAgentsModel* model = MenuAgentsModel::shared();
    ASSERT_EQ(MenuAgentsModel::shared(), model);
    QSignalSpy changed(model, &MenuAgentsModel::agentsChanged);
    model->setAgents({ann()});
    // A poll that brings the same roster is news too.
    model->setAgents({ann()});
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(model->agents(), QList<MenuAgent>{ann()});
    EXPECT_EQ(model->property("agents").value<QList<MenuAgent>>(), QList<MenuAgent>{ann()});
    model->setAgents({});
    EXPECT_TRUE(model->agents().isEmpty());
}

// ---- Against the simulator

#include "AgentsFixture.h"
#include "common/SparseTicker.h"

#include <QElapsedTimer>
#include <QTimer>
#include <utility>

namespace {
// Counts the attempts to open the socket from the request log, where they carry the method "WS". A
// refused attempt counts too, which the number of connections would not show.
int socketOpenings(EngineSim& sim) {
    int n = 0;
    for (const QJsonValue& r : sim.requests("/ws")) n += r.toObject().value("method").toString() == "WS";
    return n;
}
} // namespace

// One connection per engine: starts while the socket holds the engine (each showing of a window)
// send no new round and keep the connection; a start after the socket was lost polls and connects.
TEST_F(AgentsModelTest, StartsForTheSameEngineKeepTheSocketAndSendOneRound) {
    sim.setState(QJsonObject{{"agents", QJsonArray{agentJson("a1")}}});
    // The slow /api/config reply holds the first round open for about 600 ms, so that the second
    // start falls inside it.
    sim.override(QJsonObject{{"path", "/api/config"}, {"delayMs", 600}, {"json", QJsonObject{{"lan", false}}}, {"times", 1}});
    auto model = makeModel(fast(60000));
    model->start(settings());
    ASSERT_TRUE(model->pollRoundOpen());
    model->start(settings()); // the round is still open, the socket still opening
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.connected() || sim.wsStats().value("clients").toInt() == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->pollRoundOpen(); }, 5000));
    model->start(settings()); // the round closed, the socket open
    model->start(settings());
    // The last two starts found the socket open; had either begun a round, it would be open now
    // and /api/agents would be counted twice.
    EXPECT_FALSE(model->pollRoundOpen());
    EXPECT_EQ(count("/api/agents"), 1);
    EXPECT_EQ(count("/api/config"), 1);
    // One connection, one attempt and no close code together rule out a socket that was closed and
    // opened again.
    EXPECT_EQ(sim.wsStats().value("connections").toInt(), 1);
    EXPECT_EQ(socketOpenings(sim), 1);
    EXPECT_TRUE(sim.wsStats().value("closeCodes").toArray().isEmpty());
    EXPECT_EQ(model->findChildren<SparseTicker*>().size(), 1);
    EXPECT_TRUE(model->engineReachable());

    // The engine drops the socket and refuses new ones: the next start polls and tries again.
    sim.setState(QJsonObject{{"refuseSockets", true}});
    sim.call("POST", "/__sim/ws/close", QJsonObject{{"terminate", true}});
    // A start sends nothing while the socket holds this engine, so the loss must have reached the
    // client before the next one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !socket.holds(*settings()); }, 5000));
    model->start(settings());
    ASSERT_TRUE(waitForCount("/api/agents", 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return socketOpenings(sim) >= 2; }, 5000));
}

TEST_F(AgentsModelTest, OneTimerTicksAtItsIntervalAndPollsWhileTheSocketIsDown) {
    sim.setState(QJsonObject{{"agents", QJsonArray{agentJson("a1")}}, {"refuseSockets", true}});
    auto model = makeModel(fast(200));
    QElapsedTimer clock;
    clock.start();
    model->start(settings());
    model->start(settings());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->pollTick() >= 3; }, 5000));
    // The third tick is due at 3 * 200 = 600 ms, less 50 for timer slack. Had the second start
    // added a timer of its own, the third tick would have come at about 400 ms.
    EXPECT_GE(clock.elapsed(), 3 * 200 - 50);
    EXPECT_FALSE(socket.connected());
    ASSERT_TRUE(waitForCount("/api/agents", 1 + model->pollTick()));
    EXPECT_EQ(model->findChildren<SparseTicker*>().size(), 1);
}

// A refresh asked for while a round is open is not lost: it polls once that round has closed.
TEST_F(AgentsModelTest, ARefreshDuringAnOpenRoundPollsAfterIt) {
    // The refresh falls due after 50 ms, well within the 700 ms the first reply takes.
    auto model = makeModel(fast(60000, 50));
    sim.override(QJsonObject{{"path", "/api/agents"}, {"delayMs", 700}, {"json", QJsonObject{{"agents", QJsonArray{}}}}, {"times", 1}});
    model->start(settings());
    model->requestRefresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return count("/api/agents") == 2; }, 5000));
    const QJsonArray polls = sim.requests("/api/agents");
    // The second round went out only after the first one's slow reply.
    EXPECT_GE(polls.at(1).toObject().value("at").toDouble() - polls.at(0).toObject().value("at").toDouble(), 600);
}

// A poll reply longer than the limit is read no further. For the roster (one agent with a huge
// avatar makes one) the engine did answer: it stays reachable, the last roster stays, and the model
// says what happened until a roster is read again.
TEST_F(AgentsModelTest, ARosterOverTheLimitSaysSoAndKeepsTheLastOne) {
    MenuAgentsModel::Timings t = fast();
    t.pollReplyLimitBytes = 64 * 1024;
    auto model = makeModel(t);
    sim.setState(QJsonObject{{"agents", QJsonArray{agentJson("a1")}}});
    model->start(settings());
    ASSERT_TRUE(waitForRoster(*model, 1));
    ASSERT_TRUE(model->engineReachable());
    EXPECT_EQ(model->rosterProblem(), "");
    const QList<MenuAgent> roster = model->agents();

    QJsonObject huge = agentJson("a2");
    // 100 rows of 1000 characters make 100,000, well over the 64 * 1024 = 65,536 bytes allowed,
    // whatever the rest of the reply adds.
    huge.insert("avatar", QJsonObject{{"rows", QJsonArray::fromStringList(QStringList(100, QString(1000, 'a')))},
                                      {"colors", QJsonObject{{"a", "#FF0000"}}}});
    sim.setState(QJsonObject{{"agents", QJsonArray{huge}}});
    QSignalSpy problem(model.get(), &MenuAgentsModel::rosterProblemChanged);
    QSignalSpy reach(model.get(), &MenuAgentsModel::engineReachableChanged);
    model->requestRefresh();
    ASSERT_TRUE(problem.wait(5000));
    EXPECT_EQ(model->rosterProblem().toStdString(), "\u26A0\uFE0E the engine's agent list is over 64 kB and was not read");
    EXPECT_TRUE(model->engineReachable());
    // The signal is sent although the value was and stays true, so a listener can't take it as a
    // sign of change.
    EXPECT_GE(reach.count(), 1);
    EXPECT_EQ(model->agents(), roster);

    sim.setState(QJsonObject{{"agents", QJsonArray{agentJson("a1"), agentJson("a3")}}});
    model->requestRefresh();
    ASSERT_TRUE(waitForRoster(*model, 2));
    EXPECT_EQ(model->rosterProblem(), "");
    EXPECT_TRUE(model->engineReachable());
}

TEST_F(AgentsModelTest, PollsEveryTickWhileTheSocketIsDown) {
    sim.setState(QJsonObject{{"refuseSockets", true}});
    auto model = makeModel(fast(100));
    model->start(settings());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->pollTick() >= 5; }, 5000));
    // Taken once, as the timer goes on: each path is owed the start's poll and one for each tick
    // counted so far.
    const int ticks = model->pollTick();
    EXPECT_FALSE(socket.connected());
    for (const char* path : {"/api/agents", "/api/status/resources", "/api/config", "/api/pair/info"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(waitForCount(path, 1 + ticks));
    }
}

TEST_F(AgentsModelTest, PollsEverySixthTickWhileTheSocketIsUp) {
    sim.setState(QJsonObject{{"helloFrame", QJsonObject{{"type", "agent.onboarded"}}}});
    auto model = makeModel(fast(100));
    std::vector<std::pair<int, bool>> ticks; // tick number, socket up at that tick
    QObject::connect(model.get(), &MenuAgentsModel::pollTicked, [&] {
        ticks.emplace_back(model->pollTick(), socket.connected());
    });
    // Derives the number of polls from the recorded ticks: one for the start, one for each tick
    // with the socket down, one for each multiple of six with it up. Ticks 1 (down), 6 and 12 (up)
    // give 1 + 1 + 2 = 4.
    auto expectedPolls = [&] {
        int n = 1; // the start's own poll
        for (const auto& [tick, up] : ticks) n += !up || tick % 6 == 0;
        return n;
    };
    model->start(settings());
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.connected(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->pollTick() >= 14; }, 10000));
    // While the socket is up the timer wakes only for the ticks that poll; the others are counted.
    const auto upTicks = std::count_if(ticks.begin(), ticks.end(), [](const auto& t) { return t.second; });
    ASSERT_GE(upTicks, 2);
    for (const auto& [tick, up] : ticks)
        if (up) EXPECT_EQ(tick % 6, 0) << "woke for tick " << tick;
    ASSERT_TRUE(waitForCount("/api/agents", expectedPolls()));
    // One polling tick more, and the count is exact: the ticks in between stayed quiet.
    const int seen = model->pollTick();
    // Six ticks in a row hold one multiple of six, so at least one more poll falls in this
    // stretch.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->pollTick() >= seen + 6; }, 5000));
    ASSERT_TRUE(waitForCount("/api/agents", expectedPolls()));
    EXPECT_EQ(count("/api/agents"), expectedPolls());
    const auto downTicks = int(ticks.size()) - int(upTicks);
    // An upper bound that counts the multiples of six from the tick number instead of the recorded
    // wakes: start, down ticks, multiples passed, and one to spare. At tick 20, with one down
    // tick, it is 1 + 1 + 3 + 1 = 6.
    EXPECT_LE(expectedPolls(), 1 + downTicks + model->pollTick() / 6 + 1);
}

TEST_F(AgentsModelTest, AWrongRosterMarksTheEngineUnreachableAndKeepsTheRoster) {
    sim.setState(QJsonObject{{"agents", QJsonArray{agentJson("a1"), agentJson("a2", "thinking")}}});
    MenuAgentsModel::Timings t = fast(60000, 20);
    // Lets the reply that stalls fail after 400 ms, long before the 5000 ms the loop waits.
    t.pollTimeoutMs = 400;
    auto model = makeModel(t);
    model->start(settings());
    ASSERT_TRUE(waitForRoster(*model, 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->engineReachable(); }, 5000));
    const QList<MenuAgent> roster = model->agents();

    struct Case {
        const char* name;
        QJsonObject rule;
        bool reachable;
    };
    auto answer = [](const QJsonValue& json, int status = 200) {
        return QJsonObject{{"method", "GET"}, {"path", "/api/agents"}, {"json", json}, {"status", status}, {"times", 1}};
    };
    // One agent that does not decode spoils the whole reply: the valid a1 beside it is not taken
    // either.
    QJsonObject noStatus = agentJson("a3");
    noStatus.remove("status");
    const Case cases[] = {
        {"an agent without status", answer(QJsonObject{{"agents", QJsonArray{agentJson("a1"), noStatus}}}), false},
        {"an empty object", answer(QJsonObject{}), false},
        {"agents not a list", answer(QJsonObject{{"agents", "a1"}}), false},
        {"another member not a list of agents", answer(QJsonObject{{"agents", QJsonArray{}}, {"total", 2}}), false},
        {"a list at the top", answer(QJsonArray{agentJson("a1")}), false},
        {"not JSON", QJsonObject{{"path", "/api/agents"}, {"raw", "<html>"}, {"times", 1}}, false},
        {"no answer in time", QJsonObject{{"path", "/api/agents"}, {"stall", true}, {"times", 1}}, false},
        // The status is never looked at: a body that decodes is used.
        {"a 500 with a roster", answer(QJsonObject{{"agents", QJsonArray{agentJson("a1"), agentJson("a2", "thinking")}}}, 500), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.override(c.rule);
        // The loop waits on this signal even from one unreachable result to the next, so it has to
        // be sent for each result, not just when the value flips.
        QSignalSpy reachable(model.get(), &MenuAgentsModel::engineReachableChanged);
        model->requestRefresh();
        ASSERT_TRUE(reachable.wait(5000));
        EXPECT_EQ(model->engineReachable(), c.reachable);
        // The last case answers with the very same roster, so this holds whether a reply was
        // dropped or used.
        EXPECT_EQ(model->agents(), roster);
    }
}

TEST_F(AgentsModelTest, ConfigurationFillsTheNotchSwitchesAndItsDefaults) {
    notch.prefs.notchEnabled = false; // so the notch must be placed anew
    notch.prefs.approvals = false;
    notch.prefs.muteFullscreen = true;
    sim.setState(QJsonObject{{"config", QJsonObject{{"lan", true}}}});
    auto model = makeModel(fast(60000, 20));
    QSignalSpy configured(model.get(), &MenuAgentsModel::lanEnabledChanged);
    model->start(settings());
    ASSERT_TRUE(configured.wait(5000));
    EXPECT_TRUE(model->lanEnabled());
    EXPECT_FALSE(model->requireTls());
    EXPECT_TRUE(model->connectURLs().isEmpty());
    EXPECT_TRUE(model->hotkeyEnabled());
    NotchEventPrefs expected; // every switch on but muteFullscreen
    EXPECT_EQ(notch.prefs, expected);
    // The notch is repositioned because notchEnabled went from false to true. muteFullscreen went
    // from true to false as well, and that alone does not call refreshFullscreen().
    EXPECT_EQ(notch.calls, (std::vector<std::string>{"setHotkeyEnabled(true)", "setEventPrefs()", "reposition()"}));

    struct Case {
        const char* name;
        QJsonObject config;
        std::vector<std::string> calls;
    };
    // setHotkeyEnabled and setEventPrefs come with each accepted reply, the other calls only with
    // changed switches. In "everything" hideFullscreen goes from on to off, and both reposition()
    // and refreshFullscreen() are expected.
    const Case cases[] = {
        {"https without enabled",
         QJsonObject{{"lan", false}, {"https", QJsonObject{{"urls", QJsonArray{"https://box:4601"}}}}},
         {"setHotkeyEnabled(true)", "setEventPrefs()"}},
        {"everything",
         QJsonObject{{"lan", true}, {"requireTls", true}, {"quickInputHotkey", false},
                     {"https", QJsonObject{{"enabled", true}, {"urls", QJsonArray{"https://box:4601", "https://10.0.0.2:4601"}}}},
                     {"notchEnabled", true}, {"notchMessages", false}, {"notchAllActivity", false},
                     {"notchHideFullscreen", false}, {"notchMuteFullscreen", true}, {"notchRespectFocus", false},
                     {"notchEvents", QJsonObject{{"approvals", false}, {"money", false}, {"credits", QJsonValue::Null}}}},
         {"setHotkeyEnabled(false)", "setEventPrefs()", "reposition()", "refreshFullscreen()"}},
        {"the same again", QJsonObject(), {"setHotkeyEnabled(false)", "setEventPrefs()"}},
    };
    QJsonObject last;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty config stands for the one before, so the third case repeats the second reply
        // and shows which calls need no change.
        if (!c.config.isEmpty()) last = c.config;
        sim.setState(QJsonObject{{"config", last}});
        notch.calls.clear();
        QSignalSpy replied(model.get(), &MenuAgentsModel::connectURLsChanged);
        model->requestRefresh();
        ASSERT_TRUE(replied.wait(5000));
        EXPECT_EQ(notch.calls, c.calls);
    }
    EXPECT_TRUE(model->lanEnabled());
    EXPECT_TRUE(model->requireTls());
    EXPECT_EQ(model->connectURLs(), (QStringList{"https://box:4601", "https://10.0.0.2:4601"}));
    EXPECT_FALSE(model->hotkeyEnabled());
    // credits is left at its default, on: a null member counts as absent, while approvals and
    // money were sent as false.
    NotchEventPrefs all;
    all.messages = all.allActivity = all.hideFullscreen = all.respectFocus = false;
    all.muteFullscreen = true;
    all.approvals = all.money = false;
    EXPECT_EQ(notch.prefs, all);

    // Without "lan", or with a malformed member, nothing changes at all.
    for (const QJsonObject& broken : {QJsonObject{{"requireTls", false}},
                                      QJsonObject{{"lan", false}, {"notchEvents", QJsonObject{{"asks", "no"}}}},
                                      QJsonObject{{"lan", false}, {"https", QJsonObject{{"urls", "x"}}}}}) {
        sim.setState(QJsonObject{{"config", broken}});
        notch.calls.clear();
        ASSERT_TRUE(refreshAndSettle(*model));
        EXPECT_TRUE(notch.calls.empty());
        // Two of these replies carry "lan": false, so true here shows that a reply is taken whole
        // or not at all.
        EXPECT_TRUE(model->lanEnabled());
        EXPECT_TRUE(model->requireTls());
    }
}

// The cases depend on their order: a malformed reply must leave what the first one set, and a
// valid one replaces it all, so "paused without agents" also drops the old "soon".
TEST_F(AgentsModelTest, OfflineModelReplies) {
    auto model = makeModel(fast(60000, 20));
    struct Case {
        const char* name;
        QJsonValue resources;
        QStringList paused;
        std::optional<QString> reason;
        std::optional<QString> resume;
    };
    const Case cases[] = {
        {"paused", QJsonObject{{"offlineLlm", QJsonObject{{"available", false}, {"reason", "no model"}, {"resumeWhen", "soon"}, {"agentIds", QJsonArray{"a2", "a1"}}}}},
         {"a1", "a2"}, QString("no model"), QString("soon")},
        {"malformed: nothing changes", QJsonObject{{"offlineLlm", QJsonObject{{"reason", "x"}}}}, {"a1", "a2"}, QString("no model"), QString("soon")},
        {"a list: nothing changes", QJsonArray{}, {"a1", "a2"}, QString("no model"), QString("soon")},
        {"paused without agents", QJsonObject{{"offlineLlm", QJsonObject{{"available", false}, {"reason", "r"}}}}, {}, QString("r"), std::nullopt},
        {"available", QJsonObject{{"offlineLlm", QJsonObject{{"available", true}, {"reason", "r"}, {"agentIds", QJsonArray{"a1"}}}}}, {}, std::nullopt, std::nullopt},
        {"no offlineLlm", QJsonObject{}, {}, std::nullopt, std::nullopt},
    };
    model->start(settings());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.setState(QJsonObject{{"resources", c.resources}});
        ASSERT_TRUE(refreshAndSettle(*model));
        // The ids are kept as a set but the property lists them sorted: a reply of a2, a1 reads
        // a1, a2.
        EXPECT_EQ(model->property("brainPausedAgentIds").toStringList(), c.paused);
        EXPECT_EQ(model->brainPausedReason(), c.reason);
        EXPECT_EQ(model->brainPausedResumeWhen(), c.resume);
    }
}

TEST_F(AgentsModelTest, RequestRefreshMergesABurstIntoOnePoll) {
    auto model = makeModel(fast(60000, 300));
    model->requestRefresh(); // never started: nothing
    model->start(settings());
    ASSERT_TRUE(waitForCount("/api/agents", 1));
    QElapsedTimer sinceLast;
    // Each request starts the delay again: with the last one about 200 ms after the first, the
    // poll is due 300 ms after the last. Were the delay counted from the first, it would come
    // about 100 ms after the last.
    for (int i = 0; i < 3; ++i) {
        model->requestRefresh();
        sinceLast.start();
        if (i < 2) QTest::qWait(100);
    }
    ASSERT_TRUE(waitForCount("/api/agents", 2));
    EXPECT_GE(sinceLast.elapsed(), 300 - 20);
    // A later refresh is a poll of its own; the burst made exactly one.
    model->requestRefresh();
    ASSERT_TRUE(waitForCount("/api/agents", 3));
    EXPECT_EQ(count("/api/agents"), 3);
}

TEST_F(AgentsModelTest, DecidePairRemovesTheDeviceAtOnceAndPollsAgain) {
    sim.setState(QJsonObject{{"pending", QJsonArray{QJsonObject{{"id", "p1"}, {"name", "Phone"}, {"ip", "10.0.0.2"}, {"sas", "12 34"}},
                                                    QJsonObject{{"id", "p2"}, {"name", "Pad"}, {"ip", "10.0.0.3"}}}}});
    auto model = makeModel();
    model->start(settings());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->pending().size() == 2; }, 5000));
    EXPECT_EQ(model->pending().at(0).sas, QString("12 34"));
    EXPECT_FALSE(model->pending().at(1).sas);

    // The boolean picks the path, true for approve and false for reject; the POST has an empty
    // body, so the path carries the whole decision.
    model->decidePair("p1", true, settings());
    ASSERT_EQ(model->pending().size(), 1); // at once, before the engine answers
    EXPECT_EQ(model->pending().at(0).id, "p2");
    ASSERT_TRUE(waitForCount("/api/pair/info", 2));
    const QJsonArray decisions = sim.requests("/api/pair/p1/approve");
    ASSERT_EQ(decisions.size(), 1);
    EXPECT_EQ(decisions.at(0).toObject().value("method").toString(), "POST");
    EXPECT_EQ(decisions.at(0).toObject().value("body").toString(), "");

    // The engine still lists the device: the poll after the decision brings it back.
    sim.setState(QJsonObject{{"keepPending", true}});
    QSignalSpy pendingChanged(model.get(), &MenuAgentsModel::pendingChanged);
    model->decidePair("p2", false, settings());
    // The removal is only local and lasts until the next answer: the list goes from empty back to
    // one device when the poll reports p2 again.
    EXPECT_TRUE(model->pending().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->pending().size() == 1; }, 5000));
    EXPECT_EQ(model->pending().at(0).id, "p2");
    EXPECT_EQ(sim.requests("/api/pair/p2/reject").size(), 1);

    // An id is one path segment.
    model->decidePair("../agents/x?y#z", true, settings());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requestsWithPrefix("/api/pair/..").size() == 1; }, 5000));
    EXPECT_EQ(sim.requestsWithPrefix("/api/pair/..").at(0).toObject().value("path").toString(),
              "/api/pair/..%2Fagents%2Fx%3Fy%23z/approve");
    EXPECT_TRUE(sim.requests("/api/agents/x").isEmpty());
}

TEST_F(AgentsModelTest, LocalEngineGetsNoTokenAndItsPairingsPolled) {
    auto model = makeModel();
    model->start(settings());
    for (const char* path : {"/api/agents", "/api/status/resources", "/api/config", "/api/pair/info"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(waitForCount(path, 1));
        EXPECT_FALSE(headersOf(sim.requests(path).at(0)).contains("x-ondrel-token"));
    }
    // The change goes out as a PATCH to the path the poll reads with GET, so it is the second
    // request logged there.
    model->setHotkeyEnabled(false, settings());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requests("/api/config").size() == 2; }, 5000));
    const QJsonObject patch = sim.requests("/api/config").at(1).toObject();
    EXPECT_EQ(patch.value("method").toString(), "PATCH");
    // Compared as a whole object: the patch must name this one key, so that no other setting is
    // sent along.
    EXPECT_EQ(QJsonDocument::fromJson(patch.value("body").toString().toUtf8()).object(),
              (QJsonObject{{"quickInputHotkey", false}}));
    EXPECT_EQ(headersOf(patch).value("content-type").toString(), "application/json");
    EXPECT_FALSE(headersOf(patch).contains("x-ondrel-token"));
    EXPECT_FALSE(model->hotkeyEnabled());
    EXPECT_EQ(notch.count("setHotkeyEnabled(false)"), 1);
}

TEST_F(AgentsModelTest, RemoteEngineGetsTheTokenOnEveryRequestAndNoPairingPoll) {
    // The token holds / and +, which percent-encoding would alter; the header must carry it
    // exactly as stored.
    store.makeRemote(sim.baseURLString(), "t0k/en+1");
    auto model = makeModel(fast(60000, 20));
    model->start(settings());
    for (const char* path : {"/api/agents", "/api/status/resources", "/api/config"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(waitForCount(path, 1));
        EXPECT_EQ(headersOf(sim.requests(path).at(0)).value("x-ondrel-token").toString(), "t0k/en+1");
    }
    model->setHotkeyEnabled(true, settings());
    model->dispatch("a1", "hello", {}, {}, std::nullopt, std::nullopt, std::nullopt, settings());
    model->sendToConversation("a1", "slack", "t1", "hi", settings());
    model->decidePair("p1", true, settings());
    ASSERT_TRUE(waitForCount("/api/config", 2));
    ASSERT_TRUE(waitForCount("/api/agents/a1/dispatch", 1));
    ASSERT_TRUE(waitForCount("/api/conversations/send", 1));
    ASSERT_TRUE(waitForCount("/api/pair/p1/approve", 1));
    ASSERT_TRUE(waitForCount("/api/agents", 2)); // the poll after the decision
    for (const char* path : {"/api/config", "/api/agents/a1/dispatch", "/api/conversations/send"}) {
        SCOPED_TRACE(path);
        for (const QJsonValue& r : sim.requests(path))
            EXPECT_EQ(headersOf(r).value("x-ondrel-token").toString(), "t0k/en+1");
    }
    // The pairing decision goes without it, and a remote engine's pairings are never asked.
    EXPECT_FALSE(headersOf(sim.requests("/api/pair/p1/approve").at(0)).contains("x-ondrel-token"));
    // The start's poll, the PATCH and the poll after the decision make three. Waiting for the
    // third lets the second round get under way before /api/pair/info is found unasked, so the
    // check covers more than the start's poll.
    ASSERT_TRUE(waitForCount("/api/config", 3));
    EXPECT_TRUE(sim.requests("/api/pair/info").isEmpty());
}

// An avatar beyond any real one (a huge grid, hundreds of colours) is no avatar: the agent is kept
// and drawn with the fallback glyph. One at the bounds is kept.
TEST_F(AgentsModelTest, AnAvatarBeyondTheBoundsIsDroppedAndTheAgentKept) {
    // The pairs probe the limits: a grid of 64 is kept and 65 is not, 256 colours are kept and 300
    // are not. The other value stays small, so each bound is tested by itself.
    struct Case {
        int grid, colours;
        bool kept;
    } cases[] = {{64, 2, true}, {65, 2, false}, {300, 3, false}, {8, 256, true}, {8, 300, false}};
    auto model = makeModel();
    bool started = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.grid << " cells, " << c.colours << " colours");
        sim.call("POST", "/__sim/agents/many", QJsonObject{{"count", 3}, {"avatarGrid", c.grid}, {"colors", c.colours}});
        QSignalSpy roster(model.get(), &MenuAgentsModel::rosterReplaced);
        // An earlier round still open could bring the previous roster and be taken for this case's
        // answer, so it must close first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->pollRoundOpen(); }, 5000));
        if (!started) model->start(settings());
        else model->requestRefresh();
        started = true;
        ASSERT_TRUE(roster.wait(5000));
        ASSERT_EQ(model->agents().size(), 3);
        EXPECT_EQ(model->agents().first().avatar.has_value(), c.kept);
        // Dropping an avatar is no decoding failure: the reply counts as good, unlike one with an
        // agent that lacks its status.
        EXPECT_TRUE(model->engineReachable());
    }
}

// An agent or a device without an id is no item: the others stand, and nothing is ever asked of it.
TEST_F(AgentsModelTest, AnEmptyIdIsNoAgentAndNoDevice) {
    sim.setState(QJsonObject{
        {"agents", QJsonArray{agentJson(""), agentJson("a1")}},
        {"pending", QJsonArray{QJsonObject{{"id", ""}, {"name", "Ghost"}, {"ip", "10.0.0.9"}},
                               QJsonObject{{"id", "p1"}, {"name", "Phone"}, {"ip", "10.0.0.2"}}}}});
    auto model = makeModel();
    model->start(settings());
    // Agents and pairings come in separate replies, so both lists are awaited before either is
    // checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->agents().isEmpty() && !model->pending().isEmpty(); }, 5000));
    ASSERT_EQ(model->agents().size(), 1);
    EXPECT_EQ(model->agents().at(0).id, "a1");
    ASSERT_EQ(model->pending().size(), 1);
    EXPECT_EQ(model->pending().at(0).id, "p1");
}
