#include "NotchPanelFixture.h"
#include "support/EngineSim.h"

#include <QJsonArray>
#include <QQuickItem>

// The first run on the simulator as scripts/run starts it: its roster has one agent, and the main
// road (⌃⌥Space, a message, Return) ends in that agent's answer on a reply pill. (The roster is
// read here rather than polled: a poll's configuration would switch the shared controller's hot
// keys on, which would take the keys from this test's controller.)
TEST_F(NotchPanelTest, OnTheFirstRunTheSimulatorsAgentAnswersTheFirstMessageOnAPill) {
    EngineSim sim({"--demo-agent"});
    ASSERT_TRUE(sim.start());
    TestSettings engine(sim.baseURLString());
    const QJsonArray roster = sim.call("GET", "/api/agents").toObject().value("agents").toArray();
    ASSERT_EQ(roster.size(), 1);
    const std::optional<MenuAgent> agent = MenuAgent::fromJson(roster.first());
    ASSERT_TRUE(agent);
    MenuAgentsModel::shared()->setAgents({*agent});
    const QString agentId = agent->id;
    controller->start(engine.settings.get());
    ASSERT_NE(host, nullptr);
    controller->setHotkeyEnabled(true);

    QProcess::execute("xdotool", {"key", "ctrl+alt+space"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::input; }, 3000));
    auto* field = host->root()->findChild<QQuickItem*>("messageField");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 3000));
    QProcess::execute("xdotool", {"type", "--delay", "20", "hello there"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->root()->property("draft").toString() == "hello there"; }, 5000));
    QProcess::execute("xdotool", {"key", "Return"});

    ASSERT_TRUE(QTest::qWaitFor([&] { return state().presence().has_value(); }, 10000)) << "no reply";
    const NotchPresenceItem reply = *state().presence();
    EXPECT_EQ(reply.agentId, agentId);
    EXPECT_EQ(reply.kind, NotchPresenceItem::Kind::reply);
    EXPECT_TRUE(reply.text.startsWith("You wrote: hello there (")) << reply.text.toStdString();
    QQuickItem* pill = onScreen("presencePill");
    ASSERT_NE(pill, nullptr);
    QQuickItem* text = findInTree(pill, "presenceText");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->property("text").toString().startsWith("You wrote: hello there"));
    QTest::qWait(600); // the pill has come in
    saveShot(grabScreen(controller->visibleNotchRect().toAlignedRect().adjusted(-10, -10, 10, 10)), "first-run-reply");
}
