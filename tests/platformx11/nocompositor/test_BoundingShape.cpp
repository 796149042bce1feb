/*
 * Checks that a bounding region on a window lets the window beneath show everywhere outside it.
 * Two solid windows of the same geometry are stacked, blue over red, and single screen pixels are
 * read back before the region is set, while it holds and after its reset.
 */
#include "../ShapeTestWindows.h"
#include "platform/CompositorWatch.h"
#include "platform/OverlayWindow.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {
const QRect kArea(300, 200, 400, 300);

// The screen as the X server holds it: with nothing compositing, what the user would see.
QColor pixelOnScreen(QPoint global) {
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage();
    return shot.isNull() ? QColor() : shot.pixelColor(0, 0);
}

// Polls for up to 10 seconds, because repainting follows the shape change at its own pace. A
// failed grab yields an invalid colour, which equals none of the colours asked for, so it just
// leads to another try.
bool screenShows(QPoint global, const QColor& colour) {
    return QTest::qWaitFor([&] { return pixelOnScreen(global) == colour; }, 10000);
}
} // namespace

TEST(BoundingShapeWithoutCompositor, OutsideTheBoundingRegionTheWindowBeneathShows) {
    ASSERT_FALSE(CompositorWatch().active()) << "this display should have no compositor";
    SolidWindow beneath(Qt::red, kArea);
    SolidWindow overlay(Qt::blue, kArea);
    beneath.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&beneath));
    overlay.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
    overlay.raise();

    const QPoint insideContent = kArea.topLeft() + QPoint(150, 130);
    const QPoint outsideContent = kArea.topLeft() + QPoint(20, 20);
    // The region starts at x 100 and is 200 wide, so it holds columns 100 to 299 and x 300 is the
    // first one outside. Stepping back by one pixel later lands on 299, which pins the edge
    // exactly.
    const QPoint justOutside = kArea.topLeft() + QPoint(300, 130);
    ASSERT_TRUE(screenShows(outsideContent, Qt::blue)) << "the overlay covers the window beneath at first";

    ASSERT_TRUE(OverlayWindow::setBoundingRegion(&overlay, QRect(100, 80, 200, 120)));
    EXPECT_TRUE(screenShows(outsideContent, Qt::red));
    EXPECT_TRUE(screenShows(justOutside, Qt::red));
    EXPECT_TRUE(screenShows(insideContent, Qt::blue));
    EXPECT_TRUE(screenShows(justOutside - QPoint(1, 0), Qt::blue)) << "the region's last column is drawn";

    ASSERT_TRUE(OverlayWindow::setBoundingRegion(&overlay, std::nullopt));
    EXPECT_TRUE(screenShows(outsideContent, Qt::blue)) << "reset: the whole window is drawn again";
}
