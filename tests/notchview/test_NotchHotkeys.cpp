/*
 * Presses keys on the test's own X display and checks what comes back, on two levels. Some tests
 * go through the panel's controller, from the grabbed key to the input, the agent on top, a sent
 * message or an opened session; others use an X11GlobalHotkeys object of their own, with the
 * controller not started. A press is handled later, in the event loop, so the checks wait for the
 * state they expect. The agents' model and the display's keyboard layout are shared beyond a
 * single test, so what one test sets there can reach the next.
 */
#include "NotchPanelFixture.h"
#include "../platformx11/X11TestSupport.h"
#include "app/MainWindowPresence.h"
#include "platform/X11GlobalHotkeys.h"
#include "support/RosterAgent.h"
#include "support/EngineSim.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>

#include <QSignalSpy>
#include <xcb/xcb.h>

// The global hot keys through the X server of the test's own display, pressed with xdotool.
namespace {

// Returns once the xdotool process has ended, which says nothing about whether the app has handled
// the key. The exit code is dropped, so a press that was not sent shows up as a timeout in the
// wait that follows.
void xdotool(const QStringList& arguments) { QProcess::execute("xdotool", arguments); }

// The layout of the test's own display.
bool setLayout(const QString& layout) {
    // QProcess::execute gives a negative number when the program cannot be started or crashes, so
    // only a clean exit counts as a change of layout.
    return QProcess::execute("setxkbmap", {"-display", qEnvironmentVariable("DISPLAY"), layout}) == 0;
}

class NotchHotkeysTest : public NotchPanelTest {
protected:
    // The model is one object for the whole process: without the reset, the next test would begin
    // with this test's agent on top.
    void TearDown() override {
        NotchPanelTest::TearDown();
        MenuAgentsModel::shared()->setOnTopId(QString());
    }
};

} // namespace

TEST_F(NotchHotkeysTest, TheHotKeysOpenPickAndCloseTheInput) {
    MenuAgentsModel::shared()->setAgents({rosterAgent("a1", "Scout"), rosterAgent("a2", "Pilot")});
    MenuAgentsModel::shared()->setOnTopId("a1");
    start();
    controller->setHotkeyEnabled(true);
    EXPECT_EQ(controller->hotKeyRefs().size(), 17) << "every row is grabbed";

    xdotool({"key", "ctrl+alt+space"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::input; }, 3000));
    ASSERT_TRUE(waitShownWith(QSizeF(440, 44)));
    QTest::qWait(800); // the capsule has faded in
    saveShot(grabScreen(controller->visibleNotchRect().toAlignedRect().adjusted(-10, -10, 10, 10)), "hotkey-input");

    xdotool({"key", "ctrl+alt+space"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::collapsed; }, 3000)) << "space toggles";

    // A reply target is set by hand before the digit is pressed, so that finding none afterwards
    // shows that picking an agent cleared it.
    NotchPresenceItem reply;
    reply.agentId = "a1";
    state().setReplyTo(reply);
    xdotool({"key", "ctrl+alt+2"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::input; }, 3000));
    EXPECT_EQ(MenuAgentsModel::shared()->onTopId(), "a2") << "the second agent is on top";
    EXPECT_FALSE(state().replyTo()) << "the reply target is cleared";

    // Nine has no visible effect to wait for, so period is pressed after it. Keys arrive in order:
    // once period has closed the input, nine has been handled too, and the agent on top can be
    // checked at once.
    xdotool({"key", "ctrl+alt+9"});
    xdotool({"key", "ctrl+alt+period"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::collapsed; }, 3000)) << "period closes";
    EXPECT_EQ(MenuAgentsModel::shared()->onTopId(), "a2") << "a ninth agent that is not there changes nothing";

    // With two agents the step on from a2 wraps round to a1, and the step back from a1 wraps round
    // to a2.
    xdotool({"key", "ctrl+alt+a"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return MenuAgentsModel::shared()->onTopId() == "a1"; }, 3000)) << "A cycles";
    xdotool({"key", "ctrl+alt+shift+a"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return MenuAgentsModel::shared()->onTopId() == "a2"; }, 3000)) << "shift+A cycles back";

    controller->setHotkeyEnabled(false);
    EXPECT_TRUE(controller->hotKeyRefs().isEmpty());
    xdotool({"key", "ctrl+alt+space"});
    xdotool({"key", "ctrl+alt+a"});
    // Nothing is expected to happen, so there is no condition to wait for; the fixed pause gives a
    // stray press time to arrive. Either key would show: space would open the input and A would
    // put a1 on top.
    QTest::qWait(300);
    EXPECT_EQ(state().mode(), NotchMode::collapsed) << "no grab, no toggle";
    EXPECT_EQ(MenuAgentsModel::shared()->onTopId(), "a2");
}

