/*
 * Drives a live notch panel through its controller and checks where it sits, which clicks it
 * takes, what it draws and how its root item follows the shared models. Each test calls the
 * fixture's start(). Those that look at the screen then wait, with a timeout, for the content size
 * to reach its value before they read geometry, click or grab pixels, because the window follows
 * the controller through the event loop. A notch source or a window meant to lie beneath is set up
 * before start().
 */
#include "NotchPanelFixture.h"
#include "platform/CompositorWatch.h"
#include "platform/FileReveal.h"

#include <QQuickItem>

namespace {
// The primary screen's centre line, where the panel hangs.
int centreX() { return QGuiApplication::primaryScreen()->geometry().center().x() + 1; }
} // namespace

TEST_F(NotchPanelTest, HangsFromTheTopCentreAndShowsOnlyWithContent) {
    start();
    QTest::qWait(50);
    EXPECT_FALSE(panel()->isVisible()) << "collapsed with nothing to show on a screen without a notch";
    EXPECT_EQ(controller->contentSize(), QSizeF(0, 0));

    controller->flash("ok", 30);
    ASSERT_TRUE(waitShownWith(QSizeF(96, 40)));
    const qreal pad = state().topPad();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // QRect::center() rounds down on an even width, so 1 is added: a 1920 wide screen at x 0 gives
    // 959 + 1 = 960, and the 560 wide frame runs from 680 up to 1240, evenly about the middle. The
    // frame keeps this size however small the content is.
    EXPECT_EQ(panel()->geometry(), QRect(screen.center().x() + 1 - 280, screen.top(), 560, 440));
    // In the window's own coordinates, the 96 wide content is centred on 280 and gets a margin of
    // 4 at the left, right and bottom: x starts at 228, the width is 104, and the height also
    // takes in the top padding.
    EXPECT_EQ(host->inputRect(), QRect(280 - 48 - 4, 0, 96 + 8, int(40 + pad + 4)));
    saveShot(grabScreen(QRect(screen.center().x() - 280, 0, 560, 200)), "flash");

    controller->setMode(NotchMode::input);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->contentSize().width() == 440; }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return host->inputRect().width() == 448; }, 3000));
    QTest::qWait(600); // the capsule's spring settles before the picture
    saveShot(grabScreen(QRect(screen.center().x() - 280, 0, 560, 200)), "input");

    controller->setMode(NotchMode::collapsed);
    // The width goes back to 96 and not to 0, so the flash must still be running when input mode
    // ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->contentSize().width() == 96; }, 3000));
}

TEST_F(NotchPanelTest, ClicksOutsideTheContentFallThroughToTheWindowBeneath) {
    WindowBeneath beneath(QRect(centreX() - 300, 0, 600, 300));
    beneath.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&beneath));
    start();
    controller->flash("ok", 60);
    ASSERT_TRUE(waitShownWith(QSizeF(96, 40)));
    PressCounter onPanel;
    panel()->installEventFilter(&onPanel);
    // The panel was mapped last, so it lies above the window beneath.
    const int right = centreX() + 48; // the content's right edge, exclusive
    const int midY = 20;

    // The input area reaches 4 pixels past the content, up to right + 3. This click lands on right
    // + 2, inside it, and the next one on right + 4, the first column outside.
    xClick(QPoint(right - 1 + 3, midY)); // 3 outside the content: the overlay takes it
    ASSERT_TRUE(QTest::qWaitFor([&] { return onPanel.presses == 1; }, 3000));
    // Checked after the panel has counted its press, so the click has already been delivered when
    // the window beneath is found untouched.
    EXPECT_EQ(beneath.presses, 0);

    xClick(QPoint(right - 1 + 5, midY)); // 5 outside: it falls through
    ASSERT_TRUE(QTest::qWaitFor([&] { return beneath.presses == 1; }, 3000));
    EXPECT_EQ(onPanel.presses, 1);

    // At y 280 the point is inside both the 440 high panel and the 300 high window beneath, so
    // only the input area decides which of them gets the press.
    xClick(QPoint(centreX(), 300 - 20)); // inside the panel's frame but far below the content
    ASSERT_TRUE(QTest::qWaitFor([&] { return beneath.presses == 2; }, 3000));
    EXPECT_EQ(onPanel.presses, 1);
}

