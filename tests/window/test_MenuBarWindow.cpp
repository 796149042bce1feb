#include "WindowTestSupport.h"
#include "agents/MenuAgentsModel.h"
#include "agents/MenuBarContentModel.h"
#include "shell/EngineEventRouter.h"
#include "app/EngineSocket.h"
#include "support/TestSettings.h"
#include "window/MenuBarWindow.h"
#include "window/RemotePairing.h"

#include <QCursor>
#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

QJsonObject avatarJson(const QString& colour) {
    return QJsonObject{{"rows", QJsonArray{".xx.", "xxxx", "x..x", ".xx."}}, {"colors", QJsonObject{{"x", colour}}}};
}

QJsonObject agentJson(const QString& id, const QString& name, const QString& status, const QJsonObject& extra = {}) {
    QJsonObject agent{{"id", id}, {"displayName", name}, {"emoji", "*"}, {"status", status}};
    for (auto it = extra.begin(); it != extra.end(); ++it) agent.insert(it.key(), it.value());
    return agent;
}

const QJsonArray kAgents{
    agentJson("ag-1", "Ada", "ready", {{"avatar", avatarJson("#FF9F0A")}, {"needsAttention", true}, {"hasUnread", true}}),
    agentJson("ag-2", "Brook", "thinking", {{"avatar", avatarJson("#64D2FF")}, {"hasUnread", true}}),
    agentJson("ag-3", "Cole", "onboarding"),
};
const QJsonArray kPending{
    QJsonObject{{"id", "p-1"}, {"name", "Pixel 8"}, {"ip", "192.0.2.14"}, {"sas", "4821"}},
    QJsonObject{{"id", "p-2"}, {"name", "Tablet"}, {"ip", "192.0.2.15"}},
};

// The items of that name under `root`, in the item tree's order (a repeater's rows are items of
// the tree, not children of the window).
QList<QQuickItem*> itemsNamed(QQuickItem* root, const char* name) {
    QList<QQuickItem*> found;
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == QLatin1String(name)) found << child;
        found << itemsNamed(child, name);
    }
    return found;
}

// Records what the uninstall button asks of the uninstaller.
class FakeUninstaller : public QObject {
    Q_OBJECT
public:
    QList<QObject*> asked;
    Q_INVOKABLE void confirmAndRun(QObject* engine) { asked << engine; }
};

// The tray window on a model of its own against the simulator.
struct MenuHarness {
    ScopedHome home;
    EngineSim sim;
    TestSettings store;
    TestEngine engine;
    EngineSocket socket;
    std::unique_ptr<MenuAgentsModel> agents;
    QQmlEngine qml;
    FakeUninstaller uninstaller;
    std::unique_ptr<MenuBarWindow> menu;

    bool start(const QJsonObject& state) {
        if (!sim.start()) return false;
        sim.setState(state);
        store.settings->setEngineURLString(sim.baseURLString());
        MenuAgentsModel::Timings timings;
        timings.pollIntervalMs = 60000;
        timings.refreshDebounceMs = 20;
        agents = std::make_unique<MenuAgentsModel>(timings, &socket, nullptr, &store.defaults);
        qml.rootContext()->setContextProperty("uninstaller", &uninstaller);
        menu = std::make_unique<MenuBarWindow>(qml, *store.settings, engine, *agents);
        // Other tests' windows come and go on the same display and would take the focus.
        menu->setClosesOnFocusLoss(false);
        return menu->window() != nullptr;
    }
    QQuickWindow* window() const { return menu->window(); }
    QQuickItem* item(const char* name) const {
        const QList<QQuickItem*> found = items(name);
        return found.isEmpty() ? nullptr : found.first();
    }
    QList<QQuickItem*> items(const char* name) const { return itemsNamed(window()->contentItem(), name); }
    int visibleCount(const char* name) const {
        int n = 0;
        for (QQuickItem* i : items(name)) n += i->isVisible() ? 1 : 0;
        return n;
    }
    QString text(const char* name) const { return item(name) ? item(name)->property("text").toString() : QString(); }
    // Opens the window and waits for the first poll's rows.
    bool openAndSettle(int rows) {
        menu->openAtTopCentre();
        const bool ok = QTest::qWaitForWindowExposed(window()) &&
               QTest::qWaitFor([&] { return items("agentRow").size() == rows && agents->engineReachable(); }, 5000);
        return ok;
    }
    QPoint centreOf(QQuickItem* target) const { return settledCentreOf(target); }
    void click(QQuickItem* target) { clickCentre(target); }
    // For looking at while building: saved only when ONDREL_SCREENSHOT_DIR names a folder.
    void screenshot(const QString& name) {
        const QString dir = qEnvironmentVariable("ONDREL_SCREENSHOT_DIR");
        if (dir.isEmpty()) return;
        QTest::qWait(50); // one more frame, so the grab shows what the last change drew
        window()->grabWindow().save(QDir(dir).filePath(name + ".png"));
    }
};

