/*
 * Pushes attention frames through a simulated engine and checks, for four mixes of message
 * preference, main window state and frame, which outlet reacts and that a repeated push counts
 * once. A frame travels from EngineSim over EngineSocket to EngineEventRouter, and ends as a pill
 * in the notch state or as a call on the notification server. The cases share one controller and
 * one server: pills are cleared before each case, while notifications pile up and are compared
 * with a count taken before the push. A probe frame closes each case, so that absence can be
 * asserted without a fixed sleep.
 */
#include "NotchPanelFixture.h"
#include "shell/EngineEventRouter.h"
#include "app/EngineSocket.h"
#include "app/MainWindowPresence.h"
#include "app/NotificationManager.h"
#include "platform/DesktopNotifications.h"
#include "support/RosterAgent.h"
#include "support/EngineSim.h"
#include "support/NotificationServerThread.h"

#include <QElapsedTimer>
#include <QWindow>

// Attention requests pushed by the simulator over the real event socket, routed by the routing
// table to the notch, to a system notification on a notification server of the test's own, or to
// the open main window, which shows them itself.
namespace {

// The main window outcome is checked by absence: no pill and no notification for the agent.
enum class Where { notch, notification, mainWindow };

class NotchAttentionTest : public NotchPanelTest {
protected:
    void SetUp() override {
        NotchPanelTest::SetUp();
        ASSERT_TRUE(sim.start());
        // The settings take the simulator's address, so the simulator has to be running before
        // they are built.
        engine = std::make_unique<TestSettings>(sim.baseURLString());
        router = std::make_unique<EngineEventRouter>(MenuAgentsModel::shared(), controller.get());
        socket.setReceiver(router.get());
        MenuAgentsModel::shared()->setAgents({rosterAgent("a1", "Scout"), rosterAgent("a2", "Pilot"),
                                              rosterAgent("probe", "Probe")});
        controller->start(engine->settings.get());
        ASSERT_NE(host, nullptr);
        socket.start(engine->settings.get());
        // Each push below must report exactly one client reached, so the test may not begin until
        // the socket has connected.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim.wsStats().value("clients").toInt() == 1; }, 10000));
    }
    void TearDown() override {
        MainWindowPresence::shared().setWindow(nullptr);
        // The router holds a plain pointer to the base fixture's controller, so frames are cut off
        // from it before the base tears down.
        socket.setReceiver(nullptr);
        NotchPanelTest::TearDown();
    }
    // The notifications the server was sent, read on its own thread.
    QList<TestNotificationServer::Call> notified() {
        QList<TestNotificationServer::Call> calls;
        // The blocking call keeps the local list alive while the server's thread fills it through
        // the reference. Called from the server's own thread it would deadlock.
        QMetaObject::invokeMethod(server.server(), [&] { calls = server.server()->calls(); }, Qt::BlockingQueuedConnection);
        return calls;
    }
    int notificationsTitled(const QString& title) {
        int count = 0;
        for (const auto& call : notified()) count += call.summary == title ? 1 : 0;
        return count;
    }
    int pillsOf(const QString& agentId) {
        int count = 0;
        for (const NotchPresenceItem& item : state().queue()) count += item.agentId == agentId ? 1 : 0;
        return count;
    }

    // The server and the client are both initialised from this name, so it has to stay declared
    // above them.
    const QString service = TestNotificationServer::uniqueServiceName();
    NotificationServerThread server{service, std::nullopt};
    NotificationManager notifications{new DesktopNotifications(service)}; // it owns the client
    EngineSim sim;
    std::unique_ptr<TestSettings> engine;
    std::unique_ptr<EngineEventRouter> router;
    EngineSocket socket;
};

} // namespace

