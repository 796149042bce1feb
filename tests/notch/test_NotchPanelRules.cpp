/*
 * Drives a NotchController through its public calls and checks the results in NotchState, in the
 * calls made on a recording panel, in the requests an engine simulator received and in posted
 * system notifications. The fixture installs a panel factory before it builds the controller, and
 * the controller asks that factory for its panel once it is started. Much of the controller's work
 * is queued for a later turn of the event loop, so tests alternate calls with short waits; where a
 * value is read without a wait, the synchronous result is part of what is checked. The panel
 * factory, the notch source and the agent roster are shared by the whole process and are put back
 * after each test.
 */
#include "agents/MenuAgentsModel.h"
#include "app/AppNotifications.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"
#include "platform/DoNotDisturbProbe.h"
#include "support/EngineSim.h"
#include "support/EventLoopGaps.h"
#include "support/NotificationServerThread.h"
#include "support/PrivateSecretService.h"
#include "support/TestSettings.h"
#include "StoredDefaults.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Stands in for the overlay's window and writes down what the controller asks of it.
class FakePanel : public NotchPanel {
public:
    QRectF frame_;
    bool shown = false;
    // Raw call counts, with no filtering of repeats, so a redundant call by the controller shows
    // up as a number that is too high.
    int placements = 0, fronts = 0, outs = 0, keys = 0, contentChanges = 0;

    // There is no real window behind this panel, so whatever the controller does with it here has
    // to work with a null window.
    QWindow* window() override { return nullptr; }
    QRectF frame() const override { return frame_; }
    // Counts even when the frame equals the stored one; otherwise a needless second placement
    // would go unseen.
    void placeAt(const QRectF& frame) override {
        frame_ = frame;
        ++placements;
    }
    bool isShown() const override { return shown; }
    void orderFront() override {
        shown = true;
        ++fronts;
    }
    void orderOut() override {
        shown = false;
        ++outs;
    }
    // Goes through orderFront(), so one call raises both keys and fronts and leaves the panel
    // shown.
    void makeKeyAndOrderFront() override {
        ++keys;
        orderFront();
    }
    void contentChanged() override { ++contentChanges; }
};

// The display name is the id in capitals, so "a0" is expected to flash as "A0". Without an engine
// argument the field stays empty, which is a case of its own when the engine is flashed.
MenuAgent agent(const QString& id, const std::optional<QString>& engine = std::nullopt) {
    MenuAgent a;
    a.id = id;
    a.displayName = id.toUpper();
    a.emoji = "*";
    a.status = "ready";
    a.engine = engine;
    return a;
}

// Every item belongs to agent "a", so two items built with the same text and kind hold the same
// values in the fields set here. Tests rely on this when they compare a parked or returned item
// with the one presented.
NotchPresenceItem reply(const QString& text, NotchPresenceItem::Kind kind = NotchPresenceItem::Kind::reply) {
    NotchPresenceItem item;
    item.agentId = "a";
    item.text = text;
    item.kind = kind;
    return item;
}

// Builds a controller for each test but leaves it unstarted, so a test can first install a notch,
// a probe or its own settings. A test that needs the panel must start the controller before it
// touches the panel pointer.
class NotchPanelRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The factory is a static of the controller and captures this fixture, so it must not
        // outlive the test; TearDown() replaces it with an empty one.
        NotchController::setPanelFactory([this](NotchController&, AppSettings* settings) {
            ++panelsBuilt;
            builtWith = settings;
            auto made = std::make_unique<FakePanel>();
            // Ownership leaves with the returned unique_ptr. The fixture keeps a bare pointer for
            // looking only, which is valid no longer than the controller's panel.
            panel = made.get();
            return made;
        });
        controller = std::make_unique<NotchController>(defaults.get());
    }
    void TearDown() override {
        // The controller goes first, while the factory, the notch source and the roster it worked
        // with are still in place. Clearing those afterwards keeps one test's notch or agents from
        // showing up in the next.
        controller.reset();
        NotchController::setPanelFactory({});
        NotchController::setNotchInfoSource({});
        MenuAgentsModel::shared()->setAgents({});
    }
    // Call this before starting the controller, so the first placement already sees a notch. The
    // 200 given here is the width that notchW() is later expected to report.
    void injectNotch() {
        QScreen* screen = QGuiApplication::primaryScreen();
        NotchController::setNotchInfoSource([screen] { return NotchInfo{screen, true, 200, 32}; });
    }
    // Without an argument the fixture's own settings are used. The wait afterwards lets the queued
    // first placement run, so callers can look at the panel at once.
    void startAndSettle(AppSettings* settings = nullptr) {
        controller->start(settings ? settings : store.settings.get());
        settle();
    }
    // Lets every queued step of the controller run.
    void settle() { QTest::qWait(20); }
    NotchState& state() { return *controller->state(); }
    // The centre of the content's top edge, in screen coordinates.
    QPointF contentTopCentre() const {
        const QRectF r = controller->visibleNotchRect();
        return {r.center().x(), r.top()};
    }

    // Declared before the controller, which holds a plain pointer to it: members are destroyed in
    // reverse order, so the defaults outlive the controller even if TearDown() did not reset it.
    StoredDefaults defaults{QJsonObject{}};
    TestSettings store;
    std::unique_ptr<NotchController> controller;
    // Stays null until the factory has run.
    FakePanel* panel = nullptr;
    int panelsBuilt = 0;
    AppSettings* builtWith = nullptr;
};

} // namespace

