#include "AgentsFixture.h"
#include "app/MainWindowPresence.h"
#include "agents/HexColor.h"
#include "agents/MenuBarContentModel.h"
#include "app/AppNotifications.h"
#include "shell/EngineEventRouter.h"
#include "app/EngineController.h"
#include "app/LoginItem.h"
#include "platform/AppPaths.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QWindow>
#include <algorithm>

namespace {

// The supervisor with the flags the row reads settable.
class RowEngine : public EngineController {
public:
    using EngineController::setNodeMissing;
    using EngineController::setRunning;
    using EngineController::setStarting;
};

// Every post of the app-wide centre, in order.
struct PostRecorder {
    QList<std::pair<QString, QVariantMap>> posts;
    QMetaObject::Connection connection = QObject::connect(
        &AppNotifications::shared(), &AppNotifications::posted,
        [this](const QString& name, const QVariantMap& info) { posts.append({name, info}); });
    ~PostRecorder() { QObject::disconnect(connection); }
    QStringList names() const {
        QStringList list;
        for (const auto& p : posts) list << p.first;
        return list;
    }
};

MenuAgent rosterAgent(const QString& id, const QString& status = "ready") {
    return *MenuAgent::fromJson(agentJson(id, status, id + " name"));
}

} // namespace

class MenuBarContentModelTest : public AgentsModelTest {
protected:
    void SetUp() override {
        AgentsModelTest::SetUp();
        model = makeModel();
        content = std::make_unique<MenuBarContentModel>(*settings(), engine, *model);
    }
    // Starts the model (or polls again) with the roster answering or failing, and waits for the reply.
    void pollWithRoster(bool answering) {
        sim.clearOverrides();
        if (!answering) sim.override(QJsonObject{{"path", "/api/agents"}, {"status", 500}});
        QSignalSpy reachable(model.get(), &MenuAgentsModel::engineReachableChanged);
        if (!started) model->start(settings());
        else model->requestRefresh();
        started = true;
        // A reply still on its way from an earlier poll may come first; the one asked for follows.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reachable.isEmpty() && model->engineReachable() == answering; }, 5000));
    }

    RowEngine engine;
    std::unique_ptr<MenuAgentsModel> model;
    std::unique_ptr<MenuBarContentModel> content;
    bool started = false;
};

TEST_F(MenuBarContentModelTest, EngineRowFollowsReachabilityTheRemoteSettingAndTheSupervisor) {
    using Row = MenuBarContentModel::EngineRow;
    struct Case {
        const char* name;
        bool remote, reachable, starting;
        Row row;
        const char* text;
        QColor color;
        const char* emptyRoster;
    };
    const Case cases[] = {
        {"local, answering, still starting", false, true, true, Row::reachable, "engine running", NamedColor::green(), "no agents yet"},
        {"local, silent, starting", false, false, true, Row::starting, "engine starting…", NamedColor::yellow(), "—"},
        {"local, silent, down", false, false, false, Row::unreachable, "engine not reachable", NamedColor::red(), "—"},
        {"remote, answering", true, true, false, Row::reachable, "remote engine connected", NamedColor::green(), "no agents yet"},
        {"remote, silent, local starting", true, false, true, Row::unreachable, "engine not reachable", NamedColor::red(), "—"},
    };
    QSignalSpy changed(content.get(), &MenuBarContentModel::engineRowChanged);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.remote) store.makeRemote(sim.baseURLString(), "tok");
        else settings()->clearRemote();
        engine.setStarting(c.starting);
        pollWithRoster(c.reachable);
        EXPECT_EQ(content->engineRow(), c.row);
        EXPECT_EQ(content->engineRowText(), c.text);
        EXPECT_EQ(content->engineRowColor(), c.color);
        EXPECT_EQ(content->emptyRosterText(), c.emptyRoster);
        EXPECT_EQ(content->showsEngineButton(), !c.remote);
        EXPECT_EQ(content->showsLanBlock(), !c.remote);
    }
    EXPECT_GE(changed.count(), int(std::size(cases)));
}

TEST_F(MenuBarContentModelTest, EngineButtonStopsARunningEngineAndStartsOnTheUsersBehalf) {
    engine.setRunning(true);
    EXPECT_EQ(content->engineButtonTitle(), "Stop");
    content->toggleEngine();
    EXPECT_FALSE(engine.running());
    EXPECT_TRUE(engine.intentionalStop());
    EXPECT_EQ(content->engineButtonTitle(), "Start");

    // With Node missing the start clears the give-up state and the count, and launches nothing.
    engine.setNodeMissing(true);
    engine.setGaveUp(true);
    engine.setRespawnAttempts(4);
    content->toggleEngine();
    EXPECT_FALSE(engine.gaveUp());
    EXPECT_EQ(engine.respawnAttempts(), 0);
}