// Types into the window's focused field, one key at a time.
// Types at the end of a text field. The window tests share one display, so another test's window
// can take the keyboard between two keys: a key that did not arrive is typed again.
bool typeIntoField(QQuickItem* field, const QString& text) {
    const auto takeKeyboard = [field] {
        field->window()->requestActivate();
        field->forceActiveFocus();
        return QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 3000);
    };
    for (const QChar c : text) {
        const QString before = field->property("text").toString();
        bool typed = false;
        for (int attempt = 0; attempt < 5 && !typed; ++attempt) {
            if (!takeKeyboard()) continue;
            field->setProperty("cursorPosition", before.size());
            QTest::keyClick(field->window(), c.toLatin1());
            typed = field->property("text").toString() != before;
        }
        if (!typed) return false;
    }
    return true;
}

QQuickItem* childNamed(QQuickItem* parent, const char* name) {
    const QList<QQuickItem*> found = itemsNamed(parent, name);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

TEST(MenuBarWindow, ShowsTheAgentsPairingsAndTheLanBlockFromTheEngine) {
    MenuHarness h;
    ASSERT_TRUE(h.start(QJsonObject{
        {"agents", kAgents}, {"pending", kPending},
        {"config", QJsonObject{{"lan", true}, {"requireTls", true},
                               {"https", QJsonObject{{"enabled", true}, {"urls", QJsonArray{"https://studio:4601", "https://192.0.2.5:4601"}}}}}}}));
    ASSERT_TRUE(h.openAndSettle(3));

    // Rows in the roster's order; one mark each, attention first; the busy agent is the top one.
    const QList<QQuickItem*> rows = h.items("agentRow");
    EXPECT_EQ(rows.at(0)->property("agentId").toString(), "ag-1");
    EXPECT_TRUE(childNamed(rows.at(0), "attentionMark")->isVisible());
    EXPECT_FALSE(childNamed(rows.at(0), "unreadMark")->isVisible());
    EXPECT_TRUE(childNamed(rows.at(1), "unreadMark")->isVisible());
    EXPECT_FALSE(childNamed(rows.at(2), "attentionMark")->isVisible());
    EXPECT_FALSE(childNamed(rows.at(2), "unreadMark")->isVisible());
    EXPECT_TRUE(childNamed(rows.at(1), "pinButton")->isVisible());
    EXPECT_EQ(childNamed(rows.at(1), "pinButton")->property("symbol").toString(), "pin.fill");
    EXPECT_FALSE(childNamed(rows.at(0), "pinButton")->isVisible());
    EXPECT_EQ(childNamed(rows.at(2), "statusText")->property("text").toString(), "onboarding");

    EXPECT_EQ(h.text("engineText"), "engine running");
    EXPECT_FALSE(h.item("emptyRoster")->isVisible());
    EXPECT_EQ(h.text("engineButton"), "Start");

    // Pairing cards: the comparison code only where the device sent one.
    const QList<QQuickItem*> cards = h.items("pairingCard");
    ASSERT_EQ(cards.size(), 2);
    EXPECT_TRUE(childNamed(cards.at(0), "sasText")->isVisible());
    EXPECT_EQ(childNamed(cards.at(0), "sasText")->property("text").toString(), "4821");
    EXPECT_FALSE(childNamed(cards.at(1), "sasText")->isVisible());

    EXPECT_EQ(h.visibleCount("lanAddress"), 2);
    EXPECT_TRUE(h.item("tlsNote")->isVisible());
    EXPECT_FALSE(h.item("lanOffButton")->isVisible());

    // Hovering another row shows its outline pin.
    // The window tests share one display: a pointer crossing from another test's window can end
    // the hover, so the pointer comes back over the row until its pin shows.
    const auto hoverThirdRow = [&] {
        QTest::mouseMove(h.window(), h.centreOf(rows.at(0)));
        QTest::mouseMove(h.window(), h.centreOf(rows.at(2)));
    };
    hoverThirdRow();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const bool shown = childNamed(rows.at(2), "pinButton")->isVisible();
        if (!shown) hoverThirdRow();
        return shown;
    }, 3000));
    EXPECT_EQ(childNamed(rows.at(2), "pinButton")->property("symbol").toString(), "pin");

    // The shortcut table opens under its disclosure, and goes with the hot-key switch.
    EXPECT_FALSE(h.item("shortcutsTable")->isVisible());
    h.click(h.item("shortcutsButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.item("shortcutsTable")->isVisible(); }, 3000));
    h.screenshot("menu-agents-pairings-lan-on");
    h.click(h.item("hotkeyToggle"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.agents->hotkeyEnabled(); }, 3000));
    EXPECT_FALSE(h.item("shortcutsDisclosure")->isVisible());

    // Accepting a device tells the engine and takes its card down.
    h.click(childNamed(cards.at(0), "acceptButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.items("pairingCard").size() == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.sim.requests("/api/pair/p-1/approve").size() == 1; }, 5000));

    // Uninstall goes to the uninstaller with the supervisor.
    h.click(h.item("uninstallButton"));
    ASSERT_EQ(h.uninstaller.asked.size(), 1);
    EXPECT_EQ(h.uninstaller.asked.first(), &h.engine);
    // No report service here: the button does nothing, and says nothing about it.
    QSignalSpy qmlWarnings(&h.qml, &QQmlEngine::warnings);
    h.click(h.item("exportDiagnosticsButton"));
    EXPECT_EQ(qmlWarnings.count(), 0);
}

TEST(MenuBarWindow, WithLanOffOffersTheNetworkPageAndARowOpensItsAgent) {
    MenuHarness h;
    ASSERT_TRUE(h.start(QJsonObject{{"agents", QJsonArray{kAgents.at(2)}}}));
    ASSERT_TRUE(h.openAndSettle(1));
    EXPECT_EQ(h.visibleCount("lanAddress"), 0);
    EXPECT_FALSE(h.item("tlsNote")->isVisible());
    EXPECT_TRUE(h.item("lanOffButton")->isVisible());
    EXPECT_EQ(h.visibleCount("pairingCard"), 0);
    h.screenshot("menu-lan-off");

    h.click(h.item("lanOffButton"));
    EXPECT_EQ(h.store.settings->deepLinkPath(), "/?network=1");
    EXPECT_FALSE(h.window()->isVisible()); // the main window comes forward instead

    h.menu->openAtTopCentre();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.window()));
    h.click(childNamed(h.items("agentRow").first(), "nameButton"));
    EXPECT_EQ(h.store.settings->deepLinkPath(), "/?agent=ag-3");
}