// The keys are positions, as on a US keyboard: on a French one ⌃⌥ with the key labelled Q is
// ⌃⌥A, and the digits, shifted there, are bound all the same. A layout changed while the app runs
// is followed: real key presses at the same positions fire the same hot keys.
TEST_F(NotchHotkeysTest, EveryHotKeyIsBoundByPositionOnAnyLayoutAndALayoutChangeIsFollowed) {
    // The layout is set before the controller starts, so the first grabs are already made on the
    // French one and do not depend on a later change being followed.
    ASSERT_TRUE(setLayout("fr"));
    MenuAgentsModel::shared()->setAgents({rosterAgent("a1", "Scout"), rosterAgent("a2", "Pilot")});
    MenuAgentsModel::shared()->setOnTopId("a1");
    start();
    controller->setHotkeyEnabled(true);
    EXPECT_EQ(controller->hotKeyRefs().size(), 17) << "all seventeen rows on a French layout";

    XClient keyboard(qgetenv("DISPLAY"));
    ASSERT_TRUE(keyboard.isOpen());
    // Keycodes are looked up by the names of key positions, which stay the same when the layout
    // changes. A lookup by symbol would move with the layout.
    const xcb_keycode_t control = keyboard.keycodeAt("LCTL"), alt = keyboard.keycodeAt("LALT");
    const xcb_keycode_t shift = keyboard.keycodeAt("LFSH");
    ASSERT_TRUE(control && alt && shift);
    // A failed assertion in here leaves only the lambda, so the test goes on to its next wait,
    // though it is already marked as failed.
    const auto press = [&](const char* position, bool withShift = false) {
        const xcb_keycode_t key = keyboard.keycodeAt(position);
        ASSERT_NE(key, 0) << position;
        if (withShift) keyboard.chord({control, alt, shift, key});
        else keyboard.chord({control, alt, key});
    };
    // The first pass keeps the French layout; the next two change it under the running app. Each
    // pass ends with the input closed and a2 on top, so from the second pass on the digit shows
    // its work by opening the input, as a2 is already there.
    for (const char* layout : {"fr", "us", "de"}) {
        SCOPED_TRACE(layout);
        ASSERT_TRUE(setLayout(layout));
        QTest::qWait(200); // the keyboard's change reaches the app
        press("AE02"); // the second digit: "é" unshifted in French
        ASSERT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::input; }, 3000));
        EXPECT_EQ(MenuAgentsModel::shared()->onTopId(), "a2");
        press("AB09"); // US period: ";" in French, "." in German
        ASSERT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::collapsed; }, 3000)) << "closes";
        press("AC01"); // US A: "q" in French
        ASSERT_TRUE(QTest::qWaitFor([&] { return MenuAgentsModel::shared()->onTopId() == "a1"; }, 3000)) << "cycles";
        press("AC01", true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return MenuAgentsModel::shared()->onTopId() == "a2"; }, 3000)) << "cycles back";
        press("SPCE");
        ASSERT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::input; }, 3000)) << "space opens";
        press("SPCE");
        ASSERT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::collapsed; }, 3000)) << "and closes";
        // Still seventeen after the change: no row was lost and none was counted twice.
        EXPECT_EQ(controller->hotKeyRefs().size(), 17);
    }
    // The layout belongs to the display, not to this test, and the other tests name their keys by
    // symbol, as on a US keyboard.
    ASSERT_TRUE(setLayout("us"));
}