TEST_F(NotchPanelRulesTest, ManyRepositionsInOnePassPlaceOnce) {
    startAndSettle();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->shown) << "nothing to show on a screen without a notch";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Half of the 560 width is taken off the screen's centre: on a screen 800 wide starting at 0,
    // the left edge is 400 - 280 = 120. The conversion to QRectF matters, because the integer
    // QRect::center() would give 399 for that screen.
    const QRectF hanging(QRectF(screen).center().x() - 280, screen.top(), 560, 440);
    EXPECT_EQ(panel->frame(), hanging) << "placed while hidden, so a card that shows it finds it in place";
    const int before = panel->contentChanges;
    // The flash gives the panel something to show; without it the pass would leave the panel
    // hidden on this screen without a notch.
    state().setFlash(QString("hello"));
    // No event loop turn happens inside this loop, so the 50 requests pile up before the first can
    // be served. They must merge into one pass, seen below as contentChanges going from before to
    // before + 1.
    for (int i = 0; i < 50; ++i) controller->reposition();
    EXPECT_EQ(panel->contentChanges, before) << "the pass runs on a later turn";
    settle();
    EXPECT_EQ(panel->contentChanges, before + 1);
    EXPECT_TRUE(panel->shown);
    // The single placement is the one made at the start: the flash pass wanted the same frame and
    // did not set it again.
    EXPECT_EQ(panel->placements, 1);
    EXPECT_EQ(panel->frame(), hanging);

    controller->reposition();
    settle();
    EXPECT_EQ(panel->placements, 1) << "an unchanged frame is not set again";
    EXPECT_EQ(panel->fronts, 1) << "a shown panel is not ordered front again";
    // Removes the only thing that was on show, so the next pass has to order the panel out.
    state().setFlash(std::nullopt);
    controller->reposition();
    settle();
    EXPECT_FALSE(panel->shown);
}

TEST_F(NotchPanelRulesTest, ASecondStartBuildsNothingButKeepsTheNewerSettings) {
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    // Both settings lead to the same simulator and differ only in the trailing slash, which must
    // not end up doubled in the request path expected below.
    TestSettings first(sim.baseURLString()), second(sim.baseURLString() + "/");
    startAndSettle(first.settings.get());
    controller->start(second.settings.get());
    settle();
    EXPECT_EQ(panelsBuilt, 1);
    EXPECT_EQ(builtWith, first.settings.get());
    // A roster of one makes "top" the agent whose folders are asked for, without choosing it
    // explicitly.
    MenuAgentsModel::shared()->setAgents({agent("top")});
    // The older settings object is destroyed before the request is made, so the request can only
    // be built from the newer one.
    first.settings.reset();
    controller->loadFolderOptions();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sim.requests("/api/agents/top/folders").size() == 1; }, 5000))
        << "the request goes out with the settings given last";
}

TEST_F(NotchPanelRulesTest, TheShowTestFollowsThePreferencesAndTheFullScreenState) {
    injectNotch();
    startAndSettle();
    EXPECT_TRUE(panel->shown) << "a notched screen shows its chrome";
    EXPECT_EQ(state().notchW(), 200);
    EXPECT_EQ(state().topPad(), 0);

    // This is a copy: changing it has no effect until it is handed back with setEventPrefs().
    NotchEventPrefs prefs = controller->eventPrefs();
    prefs.notchEnabled = false;
    controller->setEventPrefs(prefs);
    // Runs the pass within the call, so the panel can be checked on the next line without turning
    // the event loop.
    controller->repositionNow();
    EXPECT_FALSE(panel->shown) << "notch turned off";
    // The notch is still turned off at this point, so the panel appears because of the mode alone
    // and has to vanish again once the mode is collapsed.
    controller->setMode(NotchMode::input);
    settle();
    EXPECT_TRUE(panel->shown) << "the input mode shows it all the same";
    EXPECT_GE(panel->keys, 1) << "and the panel takes the keyboard";
    controller->setMode(NotchMode::collapsed);
    settle();
    EXPECT_FALSE(panel->shown);
}

