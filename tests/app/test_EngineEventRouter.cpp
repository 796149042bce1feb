/*
 * Sends JSON frames from a simulated engine over a real socket into an EngineEventRouter and
 * checks what they change in an agents model and a notch controller. SetUp seeds agents a1 and a2,
 * makes the router the socket's receiver and then starts the model. The tests wait until the
 * socket is up before they send a frame, because one sent earlier could be lost. From there they
 * poll the model or the notch state with time-outs, since frames arrive through the event loop.
 * Frames are handled in order, so the effect of a later frame also shows that the earlier ones are
 * done.
 */
#include "agents/AgentsFixture.h"
#include "shell/EngineEventRouter.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"

#include <QJsonDocument>
#include <QSignalSpy>

namespace {

// Frames from the simulator, over a real socket, into a model of the test's own.
class EngineEventRouterTest : public AgentsModelTest {
protected:
    void SetUp() override {
        AgentsModelTest::SetUp();
        sim.setState(QJsonObject{{"agents", QJsonArray{agentJson("a1"), agentJson("a2")}}});
        model = makeModel(fast(60000, 20));
        router = std::make_unique<EngineEventRouter>(model.get(), &notchController);
        socket.setReceiver(router.get());
        model->start(settings());
    }
    // The socket counts as up once the engine has spoken on it; a frame that refreshes nothing.
    bool waitUntilUp() {
        // The simulator has to see the client first: a frame pushed while nobody is connected
        // would reach no one, and the wait below would time out.
        if (!QTest::qWaitFor([&] { return sim.wsStats().value("clients").toInt() == 1; }, 5000)) return false;
        sim.push(QJsonObject{{"type", "chat.done"}, {"agentId", "nobody"}});
        return QTest::qWaitFor([&] { return socket.connected(); }, 5000);
    }
    // The socket outlives the router here, so it must drop its pointer before the fixture's
    // members are destroyed.
    void TearDown() override { socket.setReceiver(nullptr); }

    NotchController notchController{&store.defaults};
    std::unique_ptr<MenuAgentsModel> model;
    // Declared last so that it is destroyed first: it holds plain pointers to the model and the
    // notch controller above.
    std::unique_ptr<EngineEventRouter> router;
};

} // namespace

TEST_F(EngineEventRouterTest, PushedFramesReachTheAgentsModel) {
    ASSERT_TRUE(waitForRoster(*model, 2));
    ASSERT_TRUE(waitUntilUp());

    sim.call("POST", "/__sim/agents/status", QJsonObject{{"agentId", "a2"}, {"status", "thinking"}});
    // Agents keep their seeded order, so index 1 is a2 and index 0 is a1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->agents().at(1).status == "thinking"; }, 5000));

    sim.call("POST", "/__sim/agents/host", QJsonObject{{"agentId", "a1"}, {"hostOffline", true}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->agents().at(0).hostOffline == true; }, 5000));
    // a2 is busy, so it is the top agent: a1 going offline raises no flash.
    EXPECT_EQ(notch.count("flash(A1 is offline, 3.5)"), 0);

    sim.call("POST", "/__sim/offline-llm", QJsonObject{{"available", false}, {"reason", "no model"}, {"agentIds", QJsonArray{"a1"}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->brainPausedAgentIds().contains("a1"); }, 5000));
    EXPECT_EQ(model->brainPausedReason(), QString("no model"));

    // The refresh-only kinds, and those that also refresh, bring a poll each.
    for (const char* kind : {"agent.avatar", "agent.onboarded", "quarantine", "attention", "pairing"}) {
        SCOPED_TRACE(kind);
        // The count is taken before the push, so polls already made do not satisfy the wait: with
        // 3 so far, it waits for the 4th.
        const int before = count("/api/agents");
        sim.push(QJsonObject{{"type", kind}});
        ASSERT_TRUE(waitForCount("/api/agents", before + 1));
    }
}

TEST_F(EngineEventRouterTest, NotchFramesGoToTheNotchWithoutTouchingTheRoster) {
    ASSERT_TRUE(waitForRoster(*model, 2));
    ASSERT_TRUE(waitUntilUp());
    // The spy starts after the first roster has loaded; that load would otherwise be counted too.
    QSignalSpy rosterChanged(model.get(), &MenuAgentsModel::agentsChanged);
    // Frames of every notch kind pass through the router's conversions; the status frame behind them
    // shows they were all handled in order.
    sim.push(QJsonObject{{"type", "cli.ask"}, {"agentId", "a1"}, {"id", "q1"},
                         {"questions", QJsonArray{QJsonObject{{"question", "Go?"}, {"options", QJsonArray{QJsonObject{{"label", "Yes"}}}}}}}});
    sim.push(QJsonObject{{"type", "files.show"}, {"payload", QJsonObject{{"agentId", "a1"}, {"items", QJsonArray{QJsonObject{{"path", "out/a.txt"}}}}}}});
    sim.push(QJsonObject{{"type", "credits.depleted"}, {"agentId", "a1"}, {"agentName", "A"}, {"message", "out"},
                         {"avatar", QJsonObject{{"rows", QJsonArray{"a"}}, {"colors", QJsonObject{{"a", "#FF0000"}}}}}});
    sim.push(QJsonObject{{"type", "chat.done"}, {"agentId", "a1"}});
    sim.call("POST", "/__sim/agents/status", QJsonObject{{"agentId", "a1"}, {"status", "running"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->agents().at(0).status == "running"; }, 5000));
    // The one change is a1 turning to running. A notch frame that touched the roster would make it
    // two or more.
    EXPECT_EQ(rosterChanged.count(), 1);
}

TEST_F(EngineEventRouterTest, ACommandLineQuestionOpensTheCardAndIsAnsweredInItsSession) {
    notchController.start(settings());
    ASSERT_TRUE(waitUntilUp());
    sim.call("POST", "/__sim/cli-ask",
             QJsonObject{{"agentId", "a1"}, {"id", "q7"}, {"sessionId", "s9"},
                         {"questions", QJsonArray{QJsonObject{{"question", "Go?"}, {"options", QJsonArray{QJsonObject{{"label", "Yes"}}, QJsonObject{{"label", "No"}}}}}}}});
    NotchState& s = *notchController.state();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.ask().has_value(); }, 5000));
    // The card's id is the frame's id behind a "cli-" prefix: q7 becomes cli-q7. The session id
    // travels separately and comes back in the answer.
    EXPECT_EQ(s.ask()->escalationId, "cli-q7");
    EXPECT_EQ(s.ask()->cliSessionId, std::optional<QString>("s9"));
    ASSERT_EQ(s.ask()->questions.value(0).options, QStringList({"Yes", "No"}));
    // Picks count from 1: with the options Yes and No, 2 is No, as the dispatched text below
    // shows.
    notchController.askPick(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requests("/api/agents/a1/dispatch").size() == 1; }, 5000));
    // The simulator keeps a request's body as a string inside its own JSON record, so it has to be
    // parsed a second time.
    const QJsonObject body =
        QJsonDocument::fromJson(sim.requests("/api/agents/a1/dispatch").at(0).toObject().value("body").toString().toUtf8())
            .object();
    EXPECT_EQ(body.value("text").toString(), "My answers to your questions:\n\nQ: Go?\nA: No");
    EXPECT_EQ(body.value("sessionId").toString(), "s9");
    EXPECT_TRUE(sim.requestsWithPrefix("/api/agents/a1/escalations").isEmpty()) << "a chat answer, not an escalation's";
}