TEST_F(NotchHotkeysTest, HoldingAKeyGivesOnePressAndOneRelease) {
    X11GlobalHotkeys hotkeys;
    ASSERT_TRUE(hotkeys.isAvailable());
    // The call returns the ids of the rows it could grab, here the only one asked for.
    ASSERT_EQ(hotkeys.grab({{3, "AB04"}}), QList<quint32>{3});
    QSignalSpy pressed(&hotkeys, &X11GlobalHotkeys::pressed);
    QSignalSpy released(&hotkeys, &X11GlobalHotkeys::released);
    xdotool({"keydown", "ctrl+alt+v"});
    ASSERT_TRUE(pressed.wait(3000));
    QTest::qWait(1000); // the key is held for a second, long enough for the server to repeat it
    xdotool({"keyup", "ctrl+alt+v"});
    ASSERT_TRUE(released.wait(3000));
    // A second release, or a late repeat, would come in during this pause and spoil the counts.
    QTest::qWait(200);
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(released.count(), 1);
    EXPECT_EQ(released.at(0).at(0).toUInt(), 3u);
}

// X lets one client at a time hold a given key with given modifiers, so the second grab of the
// same combination is refused by the server.
TEST_F(NotchHotkeysTest, AGrabHeldByAnotherClientLeavesThatRowOut) {
    XClient other(qgetenv("DISPLAY"));
    ASSERT_TRUE(other.isOpen());
    const xcb_keycode_t r = other.keycodeAt("AD04");
    ASSERT_NE(r, 0);
    xcb_grab_key(other.connection(), 1, other.root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, r, XCB_GRAB_MODE_ASYNC,
                 XCB_GRAB_MODE_ASYNC);
    // Requests are buffered on the client's side. Without the sync, the grab below could reach the
    // server first and win the key.
    other.sync();

    X11GlobalHotkeys hotkeys;
    // Rows 1, 2 and 4 are asked for and 1 and 4 come back: a refused row is left out and does not
    // undo the others.
    EXPECT_EQ(hotkeys.grab({{1, "SPCE"}, {2, "AD04"}, {4, "AC01"}}), (QList<quint32>{1, 4}));
    QSignalSpy pressed(&hotkeys, &X11GlobalHotkeys::pressed);
    // R goes first, so by the time A's press has been reported, one for R would have been reported
    // as well.
    xdotool({"key", "ctrl+alt+r"});
    xdotool({"key", "ctrl+alt+a"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressed.count() >= 1; }, 3000));
    QTest::qWait(200);
    ASSERT_EQ(pressed.count(), 1) << "the other client keeps its key";
    EXPECT_EQ(pressed.at(0).at(0).toUInt(), 4u) << "the other rows work";
}

TEST_F(NotchHotkeysTest, TheInputOpenedByTheHotKeySendsWhatIsTyped) {
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    TestSettings engine(sim.baseURLString());
    MenuAgentsModel::shared()->setAgents({rosterAgent("a1", "Scout"), rosterAgent("a2", "Pilot")});
    // The second agent is put on top, so a request to a2 shows that the message follows the agent
    // on top and not the first in the list.
    MenuAgentsModel::shared()->setOnTopId("a2");
    controller->start(engine.settings.get());
    ASSERT_NE(host, nullptr);
    controller->setHotkeyEnabled(true);
    xdotool({"key", "ctrl+alt+space"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::input; }, 3000));
    auto* field = host->root()->findChild<QQuickItem*>("messageField");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 3000)) << "the field has the keyboard at once";
    state().setInputFolder(QString("web"));
    xdotool({"type", "--delay", "20", "ship it"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->root()->property("draft").toString() == "ship it"; }, 5000));
    xdotool({"key", "Return"});
    QJsonArray sent;
    // The condition also stores the list it has just read, so after the wait it holds the one
    // request that is examined below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sent = sim.requests("/api/agents/a2/dispatch")).size() == 1; }, 5000));
    // The simulator hands the request's body back as a string inside its record, so it has to be
    // parsed as JSON a second time.
    const QJsonObject body = QJsonDocument::fromJson(sent.at(0).toObject().value("body").toString().toUtf8()).object();
    EXPECT_EQ(body.value("text").toString(), "ship it");
    EXPECT_EQ(body.value("folder").toString(), "web");
    EXPECT_EQ(controller->replyWatchAgent(), "a2");
    EXPECT_TRUE(QTest::qWaitFor([&] { return state().sendFx() == SendFx::check; }, 3000)) << "the send effect plays";
}