TEST_F(MenuBarContentModelTest, LanAddressesAreTheAdvertisedOnesElseThisComputerOnTheEnginePort) {
    sim.setState(QJsonObject{{"config", QJsonObject{{"lan", true}}}});
    QSignalSpy lan(content.get(), &MenuBarContentModel::lanChanged);
    model->start(settings());
    ASSERT_TRUE(lan.wait(5000));
    EXPECT_TRUE(model->lanEnabled());
    EXPECT_EQ(content->lanAddresses(), QStringList{"http://" + QSysInfo::machineHostName() + ":4600"});

    const QStringList advertised{"https://box:4601", "https://10.0.0.2:4601"};
    sim.setState(QJsonObject{{"config", QJsonObject{{"lan", true}, {"requireTls", true},
                                                    {"https", QJsonObject{{"enabled", true}, {"urls", QJsonArray{advertised[0], advertised[1]}}}}}}});
    lan.clear();
    model->requestRefresh();
    ASSERT_TRUE(lan.wait(5000));
    EXPECT_EQ(content->lanAddresses(), advertised);
    EXPECT_TRUE(model->requireTls());

    // A configuration with thousands of addresses shows the first few.
    QJsonArray flood;
    for (int i = 0; i < 5000; ++i) flood.append(QStringLiteral("https://10.1.%1.%2:4601").arg(i / 250).arg(i % 250));
    sim.setState(QJsonObject{{"config", QJsonObject{{"lan", true}, {"https", QJsonObject{{"enabled", true}, {"urls", flood}}}}}});
    lan.clear();
    model->requestRefresh();
    ASSERT_TRUE(lan.wait(5000));
    EXPECT_EQ(model->connectURLs().size(), 5000);
    ASSERT_EQ(content->lanAddresses().size(), MenuBarContentModel::kMaxLanAddresses);
    EXPECT_EQ(content->lanAddresses().first(), "https://10.1.0.0:4601");
}

// The rows follow the roster row by row: a status push for one agent changes that row only, the
// top-input mark moves between two rows, and a poll that brings the same roster touches nothing.
TEST_F(MenuBarContentModelTest, RowsChangeOneByOneAndTheTopMarkMovesWithoutAReset) {
    sim.call("POST", "/__sim/agents/many", QJsonObject{{"count", 50}});
    EngineEventRouter router(model.get()); // the socket's frames reach this test's model
    socket.setReceiver(&router);
    const std::unique_ptr<EngineSocket, void (*)(EngineSocket*)> detach(&socket, [](EngineSocket* s) { s->setReceiver(nullptr); });
    MenuAgentRows& rows = *content->rows();
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    model->start(settings());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows.count() == 50 && sim.wsStats().value("clients").toInt() == 1; }, 5000));
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(content->topInputId(), "agent-0"); // none busy: the first
    const auto top = [&](int row) { return rows.data(rows.index(row), MenuAgentRows::TopRowRole).toBool(); };
    EXPECT_TRUE(top(0));

    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy topAgent(model.get(), &MenuAgentsModel::onTopAgentChanged);
    QSignalSpy wholeRows(content.get(), &MenuBarContentModel::agentsChanged);
    const auto changedRows = [&] {
        QList<int> list;
        for (const QList<QVariant>& args : changed) list << args.at(0).toModelIndex().row();
        return list;
    };
    // A non-busy status for agent 7: that row, nothing else; the top agent stays.
    sim.call("POST", "/__sim/agents/status", QJsonObject{{"agentId", "agent-7"}, {"status", "onboarding"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty(); }, 5000));
    EXPECT_EQ(changedRows(), QList<int>{7});
    EXPECT_EQ(rows.data(rows.index(7), MenuAgentRows::StatusRole).toString(), "onboarding");
    EXPECT_EQ(topAgent.count(), 0);

    // Agent 9 turns busy: it becomes the top agent; its row changes and the mark moves from row 0.
    changed.clear();
    sim.call("POST", "/__sim/agents/status", QJsonObject{{"agentId", "agent-9"}, {"status", "thinking"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.size() >= 3; }, 5000));
    QList<int> touched = changedRows();
    std::sort(touched.begin(), touched.end());
    EXPECT_EQ(touched, (QList<int>{0, 9, 9}));
    EXPECT_EQ(topAgent.count(), 1);
    EXPECT_EQ(content->topInputId(), "agent-9");
    EXPECT_FALSE(top(0));
    EXPECT_TRUE(top(9));

    // A poll with the same roster changes no row; one with a renamed agent changes that row.
    changed.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->pollRoundOpen(); }, 5000));
    QSignalSpy polled(model.get(), &MenuAgentsModel::rosterReplaced);
    model->requestRefresh();
    ASSERT_TRUE(polled.wait(5000));
    EXPECT_TRUE(changed.isEmpty());
    QJsonArray renamed = sim.call("GET", "/api/agents").toObject().value("agents").toArray();
    QJsonObject third = renamed.at(3).toObject();
    third.insert("displayName", "Renamed");
    renamed.replace(3, third);
    sim.setState(QJsonObject{{"agents", renamed}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->pollRoundOpen(); }, 5000));
    model->requestRefresh();
    ASSERT_TRUE(polled.wait(5000));
    EXPECT_EQ(changedRows(), QList<int>{3});
    EXPECT_EQ(rows.data(rows.index(3), MenuAgentRows::DisplayNameRole).toString(), "Renamed");
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(wholeRows.count(), 1); // the renamed roster only
}