// Works on a controller that was never started, since the heights go straight into the state.
// Input heights stay within 44 to 220 here: 30 becomes 44 and 500 leaves 220. Expanded heights
// stay within 76 to 340: 10 becomes 76 and 400 becomes 340. Changes of 0.4 and 0.3 are dropped, so
// measuring the same content again with a rounding difference does not move the stored value.
TEST_F(NotchPanelRulesTest, MeasuredHeightsAreClampedAndSmallChangesIgnored) {
    controller->setInputHeight(30);
    EXPECT_EQ(state().inputHeight(), 44);
    controller->setInputHeight(220);
    controller->setInputHeight(220.4);
    EXPECT_EQ(state().inputHeight(), 220);
    controller->setInputHeight(500);
    EXPECT_EQ(state().inputHeight(), 220);
    controller->setExpandedHeight(10);
    EXPECT_EQ(state().expandedH(), 76);
    controller->setExpandedHeight(76.3);
    EXPECT_EQ(state().expandedH(), 76);
    controller->setExpandedHeight(400);
    EXPECT_EQ(state().expandedH(), 340);
}

TEST_F(NotchPanelRulesTest, ClickOutsideActsOnWhatIsShown) {
    injectNotch();
    startAndSettle();
    // One situation: set puts it into the state, after tells whether the click left the state as
    // the rule wants, and name is printed on failure.
    struct Row {
        const char* name;
        std::function<void(NotchState&)> set;
        std::function<bool(NotchState&)> after;
    };
    const auto card = [](NotchState& s) { s.setPairing(NotchPairing{"p", "Phone", "1", "12"}); };
    // The first row sets two things at once to fix their priority: input mode is handled and the
    // question underneath survives. The other rows set a single card each, so their outcome cannot
    // come from another rule.
    const std::vector<Row> rows = {
        {"input mode collapses, even over a question card",
         [](NotchState& s) { s.setMode(NotchMode::input); s.setAsk(NotchAsk{"e", "a", {NotchAsk::Q{"?", {"x"}, false}}, {}}); },
         [](NotchState& s) { return s.mode() == NotchMode::collapsed && s.ask().has_value(); }},
        {"a question card is left alone",
         [](NotchState& s) { s.setAsk(NotchAsk{"e", "a", {NotchAsk::Q{"?", {"x"}, false}}, {}}); },
         [](NotchState& s) { return s.ask().has_value(); }},
        {"a permission card is dismissed", [](NotchState& s) { s.setPermission(NotchPermission::microphone); },
         [](NotchState& s) { return !s.permission().has_value(); }},
        {"a pairing card is left alone", card, [](NotchState& s) { return s.pairing().has_value(); }},
        {"a files card is dismissed", [](NotchState& s) { s.setFilesBox(NotchFilesBox{"a", {}, {}, {}, true}); },
         [](NotchState& s) { return !s.filesBox().has_value(); }},
        {"an environment card is not looked at",
         [](NotchState& s) { s.setEnvGrant(NotchEnvGrant{"e", "a", "tool", {"K"}, {}, {}}); },
         [](NotchState& s) { return s.envGrant().has_value(); }},
    };
    for (const Row& row : rows) {
        // The rules read the state: a fresh state per row, on the same placed panel.
        NotchState& s = state();
        // Each field that a row sets is cleared here, so no row sees what an earlier one left
        // behind. A new row that sets another field needs that field added to this list.
        s.setMode(NotchMode::collapsed);
        s.setAsk(std::nullopt);
        s.setPermission(std::nullopt);
        s.setPairing(std::nullopt);
        s.setFilesBox(std::nullopt);
        s.setEnvGrant(std::nullopt);
        row.set(s);
        settle();
        // Aims 20 below the bottom edge of the content: with a top of 0 and a height of 100 the
        // click lands at y = 120, beyond the margin that still counts as inside. The position is
        // worked out anew for every row because the content's size depends on the card shown.
        controller->clickOutside(contentTopCentre() + QPointF(0, controller->contentSize().height() + 20));
        settle();
        EXPECT_TRUE(row.after(s)) << row.name;
    }
}

// Pins the margin between two distances: 5 beyond the right edge must leave the card up, and 20
// beyond must dismiss it. The exact width of the margin is left open.
TEST_F(NotchPanelRulesTest, TheMarginAroundTheContentCountsAsInside) {
    injectNotch();
    startAndSettle();
    state().setPermission(NotchPermission::microphone);
    settle();
    // Taken after the wait, when the rectangle fits the permission card. It holds for both clicks,
    // since the first one leaves that card up.
    const QRectF content = controller->visibleNotchRect();
    controller->clickOutside(QPointF(content.right() + 5, content.center().y()));
    settle();
    EXPECT_TRUE(state().permission().has_value()) << "5 outside is inside";
    controller->clickOutside(QPointF(content.right() + 20, content.center().y()));
    settle();
    EXPECT_FALSE(state().permission().has_value()) << "20 outside is outside";
}