// A roster reply over the 8 MB cap (one agent with a huge avatar) while the engine answers: the
// window says so above the last roster it read, and the engine row stays green.
TEST(MenuBarWindow, ARosterOverTheCapSaysWhatHappenedAboveTheLastOne) {
    MenuHarness h;
    ASSERT_TRUE(h.start(QJsonObject{{"agents", kAgents}}));
    ASSERT_TRUE(h.openAndSettle(3));
    EXPECT_FALSE(h.item("rosterProblem")->isVisible());

    QJsonObject huge = agentJson("ag-4", "Dane", "ready");
    huge.insert("avatar", QJsonObject{{"rows", QJsonArray::fromStringList(QStringList(9000, QString(1000, 'x')))},
                                      {"colors", QJsonObject{{"x", "#FF0000"}}}});
    h.sim.setState(QJsonObject{{"agents", QJsonArray{huge}}});
    h.agents->requestRefresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.item("rosterProblem")->isVisible(); }, 10000));
    EXPECT_EQ(h.text("rosterProblem"), "\u26A0\uFE0E the engine's agent list is over 8 MB and was not read");
    EXPECT_EQ(h.items("agentRow").size(), 3);
    EXPECT_FALSE(h.item("emptyRoster")->isVisible());
    EXPECT_EQ(h.text("engineText"), "engine running");
    QQuickTest::qWaitForPolish(h.window());
    const QRectF line = h.item("rosterProblem")->mapRectToScene(h.item("rosterProblem")->boundingRect());
    EXPECT_LE(line.right(), h.window()->width() - 16 + 0.5) << "the line wraps inside the window";
    h.screenshot("menu-roster-over-cap");

    h.sim.setState(QJsonObject{{"agents", kAgents}});
    h.agents->requestRefresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.item("rosterProblem")->isVisible(); }, 10000));
}