TEST_F(MenuBarContentModelTest, RowsAreAnnouncedOnlyWhenTheRosterOrThePairsChange) {
    sim.setState(QJsonObject{{"agents", QJsonArray{agentJson("a1")}},
                             {"pending", QJsonArray{QJsonObject{{"id", "p1"}, {"name", "Phone"}, {"ip", "10.0.0.9"}}}}});
    QSignalSpy rows(content.get(), &MenuBarContentModel::agentsChanged);
    QSignalSpy cards(content.get(), &MenuBarContentModel::pendingChanged);
    model->start(settings());
    ASSERT_TRUE(rows.wait(5000));
    ASSERT_TRUE(cards.count() == 1 || cards.wait(5000));
    ASSERT_EQ(content->agents().size(), 1);
    EXPECT_EQ(content->agents().first().value<MenuAgent>().id, "a1");
    EXPECT_EQ(content->pending().first().value<PendingPair>().name, "Phone");

    ASSERT_TRUE(refreshAndSettle(*model)); // the same pending pair, an empty roster
    EXPECT_EQ(rows.count(), 2);
    EXPECT_TRUE(content->agents().isEmpty());
    EXPECT_EQ(cards.count(), 1);

    // A flood of pairing requests shows the first few cards.
    QJsonArray flood;
    for (int i = 0; i < 2000; ++i)
        flood.append(QJsonObject{{"id", QStringLiteral("p%1").arg(i)}, {"name", "Phone"}, {"ip", "10.0.0.9"}});
    sim.setState(QJsonObject{{"pending", flood}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->pollRoundOpen(); }, 5000));
    model->requestRefresh();
    ASSERT_TRUE(cards.wait(5000));
    EXPECT_EQ(model->pending().size(), 2000);
    ASSERT_EQ(content->pending().size(), MenuBarContentModel::kMaxPendingCards);
    EXPECT_EQ(content->pending().first().value<PendingPair>().id, "p0");
}

class MenuBarRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        model = std::make_unique<MenuAgentsModel>(MenuAgentsModel::Timings{}, &socket, &notch, &store.defaults);
        content = std::make_unique<MenuBarContentModel>(*store.settings, engine, *model);
        model->setAgents({rosterAgent("a1"), rosterAgent("a2"), rosterAgent("a3")});
    }
    RowEngine engine;
    EngineSocket socket;
    RecordingNotchLink notch;
    TestSettings store;
    std::unique_ptr<MenuAgentsModel> model;
    std::unique_ptr<MenuBarContentModel> content;
};

TEST_F(MenuBarRowsTest, PinShowsOnTheTopInputRowAndOnTheHoveredRowOnly) {
    EXPECT_EQ(content->topInputId(), "a1"); // none pinned, none busy: the first
    EXPECT_TRUE(content->pinVisible("a1"));
    EXPECT_FALSE(content->pinVisible("a2"));

    content->hoverRow("a2", true);
    EXPECT_TRUE(content->pinVisible("a2"));
    // The next row's enter can come before this row's leave: the leave then changes nothing.
    content->hoverRow("a3", true);
    content->hoverRow("a2", false);
    EXPECT_EQ(content->hoveredAgent(), "a3");
    EXPECT_FALSE(content->pinVisible("a2"));
    content->hoverRow("a3", false);
    EXPECT_TRUE(content->hoveredAgent().isEmpty());

    // The top row's pin changes nothing; another row's pin moves the top-input agent.
    QSignalSpy top(content.get(), &MenuBarContentModel::topInputIdChanged);
    content->pin("a1");
    EXPECT_EQ(content->topInputId(), "a1");
    EXPECT_EQ(notch.count("agentSwitched()"), 1); // from "" to "a1": stored, but the same agent
    content->pin("a3");
    EXPECT_EQ(content->topInputId(), "a3");
    EXPECT_TRUE(content->isTopInputRow("a3"));
    EXPECT_FALSE(content->pinVisible("a1"));
    EXPECT_GE(top.count(), 1);

    model->setAgents({});
    EXPECT_TRUE(content->topInputId().isEmpty());
    EXPECT_FALSE(content->isTopInputRow(""));
}