TEST_F(NotchPanelRulesTest, KeyRulesConsumeWhatTheyHandleAndPassTheRest) {
    startAndSettle();
    // As in the click test, with the key to press and the answer expected from applyKeyRules():
    // true means the key is used up, false that it goes on to whatever has the focus.
    struct Row {
        const char* name;
        std::function<void(NotchState&)> set;
        int key;
        bool consumed;
        std::function<bool(NotchState&)> after;
    };
    // Used where nothing has to be set up, and next to it a check that accepts any state, for rows
    // in which only the returned answer matters.
    const auto idle = [](NotchState&) {};
    const auto none = [](NotchState&) { return true; };
    // The two Escape rows with input mode show the order of the rules: with the picker open the
    // first Escape closes the picker and stays in input mode, and only without the picker does
    // Escape collapse the notch.
    const std::vector<Row> rows = {
        {"recording holds every key back", [](NotchState& s) { s.setVoice(VoiceState::recording); }, Qt::Key_A, true, none},
        {"Escape with nothing shown goes on", idle, Qt::Key_Escape, false, none},
        {"a letter goes on", idle, Qt::Key_A, false, none},
        {"Escape takes the permission card down", [](NotchState& s) { s.setPermission(NotchPermission::microphone); },
         Qt::Key_Escape, true, [](NotchState& s) { return !s.permission(); }},
        {"Escape takes the files card down", [](NotchState& s) { s.setFilesBox(NotchFilesBox{"a", {}, {}, {}, false}); },
         Qt::Key_Escape, true, [](NotchState& s) { return !s.filesBox(); }},
        {"Escape closes the agent picker first",
         [](NotchState& s) { s.setMode(NotchMode::input); s.setShowPicker(true); }, Qt::Key_Escape, true,
         [](NotchState& s) { return !s.showPicker() && s.mode() == NotchMode::input; }},
        {"Escape then leaves the input", [](NotchState& s) { s.setMode(NotchMode::input); }, Qt::Key_Escape, true,
         [](NotchState& s) { return s.mode() == NotchMode::collapsed; }},
        {"Return closes the agent picker",
         [](NotchState& s) { s.setMode(NotchMode::input); s.setShowPicker(true); }, Qt::Key_Return, true,
         [](NotchState& s) { return !s.showPicker(); }},
        {"Return without the picker goes on", [](NotchState& s) { s.setMode(NotchMode::input); }, Qt::Key_Return, false, none},
        {"a digit over a question card is taken",
         [](NotchState& s) { s.setAsk(NotchAsk{"e", "a", {NotchAsk::Q{"?", {"x"}, false}}, {}}); }, Qt::Key_5, true, none},
        {"a digit with the free-text field open goes on",
         [](NotchState& s) { s.setAsk(NotchAsk{"e", "a", {NotchAsk::Q{"?", {"x"}, false}}, {}}); s.setAskOtherOpen(true); },
         Qt::Key_5, false, none},
    };
    for (const Row& row : rows) {
        NotchState& s = state();
        // The first row leaves recording on, and recording holds back every key. Without this
        // reset all the later rows would report their key as consumed.
        s.setVoice(VoiceState::idle);
        s.setMode(NotchMode::collapsed);
        s.setShowPicker(false);
        s.setPermission(std::nullopt);
        s.setFilesBox(std::nullopt);
        s.setAsk(std::nullopt);
        s.setAskOtherOpen(false);
        row.set(s);
        // The answer is needed within the call, because a key event must be accepted or passed on
        // at once. The effect on the state is checked after a wait, as part of it may be queued.
        EXPECT_EQ(controller->applyKeyRules(row.key, {}), row.consumed) << row.name;
        settle();
        EXPECT_TRUE(row.after(s)) << row.name;
    }
    // The arrows cycle the top-input agent while the picker is open.
    MenuAgentsModel::shared()->setAgents({agent("a"), agent("b")});
    // Starts from "a" explicitly, so one press of Right has a known result, "b".
    MenuAgentsModel::shared()->setOnTopId("a");
    state().setMode(NotchMode::input);
    state().setShowPicker(true);
    EXPECT_TRUE(controller->applyKeyRules(Qt::Key_Right, {}));
    EXPECT_EQ(MenuAgentsModel::shared()->onTopAgent()->id, "b");
}

