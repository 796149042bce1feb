#include "NotchPanelFixture.h"
#include "../platformx11/X11TestSupport.h"
#include "platform/X11GlobalHotkeys.h"

#include <QSignalSpy>
#include <X11/keysym.h>
#include <xcb/xcb.h>

// The global hot keys through the X server of the test's own display, pressed with xdotool.
namespace {

MenuAgent rosterAgent(const QString& id, const QString& name) {
    MenuAgent a;
    a.id = id;
    a.displayName = name;
    a.status = "ready";
    return a;
}

void xdotool(const QStringList& arguments) { QProcess::execute("xdotool", arguments); }

class NotchHotkeysTest : public NotchPanelTest {
protected:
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

    NotchPresenceItem reply;
    reply.agentId = "a1";
    state().setReplyTo(reply);
    xdotool({"key", "ctrl+alt+2"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::input; }, 3000));
    EXPECT_EQ(MenuAgentsModel::shared()->onTopId(), "a2") << "the second agent is on top";
    EXPECT_FALSE(state().replyTo()) << "the reply target is cleared";

    xdotool({"key", "ctrl+alt+9"});
    xdotool({"key", "ctrl+alt+period"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::collapsed; }, 3000)) << "period closes";
    EXPECT_EQ(MenuAgentsModel::shared()->onTopId(), "a2") << "a ninth agent that is not there changes nothing";

    xdotool({"key", "ctrl+alt+a"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return MenuAgentsModel::shared()->onTopId() == "a1"; }, 3000)) << "A cycles";
    xdotool({"key", "ctrl+alt+shift+a"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return MenuAgentsModel::shared()->onTopId() == "a2"; }, 3000)) << "shift+A cycles back";

    controller->setHotkeyEnabled(false);
    EXPECT_TRUE(controller->hotKeyRefs().isEmpty());
    xdotool({"key", "ctrl+alt+space"});
    xdotool({"key", "ctrl+alt+a"});
    QTest::qWait(300);
    EXPECT_EQ(state().mode(), NotchMode::collapsed) << "no grab, no toggle";
    EXPECT_EQ(MenuAgentsModel::shared()->onTopId(), "a2");
}

TEST_F(NotchHotkeysTest, HoldingAKeyGivesOnePressAndOneRelease) {
    X11GlobalHotkeys hotkeys;
    ASSERT_TRUE(hotkeys.isAvailable());
    ASSERT_EQ(hotkeys.grab({{3, XK_v}}), QList<quint32>{3});
    QSignalSpy pressed(&hotkeys, &X11GlobalHotkeys::pressed);
    QSignalSpy released(&hotkeys, &X11GlobalHotkeys::released);
    xdotool({"keydown", "ctrl+alt+v"});
    ASSERT_TRUE(pressed.wait(3000));
    QTest::qWait(1000); // the key is held for a second, long enough for the server to repeat it
    xdotool({"keyup", "ctrl+alt+v"});
    ASSERT_TRUE(released.wait(3000));
    QTest::qWait(200);
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(released.count(), 1);
    EXPECT_EQ(released.at(0).at(0).toUInt(), 3u);
}

TEST_F(NotchHotkeysTest, AGrabHeldByAnotherClientLeavesThatRowOut) {
    XClient other(qgetenv("DISPLAY"));
    ASSERT_TRUE(other.isOpen());
    const xcb_keycode_t r = other.keycodeFor(XK_r);
    ASSERT_NE(r, 0);
    xcb_grab_key(other.connection(), 1, other.root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, r, XCB_GRAB_MODE_ASYNC,
                 XCB_GRAB_MODE_ASYNC);
    other.sync();

    X11GlobalHotkeys hotkeys;
    EXPECT_EQ(hotkeys.grab({{1, XK_space}, {2, XK_r}, {4, XK_a}}), (QList<quint32>{1, 4}));
    QSignalSpy pressed(&hotkeys, &X11GlobalHotkeys::pressed);
    xdotool({"key", "ctrl+alt+r"});
    xdotool({"key", "ctrl+alt+a"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressed.count() >= 1; }, 3000));
    QTest::qWait(200);
    ASSERT_EQ(pressed.count(), 1) << "the other client keeps its key";
    EXPECT_EQ(pressed.at(0).at(0).toUInt(), 4u) << "the other rows work";
}