TEST(MenuBarWindow, AnEmptyRosterAndTheRemoteFormPairingThroughIt) {
    MenuHarness h;
    ASSERT_TRUE(h.start(QJsonObject{}));
    ASSERT_TRUE(h.openAndSettle(0));
    EXPECT_TRUE(h.item("emptyRoster")->isVisible());
    EXPECT_EQ(h.text("emptyRoster"), "no agents yet");

    EXPECT_EQ(h.text("remoteButton"), "Connect to remote engine…");
    EXPECT_EQ(h.item("remoteConnectView"), nullptr);
    h.click(h.item("remoteButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.item("remoteConnectView") != nullptr; }, 3000));
    EXPECT_EQ(h.text("remoteButton"), "Hide remote connection");
    QQuickItem* form = h.item("remoteConnectView");
    auto* pairing = form->property("pairing").value<RemotePairing*>();
    ASSERT_TRUE(pairing);
    EXPECT_EQ(h.text("addressField"), "http://");
    EXPECT_FALSE(h.item("pairButton")->isEnabled());

    // Typed into the form: the clear-text note for another machine, and Pair once the code is long enough.
    ASSERT_TRUE(typeIntoField(h.item("addressField"), "box.local:4600"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pairing->url() == "http://box.local:4600"; }, 3000))
        << "typed: " << h.text("addressField").toStdString();
    EXPECT_TRUE(h.item("clearTextNote")->isVisible());
    ASSERT_TRUE(typeIntoField(h.item("codeField"), "11111111"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.item("pairButton")->isEnabled(); }, 3000))
        << "typed: " << h.text("codeField").toStdString();
    h.screenshot("menu-remote-form");

    // A wrong code against the simulator: the red line, nothing stored.
    pairing->setUrl(h.sim.baseURLString());
    h.click(h.item("pairButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pairing->failed(); }, 10000))
        << "state " << int(pairing->state()) << ", " << h.sim.requests("/api/pair").size() << " pair requests, button at "
        << h.item("pairButton")->mapToScene(QPointF()).y() << " enabled " << h.item("pairButton")->isEnabled()
        << ", window height " << h.window()->height();
    EXPECT_EQ(h.text("statusLine"), RemotePairing::kInvalidCode);
    EXPECT_EQ(h.item("statusLine")->property("color").value<QColor>(), QColor("#FF453A"));
    EXPECT_FALSE(h.store.settings->isRemote());
    h.screenshot("menu-remote-form-error");

    // The right one: connected, and the LAN block and the engine button go.
    pairing->setCode("12345678");
    h.click(h.item("pairButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.store.settings->isRemote(); }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.item("connectedText")->isVisible(); }, 3000));
    EXPECT_EQ(h.text("connectedText"), "Connected to " + h.sim.baseURLString());
    EXPECT_FALSE(h.item("lanBlock")->isVisible());
    EXPECT_FALSE(h.item("engineButton")->isVisible());
    h.screenshot("menu-remote-connected");

    // Hidden and shown again, the form starts afresh; the title says a remote engine is in use.
    h.click(h.item("remoteButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.item("remoteConnectView") == nullptr; }, 3000));
    EXPECT_EQ(h.text("remoteButton"), "Remote engine…");
    h.click(h.item("remoteButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.item("disconnectButton") != nullptr; }, 3000));
    h.click(h.item("disconnectButton"));
    EXPECT_FALSE(h.store.settings->isRemote());
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.item("pairButton")->isVisible(); }, 3000));
    EXPECT_EQ(h.text("addressField"), "http://");
}

TEST(MenuBarWindow, ClosesWhenItLosesTheFocusAndAClickOnTheIconTogglesIt) {
    MenuHarness h;
    ASSERT_TRUE(h.start(QJsonObject{}));
    h.menu->setClosesOnFocusLoss(true);
    QSignalSpy closed(h.menu.get(), &MenuBarWindow::closed);
    const QRect icon(1500, 0, 24, 24);
    h.menu->toggleUnder(icon);
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.window()));
    const QRect frame = h.window()->geometry();
    EXPECT_NEAR(frame.center().x(), icon.center().x(), 2);
    EXPECT_EQ(frame.top(), icon.bottom() + 1 + 4);

    QWindow other;
    other.resize(200, 200);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(closed.wait(5000));
    EXPECT_FALSE(h.window()->isVisible());
    // The click on the icon that took the focus away only closed it.
    h.menu->toggleUnder(icon);
    EXPECT_FALSE(h.window()->isVisible());

    QTest::qWait(350);
    h.menu->toggleUnder(icon);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.window()));
    h.menu->toggleUnder(icon);
    EXPECT_FALSE(h.window()->isVisible());
}

TEST(MenuBarWindowPlacement, UnderTheIconAboveABottomPanelAtTheTopRightWithout) {
    const QSize size(300, 400);
    const QRect available(0, 30, 1920, 1050); // a top panel of 30
    EXPECT_EQ(MenuBarWindow::placementUnder(QRect(1000, 3, 24, 24), size, available), QPoint(862, 31));
    // Near the right edge: kept inside, 4 from the edge.
    EXPECT_EQ(MenuBarWindow::placementUnder(QRect(1890, 3, 24, 24), size, available), QPoint(1616, 31));
    // An icon in a bottom panel: the window opens above it.
    const QRect aboveBottomPanel(0, 0, 1920, 1040);
    EXPECT_EQ(MenuBarWindow::placementUnder(QRect(1000, 1050, 24, 24), size, aboveBottomPanel), QPoint(862, 1040 - 400));
    EXPECT_EQ(MenuBarWindow::placementTopRight(size, available), QPoint(1616, 34));
    EXPECT_EQ(MenuBarWindow::placementTopCentre(size, available), QPoint(810, 34));
}

TEST(MenuBarWindow, EngineTextShowsAsWrittenAndFetchesNothing) {
    LoopbackTrap trap;
    ASSERT_TRUE(trap.server.isListening());
    const QString image = "<img src=" + trap.url("face.png") + ">";
    const QString fakeCode = "Phone<font color=#30D158><b>12 34</b>";
    MenuHarness h;
    ASSERT_TRUE(h.start(QJsonObject{
        {"agents", QJsonArray{agentJson("ag-x", "Eve" + image, "<b>ready</b>", {{"hasUnread", true}})}},
        {"pending", QJsonArray{QJsonObject{{"id", "p-x"}, {"name", fakeCode}, {"ip", "<img src=" + trap.url("ip.png") + ">"},
                                           {"sas", "<i>77</i>"}}}}}));
    ASSERT_TRUE(h.openAndSettle(1));
    QQuickItem* face = childNamed(h.items("agentRow").first(), "faceButton");
    ASSERT_TRUE(face);
    // The name also travels in the face button's tooltip; another test's window can take the
    // pointer, so it comes back over the button until the tooltip shows.
    const auto tooltipShown = [&] {
        for (QObject* o : face->findChildren<QObject*>("toolTip"))
            if (o->property("visible").toBool()) return true;
        if (!face->property("hovered").toBool()) {
            QTest::mouseMove(h.window(), h.centreOf(h.item("engineText")));
            QTest::mouseMove(h.window(), h.centreOf(face));
        }
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(tooltipShown, 8000));
    h.screenshot("menu-engine-text-as-written");

    const QList<MarkupText> texts = markupTextsUnder(h.window()->contentItem());
    QStringList shown;
    for (const MarkupText& t : texts) {
        shown << t.text;
        EXPECT_NEAR(t.laidOut, t.literal, 3.0) << t.text.toStdString();
    }
    // The name row, its tooltip, the status word, the device name, its address and its code.
    EXPECT_TRUE(shown.contains("Eve" + image));
    EXPECT_TRUE(shown.contains("Open Eve" + image + " in the app"));
    EXPECT_TRUE(shown.contains("<b>ready</b>"));
    EXPECT_TRUE(shown.contains(fakeCode));
    EXPECT_TRUE(shown.contains("wants to connect · <img src=" + trap.url("ip.png") + ">"));
    EXPECT_TRUE(shown.contains("<i>77</i>"));
    // Nothing the names point at is fetched; a fetch would have arrived while the window drew.
    EXPECT_FALSE(QTest::qWaitFor([&] { return trap.connections > 0; }, 1500));
}

#include "test_MenuBarWindow.moc"

// A roster of thousands: rows are made only for what is in view, the list scrolls on its own, and a
// status frame for a shown agent changes its row in place.
TEST(MenuBarWindow, AThousandsStrongRosterMakesRowsOnlyForWhatIsInView) {
    MenuHarness h;
    ASSERT_TRUE(h.start(QJsonObject{}));
    h.sim.call("POST", "/__sim/agents/many", QJsonObject{{"count", 3000}});
    EngineEventRouter router(h.agents.get());
    h.socket.setReceiver(&router);
    const std::unique_ptr<EngineSocket, void (*)(EngineSocket*)> detach(&h.socket, [](EngineSocket* s) { s->setReceiver(nullptr); });
    h.menu->openAtTopCentre();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.window()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.menu->model().rows()->count() == 3000; }, 10000));
    QQuickItem* list = h.item("agentList");
    ASSERT_TRUE(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.items("agentRow").isEmpty(); }, 5000));
    EXPECT_LT(h.items("agentRow").size(), 60);
    EXPECT_TRUE(list->property("interactive").toBool());
    EXPECT_LE(list->height(), h.window()->property("maxAgentListHeight").toReal());
    EXPECT_LE(h.window()->height(), 900);

    QQuickItem* first = nullptr;
    for (QQuickItem* row : h.items("agentRow"))
        if (row->property("agentId").toString() == "agent-1") first = row;
    ASSERT_TRUE(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.sim.wsStats().value("clients").toInt() == 1; }, 5000));
    h.sim.call("POST", "/__sim/agents/status", QJsonObject{{"agentId", "agent-1"}, {"status", "thinking"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return childNamed(first, "statusText")->property("text").toString() == "thinking"; }, 5000));
    // The busy agent is now the top one: its pin shows, and the first row's is gone.
    EXPECT_TRUE(childNamed(first, "pinButton")->isVisible());
    EXPECT_EQ(h.menu->model().topInputId(), "agent-1");
    h.screenshot("menu-thousands-of-agents");
}