TEST_F(NotchPanelRulesTest, TheFoldersOfTheTopAgentBecomeTheFolderOptions) {
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    TestSettings local(sim.baseURLString());
    // Five options come out of these lists. The empty folder name becomes the root entry, "src"
    // stays, and the number 7 is dropped. The first recent entry keeps its label, while the one
    // with a numeric value is dropped. Each host becomes "remote:", its id and a colon, and h1 is
    // listed even though a recent entry on the same host is there already.
    sim.setState(QJsonObject{{"folders", QJsonObject{{"a/b", QJsonObject{
        {"folders", QJsonArray{"", "src", 7}},
        {"remoteRecent", QJsonArray{QJsonObject{{"value", "remote:h1:/srv"}, {"label", "srv on h1"}}, QJsonObject{{"value", 1}}}},
        {"remoteHosts", QJsonArray{QJsonObject{{"id", "h2"}, {"name", "Box"}}, QJsonObject{{"id", "h1"}, {"name", "Again"}}}},
    }}}}});
    // An id with a slash stays one path segment.
    MenuAgentsModel::shared()->setAgents({agent("a/b")});
    startAndSettle(local.settings.get());
    controller->setMode(NotchMode::input);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().folderOptions().size() == 5; }, 5000));
    const QList<NotchFolderOption> expected = {
        {"", "/ (root)", false},
        {"src", "src", false},
        {"remote:h1:/srv", "srv on h1", true},
        {"remote:h2:", QString::fromUtf8("⇅ Box"), true},
        {"remote:h1:", QString::fromUtf8("⇅ Again"), true},
    };
    // The order counts as well: local folders, then recent remote ones, then hosts in the order
    // the engine sent them.
    EXPECT_EQ(state().folderOptions(), expected);
    // The slash in the id has to arrive as %2F; sent as it is, it would split the id into two path
    // segments and name another route.
    EXPECT_EQ(sim.requests("/api/agents/a%2Fb/folders").size(), 1);

    // Replaces one reply only, with valid JSON of the wrong shape.
    sim.override(QJsonObject{{"path", "/api/agents/a%2Fb/folders"}, {"json", QJsonArray{1, 2}}, {"times", 1}});
    controller->loadFolderOptions();
    // The expected result is that nothing changes, so there is no condition to wait for; a fixed
    // wait gives the reply time to arrive and be turned down.
    QTest::qWait(300);
    EXPECT_EQ(state().folderOptions(), expected) << "a reply that is not an object changes nothing";
}

// Covers three things in turn: old options vanish on a switch, a late answer is ignored, and the
// request nobody needs any more is closed. Each agent has a single folder named after it, so the
// options tell whose answer was taken.
TEST_F(NotchPanelRulesTest, OnlyTheLatestFolderRequestFillsTheOptionsAndTheEarlierOneIsCut) {
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    TestSettings local(sim.baseURLString());
    sim.setState(QJsonObject{{"folders", QJsonObject{{"a1", QJsonObject{{"folders", QJsonArray{"a1-only"}}}},
                                                     {"a2", QJsonObject{{"folders", QJsonArray{"a2-only"}}}}}}});
    const auto optionIds = [&] {
        QStringList ids;
        for (const NotchFolderOption& option : state().folderOptions()) ids << option.id;
        return ids;
    };
    MenuAgentsModel::shared()->setAgents({agent("a1"), agent("a2")});
    MenuAgentsModel::shared()->setOnTopId("a1");
    startAndSettle(local.settings.get());
    controller->setMode(NotchMode::input);
    ASSERT_TRUE(QTest::qWaitFor([&] { return optionIds() == QStringList{"a1-only"}; }, 5000));

    // a2's list is slow: a1's must not stand for it meanwhile.
    sim.override(QJsonObject{{"path", "/api/agents/a2/folders"}, {"delayMs", 400},
                             {"json", QJsonObject{{"folders", QJsonArray{"a2-only"}}}}, {"times", 1}});
    // The order matters: agentSwitched() takes the agent from the shared model, so the model has
    // to name the new one first.
    MenuAgentsModel::shared()->setOnTopId("a2");
    controller->agentSwitched();
    // Read before the event loop turns, so the options must be emptied inside agentSwitched()
    // itself and not when the new answer arrives.
    EXPECT_TRUE(optionIds().isEmpty()) << "the switched-from agent's folders are still offered";
    ASSERT_TRUE(QTest::qWaitFor([&] { return optionIds() == QStringList{"a2-only"}; }, 5000));

    // Back to a1 while its answer is slow, then on to a2 at once: a1's late answer is not taken.
    sim.override(QJsonObject{{"path", "/api/agents/a1/folders"}, {"delayMs", 600},
                             {"json", QJsonObject{{"folders", QJsonArray{"a1-only"}}}}, {"times", 1}});
    // a1 was already asked once at the beginning. Forgetting that makes the next a1 request the
    // only one on record, which the count of 1 and the at(0) further down depend on.
    sim.clearRequests();
    MenuAgentsModel::shared()->setOnTopId("a1");
    controller->agentSwitched();
    // Waits until the simulator has the request, so the switch back to a2 happens while a1's
    // answer is truly under way and not before it was sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requests("/api/agents/a1/folders").size() == 1; }, 5000));
    MenuAgentsModel::shared()->setOnTopId("a2");
    controller->agentSwitched();
    ASSERT_TRUE(QTest::qWaitFor([&] { return optionIds() == QStringList{"a2-only"}; }, 5000));
    // Longer than the 600 ms delay of a1's answer, so an answer that was still taken would have
    // overwritten the options by now.
    QTest::qWait(900);
    EXPECT_EQ(optionIds(), QStringList{"a2-only"}) << "a late answer for a1 replaced a2's folders";
    // Polled, since the simulator may notice the closed connection only some time after the
    // switch.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return sim.requests("/api/agents/a1/folders").at(0)["closedEarly"].toBool();
    }, 3000)) << "the request for a1 was not cut";
}