TEST_F(NotchHotkeysTest, OpenAndReplyKeysReachTheSessionAndTheMeetingCapture) {
    TestSettings engine("http://127.0.0.1:9/");
    MenuAgentsModel::shared()->setAgents({rosterAgent("a1", "Scout")});
    MenuAgentsModel::shared()->setOnTopId("a1");
    QList<QUrl> opened;
    // Addresses are collected here instead of being opened in a browser.
    controller->setBrowserOpenerForTesting([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    controller->start(engine.settings.get());
    ASSERT_NE(host, nullptr);
    controller->setHotkeyEnabled(true);
    QWindow mainWindow;
    mainWindow.resize(200, 100);
    mainWindow.show();
    MainWindowPresence::shared().setWindow(&mainWindow);
    QSignalSpy posts(&AppNotifications::shared(), &AppNotifications::posted);
    // Filters the spy's whole record anew on each call, so posts with other names do not disturb
    // the counts: the first argument is the name, the second the details.
    auto sessionPosts = [&] {
        QList<QVariantMap> found;
        for (const QList<QVariant>& post : posts)
            if (post.at(0).toString() == AppNotificationNames::openAgentSession) found.append(post.at(1).toMap());
        return found;
    };

    xdotool({"key", "ctrl+alt+o"});
    QTest::qWait(300);
    EXPECT_TRUE(sessionPosts().isEmpty()) << "no reply was ever shown: nothing to open";

    NotchPresenceItem reply;
    reply.agentId = "a1";
    reply.sessionId = QString("s1");
    controller->present(reply);
    ASSERT_TRUE(state().presence());
    // The pill is taken away before O is pressed, so the session can only come from what the
    // controller remembered of it.
    controller->dismissPresence();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().presence(); }, 3000));
    xdotool({"key", "ctrl+alt+o"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return sessionPosts().size() == 1; }, 3000)) << "the last answer's session opens";
    EXPECT_EQ(sessionPosts().at(0), (QVariantMap{{"agentId", "a1"}, {"sessionId", "s1"}}));

    NotchPresenceItem other;
    other.agentId = "a1";
    other.sessionId = QString("s2");
    other.text = "second";
    controller->present(other);
    ASSERT_TRUE(state().presence());
    xdotool({"key", "ctrl+alt+o"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return sessionPosts().size() == 2; }, 3000));
    EXPECT_EQ(sessionPosts().at(1).value("sessionId").toString(), "s2") << "a shown pill's session comes first";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state().presence(); }, 3000)) << "and the pill goes";

    // The wait above for the pill to go matters here, as R starts the capture only when no pill is
    // shown. The path is joined to a base that already ends in a slash without doubling it, and
    // the agent on top, a1, goes into the query.
    xdotool({"key", "ctrl+alt+r"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }, 3000)) << "no pill: R starts the meeting capture";
    EXPECT_EQ(opened.at(0).toString(QUrl::FullyEncoded), "http://127.0.0.1:9/capture?agent=a1");
    // The window is a local of this test while the presence object is shared, so the pointer is
    // withdrawn before the window is destroyed.
    MainWindowPresence::shared().setWindow(nullptr);
}
