/*
 * Checks that the X11 helpers report themselves unavailable and refuse work when Qt is not on X11
 * or the display cannot be reached. The last test needs no display: it feeds made-up screen lists
 * to the coordinate conversions and compares the results.
 */
#include "platform/CompositorWatch.h"
#include "platform/FullScreenWatch.h"
#include "platform/GlobalInputMonitor.h"
#include "platform/OverlayWindow.h"
#include "platform/X11Display.h"

#include <QWindow>
#include <gtest/gtest.h>

// These tests run offscreen: the X11 pieces must stand down quietly, whatever DISPLAY says.
TEST(X11Platform, OffX11EveryPieceIsUnavailableAndDoesNothing) {
    // The rest of the test only means something off X11, so it stops here otherwise.
    ASSERT_FALSE(X11Display::qtIsOnX11());
    EXPECT_EQ(X11Display::qtConnection(), nullptr);
    EXPECT_TRUE(X11Display::qtDisplayName().isEmpty());

    QWindow window;
    EXPECT_FALSE(OverlayWindow::isAvailable());
    EXPECT_FALSE(OverlayWindow::applyOverlayTraits(&window));
    EXPECT_FALSE(OverlayWindow::setInputRegion(&window, QRect(0, 0, 10, 10)));
    EXPECT_FALSE(OverlayWindow::setBoundingRegion(&window, std::nullopt));
    EXPECT_FALSE(OverlayWindow::applyOverlayTraits(nullptr));

    const CompositorWatch compositor;
    EXPECT_FALSE(compositor.available());
    EXPECT_FALSE(compositor.active());
    const GlobalInputMonitor input;
    EXPECT_FALSE(input.available());
    const FullScreenWatch fullScreen;
    EXPECT_FALSE(fullScreen.available());
    // An unavailable watcher must still answer, with a state marked unknown that does not count as
    // full screen.
    const ActiveWindowState state = fullScreen.activeWindowState(QRect(0, 0, 1920, 1080));
    EXPECT_FALSE(state.known);
    EXPECT_FALSE(state.isFullScreen());
}

TEST(X11Platform, AnUnreachableDisplayIsUnavailableToo) {
    // A display number where no server is expected, so connecting fails.
    const QByteArray nowhere(":9876");
    EXPECT_FALSE(CompositorWatch(nowhere).available());
    EXPECT_FALSE(GlobalInputMonitor(nowhere).available());
    EXPECT_FALSE(FullScreenWatch(nowhere).activeWindowState(QRect(0, 0, 10, 10)).known);
}

TEST(X11Platform, NativeAndQtCoordinatesScaleAroundEachScreensCorner) {
    // Each rectangle has its corner in native pixels and its size in scaled units. The first
    // covers native x from 0 to 2559 (1280 times 2), so the second can start at 2560 without
    // overlapping.
    const QList<X11Display::ScreenScale> screens{{QRect(0, 0, 1280, 800), 2.0}, {QRect(2560, 0, 1920, 1080), 1.0}};
    struct PointCase {
        QPoint native;
        QPoint expected;
    };
    const PointCase points[] = {
        {{0, 0}, {0, 0}},
        {{200, 100}, {100, 50}},
        {{201, 101}, {100, 50}},       // half pixels round down
        {{2559, 1599}, {1279, 799}},   // last native pixel of the scaled screen
        {{2560, 10}, {2560, 10}},      // the unscaled screen starts where the scaled one ends natively
        {{5000, 5000}, {5000, 5000}},  // on no screen: left alone
    };
    for (const auto& p : points)
        EXPECT_EQ(X11Display::toDeviceIndependent(p.native, screens), p.expected) << p.native.x() << "," << p.native.y();

    // Only the size is multiplied: 1280 by 800 at 2.0 becomes 2560 by 1600, and the corner stays
    // put.
    EXPECT_EQ(X11Display::toNative(QRect(0, 0, 1280, 800), screens), QRect(0, 0, 2560, 1600));
    EXPECT_EQ(X11Display::toNative(QRect(2560, 0, 1920, 1080), screens), QRect(2560, 0, 1920, 1080));

    // Window-local rectangles grow outwards at fractional scales, never losing an edge pixel.
    EXPECT_EQ(X11Display::toNative(QRect(10, 10, 100, 50), 1.5), QRect(15, 15, 150, 75));
    // The near edge 1.5 rounds down to 1 and the far edge is 4 times 1.5, or 6, so the width is 5.
    // Scaling the width alone would give 4.5.
    EXPECT_EQ(X11Display::toNative(QRect(1, 1, 3, 3), 1.5), QRect(1, 1, 5, 5));
    // An empty rectangle stays empty instead of growing to a pixel.
    EXPECT_EQ(X11Display::toNative(QRect(), 2.0), QRect());
}