TEST_F(NotchPanelRulesTest, DroppedFilesAreCheckedBeforeTheyAreRead) {
    startAndSettle();
    QTemporaryDir dir;
    // Gives the file its length with resize() and writes no content, which makes a file of 15 MB
    // cheap to create. The QFile closes when the lambda returns, before the controller opens the
    // path.
    const auto write = [&](const QString& name, qint64 size) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.resize(size);
        return QUrl::fromLocalFile(file.fileName());
    };
    EXPECT_FALSE(controller->addDroppedFile(QUrl::fromLocalFile(dir.path()))) << "a folder is not read";
    EXPECT_FALSE(controller->addDroppedFile(QUrl("https://example.invalid/x.txt"))) << "nor a web address";
    EXPECT_FALSE(controller->addDroppedFile(write("empty", 0)));
    EXPECT_TRUE(state().pendingFiles().isEmpty());
    EXPECT_EQ(state().mode(), NotchMode::collapsed);

    // The limit is 15,000,000 bytes and includes that value: one byte more is refused with a
    // flash, while a file of exactly that size is taken below.
    EXPECT_FALSE(controller->addDroppedFile(write("big.bin", 15'000'001)));
    EXPECT_EQ(state().flash(), QString::fromUtf8("⚠︎ file too large (15 MB max)"));
    EXPECT_TRUE(controller->addDroppedFile(write("limit.bin", 15'000'000)));
    EXPECT_TRUE(controller->addDroppedFile(write("note.txt", 5)));
    // Just the two accepted files are pending, in the order they were dropped, so note.txt is at
    // index 1.
    ASSERT_EQ(state().pendingFiles().size(), 2);
    EXPECT_EQ(state().pendingFiles().at(1).name, "note.txt");
    EXPECT_EQ(state().pendingFiles().at(1).data.size(), 5);
    // An accepted file opens the input mode; the refusals further up left the notch collapsed.
    EXPECT_EQ(state().mode(), NotchMode::input);
}

TEST_F(NotchPanelRulesTest, ASwitchedAgentFlashesItsNameBadgeAndEngine) {
    startAndSettle();
    QList<MenuAgent> roster;
    // Ten agents, a0 to a9, of which only the first has an engine. That is enough to cover the
    // last position with a number and the first one without.
    for (int i = 0; i < 10; ++i) roster.append(agent(QString("a%1").arg(i), i == 0 ? std::optional<QString>("claude") : std::nullopt));
    MenuAgentsModel::shared()->setAgents(roster);
    MenuAgentsModel::shared()->setOnTopId("a0");
    controller->agentSwitched();
    EXPECT_EQ(state().flash(), QString("A0"));
    // The badge is the position in the roster counted from 1, so a0 at index 0 gives "1" and a9 at
    // index 9 would need a 10, which is not shown.
    EXPECT_EQ(state().flashBadge(), QString("1"));
    EXPECT_EQ(state().engineFlash(), QString("claude"));
    MenuAgentsModel::shared()->setOnTopId("a9");
    controller->agentSwitched();
    EXPECT_EQ(state().flash(), QString("A9"));
    EXPECT_FALSE(state().flashBadge().has_value()) << "the tenth agent has no number";
    // An agent whose engine field is empty flashes the fallback "pi", which also replaces the
    // "claude" left by the previous switch.
    EXPECT_EQ(state().engineFlash(), QString("pi")) << "an agent without an engine kind";
}

TEST_F(NotchPanelRulesTest, DoNotDisturbIsReadFromTheNotificationServer) {
    // A name of its own on the bus keeps the probe from asking a notification server that the
    // desktop may be running.
    const QString service = TestNotificationServer::uniqueServiceName();
    NotificationServerThread server(service, true);
    // Set before the start, so that the very first check already goes to the test's server.
    controller->setDoNotDisturbProbe(std::make_shared<DoNotDisturbProbe>(service));
    startAndSettle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller->focusActive(); }, 5000)) << "the server's answer comes in";
    NotchEventPrefs prefs = controller->eventPrefs();
    prefs.respectFocus = false;
    // Turning the preference off leaves the last answer standing; refreshFocus() is what clears
    // it. Code that needs the new value at once has to call it.
    controller->setEventPrefs(prefs);
    EXPECT_TRUE(controller->focusActive()) << "read again only at the next check";
    controller->refreshFocus();
    EXPECT_FALSE(controller->focusActive());
}

