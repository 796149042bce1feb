/*
 * Takes screenshots through the controller by two routes and checks the PNG bytes left in the
 * state's pending shot. Both tests hand the controller a connection to a private bus; the first
 * puts a fake portal on it, the second leaves the name unowned so that the capture falls back to
 * reading the screen. The result arrives after captureScreenshot returns, so each test waits for
 * the pending shot before decoding it.
 */
#include "NotchPanelFixture.h"
#include "support/EventLoopGaps.h"
#include "support/FakeScreenshotPortal.h"
#include "support/PrivateSecretService.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

// The camera button on X11: the desktop portal's capture where the bus offers one, else the
// screen under the pointer, read and encoded off the GUI thread.
namespace {

const QString kPortalName = QStringLiteral("org.freedesktop.portal.Desktop");

class NotchCameraTest : public NotchPanelTest {
protected:
    void SetUp() override {
        NotchPanelTest::SetUp();
        ASSERT_TRUE(bus.start());
        connection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("notch-camera-test"));
        ASSERT_TRUE(connection.isConnected());
    }
    void TearDown() override {
        NotchPanelTest::TearDown();
        // The connection closes only when its last handle is gone, so this member lets go before
        // the name is disconnected.
        connection = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(QStringLiteral("notch-camera-test"));
    }
    PrivateBus bus;
    QDBusConnection connection{QString()};
};

} // namespace

TEST_F(NotchCameraTest, OnX11TheDesktopPortalsCaptureIsUsedWhereTheBusOffersIt) {
    FakeScreenshotPortal portal(bus.address());
    ASSERT_EQ(portal.start(kPortalName), kPortalName);
    QTemporaryDir dir;
    QImage picked(64, 48, QImage::Format_RGB32);
    picked.fill(Qt::darkMagenta);
    ASSERT_TRUE(picked.save(dir.filePath("area.png")));
    // Response code 0 is the portal's success answer; the picture itself is handed over as a file
    // URL.
    portal.answerWith(0, QUrl::fromLocalFile(dir.filePath("area.png")).toString());
    start();
    controller->useScreenshotPortalForTesting(connection, kPortalName);

    controller->captureScreenshot();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().pendingShot().has_value(); }, 5000));
    EXPECT_EQ(portal.calls(), 1);
    EXPECT_TRUE(portal.lastOptions().value("interactive").toBool()) << "the user picks the area";
    EXPECT_EQ(QImage::fromData(*state().pendingShot(), "PNG").size(), QSize(64, 48)) << "the area picked, not the screen";
}

TEST_F(NotchCameraTest, WithoutThePortalTheScreenUnderThePointerIsReadAndEncodedOffTheGuiThread) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The square reaches 100 pixels left of and above the screen's centre and is 200 wide and
    // high, so the centre pixel checked at the end falls inside it.
    WindowBeneath beneath(QRect(screen.center() - QPoint(100, 100), QSize(200, 200)));
    beneath.fill = QColor(20, 200, 60);
    beneath.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&beneath));
    QTest::qWait(200); // the compositor has drawn it
    QProcess::execute("xdotool", {"mousemove", QString::number(screen.center().x()), QString::number(screen.center().y())});
    start();
    controller->useScreenshotPortalForTesting(connection, kPortalName); // a bus with no portal on it

    EventLoopGaps gaps;
    gaps.start();
    QElapsedTimer call;
    call.start();
    controller->captureScreenshot();
    // Reading and encoding a whole screen on the calling thread would show up here as a slow call.
    EXPECT_LT(call.elapsed(), 50);
    EXPECT_FALSE(state().pendingShot()) << "the call returns before the picture is made";
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().pendingShot().has_value(); }, 10000));
    gaps.stop();
    const QImage shot = QImage::fromData(*state().pendingShot(), "PNG");
    // The screen's size is in logical units while the capture has device pixels: 1920 by 1080 at a
    // ratio of 2 would give 3840 by 2160.
    EXPECT_EQ(shot.size(), screen.size() * QGuiApplication::primaryScreen()->devicePixelRatio()) << "the whole screen";
    EXPECT_EQ(QColor(shot.pixel(shot.rect().center())), QColor(20, 200, 60)) << "as the screen shows it";
    saveShot(shot.scaled(shot.size() / 4), "camera-root-grab");
}