TEST_F(MenuBarRowsTest, OneMarkPerRowAttentionFirst) {
    struct Case {
        std::optional<bool> attention, unread;
        const char* mark;
    };
    const Case cases[] = {{true, true, "attention"}, {true, std::nullopt, "attention"}, {false, true, "unread"},
                          {std::nullopt, true, "unread"}, {false, false, ""}, {std::nullopt, std::nullopt, ""}};
    for (const Case& c : cases) {
        MenuAgent a = rosterAgent("x");
        a.needsAttention = c.attention;
        a.hasUnread = c.unread;
        EXPECT_EQ(MenuBarContentModel::markFor(a), c.mark);
    }
}

TEST_F(MenuBarRowsTest, OpeningAnAgentGoesThroughTheShownMainWindowElseTheEncodedDeepLink) {
    PostRecorder recorder;
    QSignalSpy activation(content.get(), &MenuBarContentModel::activationRequested);

    // No main window: the deep link, with the id percent-encoded, and the main window opened.
    content->openAgent("a&session=x#y");
    EXPECT_EQ(store.settings->deepLinkPath(), "/?agent=a%26session%3Dx%23y");
    EXPECT_EQ(recorder.names(), QStringList{AppNotificationNames::reopenMainWindow});
    EXPECT_EQ(activation.count(), 1);

    // A main window on show: the page is asked, the deep link left alone.
    store.settings->setDeepLinkPath("/");
    recorder.posts.clear();
    QWindow tool;
    tool.setFlags(Qt::Tool); // a tray window or the notch panel never counts
    tool.show();
    QWindow trayIcon; // nor an ordinary window that is not the main one, as an embedded tray icon's
    trayIcon.show();
    content->openAgent("a2");
    EXPECT_EQ(recorder.names(), QStringList{AppNotificationNames::reopenMainWindow});
    recorder.posts.clear();
    store.settings->setDeepLinkPath("/");
    QWindow main;
    MainWindowPresence::shared().setWindow(&main);
    main.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.isVisible(); }, 2000));
    content->openAgent("a2");
    ASSERT_EQ(recorder.posts.size(), 1);
    EXPECT_EQ(recorder.posts.first().first, AppNotificationNames::openAgentSession);
    EXPECT_EQ(recorder.posts.first().second, (QVariantMap{{"agentId", "a2"}, {"sessionId", ""}}));
    EXPECT_EQ(store.settings->deepLinkPath(), "/");
    EXPECT_EQ(activation.count(), 3);

    // LAN off: the network page in the main window.
    recorder.posts.clear();
    content->openLanSettings();
    EXPECT_EQ(store.settings->deepLinkPath(), "/?network=1");
    EXPECT_EQ(recorder.names(), QStringList{AppNotificationNames::reopenMainWindow});
}

TEST_F(MenuBarRowsTest, RemoteButtonTitleAndShortcutTable) {
    EXPECT_EQ(content->remoteButtonTitle(false), "Connect to remote engine…");
    EXPECT_EQ(content->remoteButtonTitle(true), "Hide remote connection");
    store.makeRemote("http://box.local:4600", "tok");
    EXPECT_EQ(content->remoteButtonTitle(false), "Remote engine…");
    EXPECT_EQ(content->remoteButtonTitle(true), "Hide remote connection");

    const QVariantList table = MenuBarContentModel::shortcuts();
    ASSERT_EQ(table.size(), 11);
    EXPECT_EQ(table.first().toMap().value("keys").toString(), "Ctrl+Alt+Space");
    EXPECT_EQ(table.last().toMap().value("description").toString(), "send · newline · close");
}

TEST(MenuBarLoginSwitch, FollowsTheAutostartEntryAndFallsBackToTheRealStateOnFailure) {
    ScopedHome home;
    TestSettings store;
    EngineSocket socket;
    RecordingNotchLink notch;
    MenuAgentsModel agents(MenuAgentsModel::Timings{}, &socket, &notch, &store.defaults);
    EngineController engine;

    ASSERT_TRUE(LoginItem::setEnabled(true));
    MenuBarContentModel registered(*store.settings, engine, agents);
    EXPECT_TRUE(registered.openAtLogin()); // read when made
    registered.setOpenAtLogin(false);
    EXPECT_FALSE(LoginItem::isEnabled());
    EXPECT_FALSE(registered.openAtLogin());

    // The autostart folder cannot be made: the switch goes back off.
    ASSERT_TRUE(QDir(AppPaths::autostartDir()).removeRecursively());
    QFile blocker(AppPaths::autostartDir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSignalSpy changed(&registered, &MenuBarContentModel::openAtLoginChanged);
    registered.setOpenAtLogin(true);
    EXPECT_FALSE(registered.openAtLogin());
    EXPECT_EQ(changed.count(), 1);
}