// With no notification server the 5 s check would read the same answer forever: it rests, and
// wakes when a server takes the name, or when the user turns the switch back on.
TEST_F(NotchPanelRulesTest, TheDoNotDisturbCheckRestsWhileNoServerCanAnswer) {
    // Nothing owns this name yet, so the first check finds no server to answer and the timer is
    // expected to stop.
    const QString service = TestNotificationServer::uniqueServiceName();
    controller->setDoNotDisturbProbe(std::make_shared<DoNotDisturbProbe>(service));
    startAndSettle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller->focusTimerRunning(); }, 5000)) << "no server answered";
    EXPECT_FALSE(controller->focusActive());

    // The timer is at rest here and the test calls no refresh, so the controller has to notice by
    // itself that the name was taken.
    NotificationServerThread server(service, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller->focusActive(); }, 10000));
    EXPECT_TRUE(controller->focusTimerRunning()) << "a server's switch is read every 5 s";

    NotchEventPrefs prefs = controller->eventPrefs();
    prefs.respectFocus = false;
    controller->setEventPrefs(prefs);
    controller->refreshFocus();
    EXPECT_FALSE(controller->focusTimerRunning()) << "nothing to respect, nothing to read";
    prefs.respectFocus = true;
    // Turning the preference back on starts the timer inside this call, without a refreshFocus(),
    // unlike turning it off above.
    controller->setEventPrefs(prefs);
    EXPECT_TRUE(controller->focusTimerRunning());
}

// A notification server that takes the question and never answers: each check returns at once,
// the GUI thread goes on turning while the questions are out, and do-not-disturb counts as off.
TEST_F(NotchPanelRulesTest, ANotificationServerThatNeverAnswersNeverHoldsTheGuiThread) {
    const QString service = TestNotificationServer::uniqueServiceName();
    SilentBusName silent;
    ASSERT_TRUE(silent.start(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), service));
    controller->setDoNotDisturbProbe(std::make_shared<DoNotDisturbProbe>(service));
    EventLoopGaps gaps;
    gaps.start();
    QElapsedTimer call;
    call.start();
    // The measured time includes the 20 ms that startAndSettle() waits, which the 500 ms limit has
    // to cover as well.
    startAndSettle();
    EXPECT_LT(call.elapsed(), 500) << "the start asks and goes on";
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.calls() == 1; }, 3000));
    // Keeps the slowest call and not an average, so one blocking check cannot hide among fourteen
    // quick ones.
    qint64 longestCall = 0;
    // A check every 100 ms for a second and a half, as the 5 s timer would over a quarter of an hour.
    for (int i = 0; i < 15; ++i) {
        call.restart();
        controller->refreshFocus();
        longestCall = std::max(longestCall, call.elapsed());
        QTest::qWait(100);
    }
    gaps.stop();
    EXPECT_LT(longestCall, 50) << "a check never waits on the server";
    // Counts the question asked at the start too, so at least two more must go out during the 1.5
    // seconds of checks.
    EXPECT_GE(silent.calls(), 3) << "each question that timed out is asked again";
    EXPECT_GT(gaps.ticks(), 100) << "the GUI thread kept turning";
    EXPECT_FALSE(controller->focusActive());
    // With no answer from the server, do-not-disturb must not keep the notch from showing things.
    EXPECT_TRUE(controller->onScreenAllowed());
}

TEST_F(NotchPanelRulesTest, AParkedMentionComesBackToTheFrontOfTheQueue) {
    startAndSettle();
    const NotchPresenceItem mentioned = reply("look here", NotchPresenceItem::Kind::mention);
    controller->present(mentioned);
    controller->present(reply("later"));
    controller->minimizeFrontPresence();
    ASSERT_EQ(state().sticky().size(), 1);
    EXPECT_EQ(state().sticky().first().presence, mentioned);
    EXPECT_EQ(state().presence()->text, "later") << "the next pill follows";
    controller->present(mentioned);
    // Leaves the mention alone in the queue. With "later" still ahead of it, the next call would
    // minimize that reply and never reach the mention.
    state().setQueue({mentioned});
    controller->minimizeFrontPresence();
    EXPECT_EQ(state().sticky().size(), 1) << "the same mention parks once";
    EXPECT_TRUE(state().queue().isEmpty());

    // Gives the queue another item first; with an empty queue, going to the front and going to the
    // end would look the same.
    controller->present(reply("meanwhile"));
    state().setMode(NotchMode::input);
    controller->expandSticky(state().sticky().first().id);
    EXPECT_TRUE(state().sticky().isEmpty());
    EXPECT_EQ(state().mode(), NotchMode::collapsed);
    ASSERT_FALSE(state().queue().isEmpty());
    EXPECT_EQ(*state().presence(), mentioned) << "back at the front";
    // Parks the mention again, so one item is parked before the reply is tried. The count staying
    // at 1 then shows that the reply was not added.
    controller->minimizeFrontPresence();
    controller->present(reply("a reply"));
    state().setQueue({reply("a reply")});
    controller->minimizeFrontPresence();
    EXPECT_EQ(state().sticky().size(), 1) << "replies are never parked";
}

