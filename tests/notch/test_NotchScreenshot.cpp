#include "notch/NotchController.h"
#include "notch/NotchState.h"
#include "support/FakeScreenshotPortal.h"
#include "support/TestSettings.h"
#include "StoredDefaults.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

// The camera button where the screen cannot be read directly: the desktop portal's capture,
// staged for the next message.
namespace {

class CountingPanel : public NotchPanel {
public:
    int keys = 0;
    QRectF frame_;
    QWindow* window() override { return nullptr; }
    QRectF frame() const override { return frame_; }
    void placeAt(const QRectF& frame) override { frame_ = frame; }
    bool isShown() const override { return true; }
    void orderFront() override {}
    void orderOut() override {}
    void makeKeyAndOrderFront() override { ++keys; }
};

QByteArray encoded(const QSize& size, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The QFile closes as the function returns, so the bytes are on disk before the caller can hand
// the URI to the portal.
QString fileUri(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    return QUrl::fromLocalFile(path).toString();
}

} // namespace

TEST(NotchScreenshot, StagesOnlyAPictureThatDecodesAndAlwaysGivesTheKeyboardBack) {
    FakeScreenshotPortal portal;
    const QString service = portal.start();
    ASSERT_FALSE(service.isEmpty());
    CountingPanel* panel = nullptr;
    NotchController::setPanelFactory([&](NotchController&, AppSettings*) {
        auto made = std::make_unique<CountingPanel>();
        // Ownership goes to the controller with the return, so this raw pointer is good only while
        // the controller keeps its panel.
        panel = made.get();
        return made;
    });
    StoredDefaults defaults({});
    TestSettings store;
    NotchController controller(defaults.get());
    controller.useScreenshotPortalForTesting(QDBusConnection::sessionBus(), service);
    controller.start(store.settings.get());
    ASSERT_NE(panel, nullptr);
    NotchState& state = *controller.state();

    QTemporaryDir dir;
    const QByteArray png = encoded({64, 48}, "PNG");
    const QByteArray earlier = encoded({8, 8}, "PNG");
    struct Case {
        const char* name;
        uint response;
        QString uri;
        std::optional<QSize> staged; // none: the earlier screenshot stays
        bool stagedAsIs;
    };
    // The files are written while this list is built, ahead of the first capture. The third has a
    // .png name but plain text inside, so only decoding can turn it down.
    const QList<Case> cases{
        {"a PNG is staged as it came", 0, fileUri(dir.filePath("a.png"), png), QSize(64, 48), true},
        {"another format is staged as PNG", 0, fileUri(dir.filePath("b.jpg"), encoded({30, 20}, "JPG")), QSize(30, 20),
         false},
        {"a file that is no picture is not staged", 0, fileUri(dir.filePath("c.png"), "not a picture at all"),
         std::nullopt, false},
        {"a cancelled capture keeps the earlier one", 1, QString(), std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Staged afresh for every case, so a picture left by the case before cannot pass for this
        // one's result.
        state.setPendingShot(earlier);
        portal.answerWith(c.response, c.uri);
        // Read before the capture, because the wait below looks for a rise and not for a fixed
        // count.
        const int keysBefore = panel->keys;
        controller.captureScreenshot();
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->keys > keysBefore; }, 5000)) << "the input takes the keys again";
        ASSERT_TRUE(state.pendingShot());
        const QByteArray staged = *state.pendingShot();
        if (!c.staged) {
            EXPECT_EQ(staged, earlier);
            continue;
        }
        const QImage image = QImage::fromData(staged, "PNG");
        EXPECT_EQ(image.size(), *c.staged);
        // Equal bytes show that a PNG is not encoded again. The JPG case can only be compared by
        // size.
        if (c.stagedAsIs) EXPECT_EQ(staged, png);
    }
    EXPECT_TRUE(portal.lastOptions().value("interactive").toBool());
    // The factory is static and its lambda refers to a local of this test, so it has to be cleared
    // before that local goes.
    NotchController::setPanelFactory({});
}