TEST_F(NotchPanelTest, RefusesFrameChangesItsPlacementDidNotAskFor) {
    start();
    controller->flash("ok", 30);
    ASSERT_TRUE(waitShownWith(QSizeF(96, 40)));
    const QRect placed = panel()->geometry();
    // A pure move comes first and a pure resize after it. Both are compared with the frame saved
    // before either, so a slow drift away from the first placement would fail too.
    panel()->setGeometry(placed.translated(100, 50));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel()->geometry() == placed; }, 3000));
    panel()->resize(300, 100);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel()->geometry() == placed; }, 3000));
}

TEST_F(NotchPanelTest, TheNotchedChromeIsDrawnUnderAnInjectedNotch) {
    QScreen* screen = QGuiApplication::primaryScreen();
    NotchController::setNotchInfoSource([screen] { return NotchInfo{screen, true, 200, 32}; });
    start();
    // A screen with a notch shows the panel even when there is nothing to tell: no flash is set
    // here, and the content is the notch's 200 plus 18, at the notch's own height of 32.
    ASSERT_TRUE(waitShownWith(QSizeF(218, 32)));
    EXPECT_EQ(state().topPad(), 0);
    QTest::qWait(400);
    const QRect area(screen->geometry().center().x() - 280, 0, 560, 200);
    const QImage collapsed = grabScreen(area);
    saveShot(collapsed, "notch-collapsed");
    // Black under the notch, the desktop beside the chrome.
    EXPECT_EQ(collapsed.pixelColor(280, 16), QColor(Qt::black));
    // The collapsed content reaches 109 to each side of the centre, so a point 130 to the left is
    // 21 pixels outside it.
    EXPECT_NE(collapsed.pixelColor(280 - 130, 16), QColor(Qt::black));

    controller->setMode(NotchMode::input);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->contentSize().width() == 474; }, 3000));
    QTest::qWait(700);
    const QImage input = grabScreen(area);
    saveShot(input, "notch-input");
    // Half of 474 is 237, so a point 220 left of the centre lies inside the wide band, while the
    // collapsed band would have left it uncovered.
    EXPECT_EQ(input.pixelColor(280 - 220, 20), QColor(Qt::black)) << "the band grows to 474 in input mode";
}

// The same panel on a display with no compositing manager: outside its content the screen keeps
// the pixels of the window beneath. scripts/test runs it on such a display.
TEST_F(NotchPanelTest, WithoutACompositorTheDesktopShowsAroundTheContent) {
    if (CompositorWatch().active()) GTEST_SKIP() << "this display has a compositing manager";
    WindowBeneath beneath(QRect(centreX() - 300, 0, 600, 300));
    beneath.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&beneath));
    start();
    controller->flash("ok", 60);
    ASSERT_TRUE(waitShownWith(QSizeF(96, 40)));
    QTest::qWait(400);
    const QRect area(centreX() - 280, 0, 560, 200);
    const QImage shot = grabScreen(area);
    saveShot(shot, "no-compositor-flash");
    // The window beneath covers the whole grabbed area. The pill spans x 232 to 327 in the
    // picture, so x 20 is well to its left, and the next sample is in the pill's column but under
    // its lower edge.
    EXPECT_EQ(shot.pixelColor(20, 100), beneath.fill) << "beside the content";
    EXPECT_EQ(shot.pixelColor(280, 150), beneath.fill) << "below the content";
    EXPECT_NE(shot.pixelColor(280, 30), beneath.fill) << "the pill itself";
}