TEST_F(NotchPanelRulesTest, AMissingKeyIsAMentionOrElseASystemNotification) {
    startAndSettle();
    MenuAgent researcher = agent("r");
    // Differs from the id, so the message checked below shows that it uses the display name.
    researcher.displayName = "Researcher";
    MenuAgentsModel::shared()->setAgents({researcher});
    controller->handleSecretRequest("r", {"OPENAI_KEY", "SERP_KEY"});
    ASSERT_TRUE(state().presence().has_value());
    EXPECT_EQ(state().presence()->text,
              QString::fromUtf8("🔑 Researcher needs OPENAI_KEY, SERP_KEY — click to open ondrel and add it securely"));
    EXPECT_EQ(state().presence()->kind, NotchPresenceItem::Kind::mention);

    QList<QVariantMap> posted;
    // The handler writes to posted by reference. The context passed with it is declared after
    // posted and is therefore destroyed before it.
    QObject context;
    AppNotifications::shared().observe(AppNotificationNames::deliverOsNotification, &context,
                                       [&](const QVariantMap& info) { posted << info; });
    NotchEventPrefs prefs = controller->eventPrefs();
    // With messages off the request takes the other way out, as a system notification. The secrets
    // switch stands above both ways: once it is off, nothing more is posted.
    prefs.messages = false;
    controller->setEventPrefs(prefs);
    // Two fallbacks in one call: an id missing from the roster is called "an agent", and an empty
    // list of keys gives the general wording with no key names.
    controller->handleSecretRequest("unknown", {});
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.first().value("title"), "an agent needs a key");
    EXPECT_EQ(posted.first().value("body"), QString::fromUtf8("an agent requested an API key — open ondrel to add it securely."));
    EXPECT_EQ(posted.first().value("agentId"), "unknown");
    prefs.secrets = false;
    controller->setEventPrefs(prefs);
    controller->handleSecretRequest("r", {});
    EXPECT_EQ(posted.size(), 1) << "secrets switched off";
}

TEST_F(NotchPanelRulesTest, AWordHeardInAMeetingIsANotificationAndAPill) {
    startAndSettle();
    QList<QVariantMap> posted;
    QObject context;
    AppNotifications::shared().observe(AppNotificationNames::deliverOsNotification, &context,
                                       [&](const QVariantMap& info) { posted << info; });
    // The agent is not in the roster, and both the notification and the pill must appear all the
    // same. The heard word goes into the title and is marked in the pill, while the sentence
    // around it becomes the body.
    controller->presentMeetingMention("ghost", "budget", "the budget is due");
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.first().value("title"), QString::fromUtf8("Meeting: heard “budget”"));
    EXPECT_EQ(posted.first().value("body"), "the budget is due");
    ASSERT_TRUE(state().presence().has_value());
    EXPECT_EQ(state().presence()->highlight, QString("budget"));
    EXPECT_EQ(state().presence()->kind, NotchPresenceItem::Kind::mention);
    NotchEventPrefs prefs = controller->eventPrefs();
    prefs.mentions = false;
    controller->setEventPrefs(prefs);
    controller->presentMeetingMention("ghost", "budget", "again");
    EXPECT_EQ(posted.size(), 1) << "mentions switched off";
}

TEST_F(NotchPanelRulesTest, AttentionGoesToTheNotchOnceOrToASystemNotification) {
    startAndSettle();
    QList<QVariantMap> posted;
    QObject context;
    AppNotifications::shared().observe(AppNotificationNames::deliverOsNotification, &context,
                                       [&](const QVariantMap& info) { posted << info; });
    // A thread message shows as a transient pill with its conversation; the same again within 4 s is dropped.
    controller->handleAttention("a", QString("s_1"), std::nullopt, QString("slack"), QString("t1"), std::nullopt, std::nullopt);
    ASSERT_TRUE(state().presence().has_value());
    // The event carried no text, so the general wording is used.
    EXPECT_EQ(state().presence()->text, "New message");
    EXPECT_TRUE(state().presence()->transient);
    EXPECT_EQ(state().presence()->channel, QString("slack"));
    controller->handleAttention("a", QString("s_1"), std::nullopt, QString("slack"), QString("t1"), std::nullopt, std::nullopt);
    // The repeat comes right after the first, well within the 4 seconds, so the queue still holds
    // one item.
    EXPECT_EQ(state().queue().size(), 1);
    EXPECT_TRUE(posted.isEmpty());

    // With messages off it becomes a system notification with what the event carries.
    NotchEventPrefs prefs = controller->eventPrefs();
    prefs.messages = false;
    controller->setEventPrefs(prefs);
    // The session id is an empty string here, which is not the same as none: it still has to
    // appear in the notification. The call also fills the text, url and kind that the first event
    // left out.
    controller->handleAttention("b", QString(""), QString("check this"), std::nullopt, std::nullopt, QString("/x"),
                                QString("money"));
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.first().value("title"), "ondrel");
    EXPECT_EQ(posted.first().value("body"), "check this");
    EXPECT_EQ(posted.first().value("sessionId"), "") << "an empty session id is passed on";
    EXPECT_EQ(posted.first().value("url"), "/x");
    EXPECT_EQ(posted.first().value("kind"), "money");
    // Messages are still off, so this takes away the last way out. The event differs from the one
    // posted before only in what it carries, and nothing is posted.
    prefs.mentions = false;
    controller->setEventPrefs(prefs);
    controller->handleAttention("c", std::nullopt, QString("r"), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(posted.size(), 1) << "mentions switched off";
}