TEST_F(NotchAttentionTest, EachPushGoesWhereTheRoutingTableSaysOnce) {
    QWindow mainWindow;
    mainWindow.resize(300, 200);
    struct Case {
        const char* name;
        bool messages;       // the notch may show messages
        bool mainWindowOpen;
        QJsonObject frame;
        Where expected;
    };
    const QJsonObject mention{{"type", "attention"}, {"agentId", "a1"}, {"sessionId", "s_1"}, {"reason", "look at the build"}};
    // Both variants start as copies of the mention. The thread moves to a2 and gains a channel and
    // thread id; the money request stays with a1 in the same session but carries another reason.
    QJsonObject thread = mention;
    thread.insert("agentId", "a2");
    thread.insert("channel", "slack");
    thread.insert("threadId", "t7");
    QJsonObject money = mention;
    money.insert("kind", "money");
    money.insert("reason", "the card was declined");
    const QList<Case> cases{
        {"the notch shows it while the main window is closed", true, false, mention, Where::notch},
        {"the open main window shows it itself", true, true, money, Where::mainWindow},
        {"a thread reaches the notch past the open main window", true, true, thread, Where::notch},
        {"with messages off in the notch it is a system notification", false, false, money, Where::notification},
    };
    int probes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state().setQueue({});
        // The current preferences are read first, so only the messages switch differs between
        // cases.
        NotchEventPrefs prefs = controller->eventPrefs();
        prefs.messages = c.messages;
        controller->setEventPrefs(prefs);
        if (c.mainWindowOpen) {
            mainWindow.show();
            MainWindowPresence::shared().setWindow(&mainWindow);
        } else {
            mainWindow.hide();
            MainWindowPresence::shared().setWindow(nullptr);
        }
        const QString agentId = c.frame.value("agentId").toString();
        const QString title = agentId == "a1" ? "Scout" : "Pilot";
        // Earlier notifications stay in the server's list, so only the increase counts. If one
        // Scout notification was there before, two pushes of one request must bring the count to
        // 2, not 3.
        const int notifiedBefore = notificationsTitled(title);

        QElapsedTimer sinceFirst;
        sinceFirst.start();
        ASSERT_EQ(sim.push(c.frame), 1);
        ASSERT_EQ(sim.push(c.frame), 1) << "the same request again at once";
        if (c.expected == Where::notch) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return pillsOf(agentId) == 1; }, 4000));
            // The clock started before the first push, so this limit also covers the time both
            // pushes took.
            EXPECT_LT(sinceFirst.elapsed(), 4000);
            ASSERT_TRUE(state().presence());
            EXPECT_EQ(state().presence()->text, "look at the build");
            EXPECT_TRUE(QTest::qWaitFor([&] { return panel()->isVisible(); }, 3000)) << "the panel shows the pill";
        } else if (c.expected == Where::notification) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return notificationsTitled(title) == notifiedBefore + 1; }, 4000));
            EXPECT_LT(sinceFirst.elapsed(), 4000);
            EXPECT_EQ(notified().last().body, "the card was declined");
        }

        // A thread from another agent after them: once it has arrived, so have both pushes above.
        // Each with a session of its own, so no probe is taken for a repeat of the one before.
        ++probes;
        QJsonObject probe{{"type", "attention"}, {"agentId", "probe"}, {"sessionId", QString("p_%1").arg(probes)},
                          {"channel", "c"}, {"threadId", QString("probe%1").arg(probes)}};
        // The probe follows the messages preference as well: it may end as a pill or as a
        // notification, so the wait below accepts either. Earlier probe notifications are
        // discounted by this number.
        const int probesNotified = notificationsTitled("Probe");
        ASSERT_EQ(sim.push(probe), 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pillsOf("probe") == 1 || notificationsTitled("Probe") > probesNotified; },
                                    5000));
        // Checked again after the probe, because the waits above could end on the first push,
        // before a wrongly accepted repeat had shown up as a second pill or notification.
        EXPECT_EQ(pillsOf(agentId), c.expected == Where::notch ? 1 : 0);
        EXPECT_EQ(notificationsTitled(title) - notifiedBefore, c.expected == Where::notification ? 1 : 0);
        if (c.expected == Where::mainWindow) EXPECT_FALSE(state().presence() && state().presence()->agentId == agentId);
    }
}