TEST_F(NotchPanelTest, TheRootViewsSharedPropertiesFollowTheModels) {
    start();
    QQuickItem* root = host->root();
    ASSERT_NE(root, nullptr);
    root->setProperty("draft", " \n\t ");
    EXPECT_FALSE(root->property("hasContent").toBool()) << "white space alone is nothing to send";
    root->setProperty("draft", "hi");
    EXPECT_TRUE(root->property("hasContent").toBool());
    root->setProperty("draft", "");
    // The draft is emptied first, so a pending file alone has to make the content count as
    // something to send.
    state().setPendingFiles({PendingFile{QUuid::createUuid(), "a.txt", "x"}});
    EXPECT_TRUE(root->property("hasContent").toBool());

    const QColor cyan("#32D2F5");
    NotchPresenceItem gone;
    gone.agentId = "gone";
    const auto accentFor = [&](const NotchPresenceItem& item) {
        QVariant result;
        // A function declared in QML without types takes and returns QVariant, so the item is
        // wrapped on the way in and the colour unwrapped on the way out.
        QMetaObject::invokeMethod(root, "accentFor", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, QVariant::fromValue(item)));
        return result.value<QColor>();
    };
    EXPECT_EQ(accentFor(gone), cyan) << "no agents at all";
    EXPECT_EQ(root->property("activeAccent").value<QColor>(), cyan);

    MenuAgent top;
    top.id = "top";
    top.displayName = "Top";
    top.status = "ready";
    // A one-cell avatar whose letter maps to green. The accent expected below is that same colour,
    // so it is taken from the avatar.
    top.avatar = AgentAvatar{.rows = {"g"}, .colors = {{"g", "#00FF00"}}};
    MenuAgentsModel::shared()->setAgents({top});
    EXPECT_EQ(accentFor(gone), QColor("#00FF00")) << "an agent no longer in the roster takes the top agent's accent";
    EXPECT_EQ(root->property("activeAccent").value<QColor>(), QColor("#00FF00"));

    // Leaving the input closes the agent picker.
    controller->setMode(NotchMode::input);
    state().setShowPicker(true);
    controller->setMode(NotchMode::collapsed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state().showPicker(); }, 2000));
}

TEST_F(NotchPanelTest, LinksOpenFilesInTheFileManagerAndOnlyWebAndMailAddresses) {
    QStringList revealed;
    // The hook holds a reference to the local list, so it has to be cleared before the test
    // returns. The checks in between are EXPECTs, which do not leave the function early.
    FileReveal::setHookForTesting([&](const QString& path) { revealed << path; });
    EXPECT_TRUE(controller->openLink(QUrl::fromLocalFile("/tmp/report.txt")));
    EXPECT_EQ(revealed, QStringList{"/tmp/report.txt"});
    for (const char* refused : {"javascript:alert(1)", "ftp://example.invalid/x", "ssh://host", "x-custom:open"})
        EXPECT_FALSE(controller->openLink(QUrl(refused))) << refused;
    FileReveal::setHookForTesting({});
}

TEST_F(NotchPanelTest, TheFlashPillIsAsWideAsTheContentSizeSays) {
    MenuAgent top;
    top.id = "top";
    top.displayName = "Top";
    top.status = "ready";
    top.avatar = AgentAvatar{.rows = {"gg", "gg"}, .colors = {{"g", "#30D158"}}};
    MenuAgentsModel::shared()->setAgents({top});
    start();
    controller->flash("Top", 30);
    state().setFlashBadge(QString("1"));
    state().setFlashOffline(true);
    StickyItem parked;
    parked.id = "m-1";
    parked.agentId = "top";
    parked.text = "waiting";
    state().setSticky({parked});
    // The bare flash is 96 wide, and the badge, the offline mark and the parked item set above
    // widen it to 170 in all.
    const qreal width = 96 + 26 + 26 + 22;
    ASSERT_TRUE(waitShownWith(QSizeF(width, 40)));
    QQuickItem* pill = host->root()->findChild<QQuickItem*>("flashPill");
    ASSERT_NE(pill, nullptr);
    // The size waited for above comes from the controller, this one from the drawn item. The two
    // must agree, since the input area is cut from the content size.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pill->width() == width; }, 2000)) << pill->width();
    QTest::qWait(300);
    saveShot(grabScreen(QRect(centreX() - 280, 0, 560, 80)), "flash-badge-offline");
}
