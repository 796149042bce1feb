#include "X11TestSupport.h"
#include "platform/FullScreenWatch.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

// Xvfb runs no window manager: the tests write _NET_ACTIVE_WINDOW themselves, as one would.
namespace {
const QSize kScreenSize(1280, 800);
const QRect kScreen(QPoint(0, 0), kScreenSize);

struct Rig {
    PrivateXServer server{kScreenSize};
    XClient x{server.display()};
    FullScreenWatch watch{server.display()};
    QSignalSpy changed{&watch, &FullScreenWatch::changed};

    void activate(xcb_window_t window) {
        changed.clear();
        x.setActiveWindow(window);
        EXPECT_TRUE(changed.wait(10000));
    }
};
} // namespace

TEST(FullScreenWatch, AnActiveWindowIsFullScreenOnlyWhenFlaggedAndCoveringTheScreen) {
    Rig rig;
    ASSERT_TRUE(rig.x.isOpen());
    ASSERT_TRUE(rig.watch.available());
    EXPECT_FALSE(rig.watch.activeWindowState(kScreen).known) << "no active window yet";

    struct Case {
        const char* name;
        QRect geometry;
        bool flagged;
        bool expectCovers;
        bool expectFullScreen;
    };
    const Case cases[] = {
        {"full screen", kScreen, true, true, true},
        {"flagged, half the screen", QRect(0, 0, 640, 800), true, false, false},
        {"covering, not flagged", kScreen, false, true, false},
        {"normal window", QRect(100, 100, 400, 300), false, false, false},
        {"larger than the screen", QRect(-10, -10, 1300, 820), true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const xcb_window_t window = rig.x.createWindow(c.geometry, c.flagged);
        rig.activate(window);
        const ActiveWindowState state = rig.watch.activeWindowState(kScreen);
        EXPECT_TRUE(state.known);
        EXPECT_EQ(state.fullscreenFlag, c.flagged);
        EXPECT_EQ(state.coversScreen, c.expectCovers);
        EXPECT_EQ(state.isFullScreen(), c.expectFullScreen);
        rig.x.destroyWindow(window);
    }
    // A screen of its own to the right: the same window covers the left one only.
    const xcb_window_t left = rig.x.createWindow(QRect(0, 0, 640, 800), true);
    rig.activate(left);
    EXPECT_TRUE(rig.watch.activeWindowState(QRect(0, 0, 640, 800)).isFullScreen());
    EXPECT_FALSE(rig.watch.activeWindowState(QRect(640, 0, 640, 800)).isFullScreen());
}

TEST(FullScreenWatch, SignalsFocusDesktopAndInPlaceChangesAndForgetsAGoneWindow) {
    Rig rig;
    ASSERT_TRUE(rig.watch.available());
    const xcb_window_t window = rig.x.createWindow(kScreen);
    rig.activate(window);
    EXPECT_FALSE(rig.watch.activeWindowState(kScreen).isFullScreen());

    // The active window going full screen where it is (F11), without any focus change.
    rig.changed.clear();
    rig.x.setFullscreenFlag(window, true);
    ASSERT_TRUE(rig.changed.wait(10000));
    EXPECT_TRUE(rig.watch.activeWindowState(kScreen).isFullScreen());

    rig.changed.clear();
    rig.x.setCurrentDesktop(1);
    EXPECT_TRUE(rig.changed.wait(10000));

    // Gone, while the root still names it: unknown, so not full screen.
    rig.x.destroyWindow(window);
    const ActiveWindowState gone = rig.watch.activeWindowState(kScreen);
    EXPECT_FALSE(gone.known);
    EXPECT_FALSE(gone.isFullScreen());

    // A window no longer active: its state changes are not followed any more.
    const xcb_window_t other = rig.x.createWindow(QRect(10, 10, 100, 100));
    const xcb_window_t next = rig.x.createWindow(QRect(200, 10, 100, 100));
    rig.activate(other);
    rig.activate(next);
    rig.changed.clear();
    rig.x.setFullscreenFlag(other, true);
    rig.x.setCurrentDesktop(0); // the marker: its signal comes after any for `other`
    ASSERT_TRUE(rig.changed.wait(10000));
    EXPECT_EQ(rig.changed.count(), 1);
}

// The active window is known from the root's property changes, so the state of "none" is
// answered without asking the server.
TEST(FullScreenWatch, FollowsWhetherThereIsAnActiveWindow) {
    Rig rig;
    ASSERT_TRUE(rig.watch.available());
    EXPECT_FALSE(rig.watch.hasActiveWindow());
    const xcb_window_t window = rig.x.createWindow(kScreen, true);
    rig.activate(window);
    EXPECT_TRUE(rig.watch.hasActiveWindow());
    EXPECT_TRUE(rig.watch.activeWindowState(kScreen).isFullScreen());
    rig.activate(XCB_WINDOW_NONE);
    EXPECT_FALSE(rig.watch.hasActiveWindow());
    EXPECT_FALSE(rig.watch.activeWindowState(kScreen).known);
}

TEST(FullScreenWatch, MeasuresTheFrameAWindowManagerPutAroundTheWindow) {
    Rig rig;
    ASSERT_TRUE(rig.watch.available());
    // A frame covering the screen around a client that alone does not.
    const xcb_window_t frame = rig.x.createWindow(kScreen);
    const xcb_window_t client = rig.x.createWindow(QRect(0, 0, 1270, 770), true);
    xcb_reparent_window(rig.x.connection(), client, frame, 5, 25);
    rig.x.sync();
    rig.activate(client);
    const ActiveWindowState state = rig.watch.activeWindowState(kScreen);
    EXPECT_TRUE(state.known);
    EXPECT_TRUE(state.coversScreen);
    EXPECT_TRUE(state.isFullScreen());
}

TEST(FullScreenWatch, WatchesQtsOwnDisplayByDefault) {
    FullScreenWatch watch;
    EXPECT_TRUE(watch.available());
}
