/*
 * Drives the screenshot capture against a fake portal and checks which answers yield image bytes.
 * Each run sets the fake's answer first, then captures and waits for the finished signal, whose
 * byte array is empty when there is no usable picture. The same capture object serves a whole
 * table of answers, so each run also shows that the previous one left it ready for another.
 */
#include "platform/PortalScreenshot.h"
#include "support/FakeScreenshotPortal.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

// The interactive capture through a Screenshot portal of the test's own on the session bus.

namespace {
// Hands the bytes back so that a caller can write a file and keep its expected content in one
// expression.
QByteArray writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    return bytes;
}

// Encodes in memory through a buffer, so the result can be compared byte for byte with what a
// capture delivers.
QByteArray pngOf(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}
} // namespace

TEST(PortalScreenshot, ReadsThePortalsFileOnlyWhenItIsAPlainLocalFile) {
    FakeScreenshotPortal portal;
    const QString service = portal.start();
    ASSERT_FALSE(service.isEmpty());
    PortalScreenshot shot(QDBusConnection::sessionBus(), service);

    QTemporaryDir dir;
    const QString picture = dir.filePath("Screenshot from today.png");
    const QByteArray png = writeFile(picture, pngOf(40, 30));
    writeFile(dir.filePath("empty.png"), {});
    const QString pictureUri = QUrl::fromLocalFile(picture).toString(QUrl::FullyEncoded);

    struct Case {
        const char* name;
        uint response;
        QString uri;
        bool portalPicksThePath;
        QByteArray expected;
    };
    // The cancelled and failed rows still carry the URI of a good picture, so only the response
    // code can make their result empty. The later rows turn this round: the response is 0 and the
    // URI alone is unusable.
    const QList<Case> cases{
        {"a capture", 0, pictureUri, false, png},
        {"an older portal answering on a path of its own", 0, pictureUri, true, png},
        {"the user cancelled", 1, pictureUri, false, {}},
        {"the portal failed", 2, pictureUri, false, {}},
        {"not a local file", 0, "http://127.0.0.1:9/shot.png", false, {}},
        {"no such file", 0, QUrl::fromLocalFile(dir.filePath("gone.png")).toString(), false, {}},
        {"an empty file", 0, QUrl::fromLocalFile(dir.filePath("empty.png")).toString(), false, {}},
        {"a folder", 0, QUrl::fromLocalFile(dir.path()).toString(), false, {}},
        {"no uri at all", 0, QString(), false, {}},
    };
    // The portal's count runs on across the rows, so the expected value grows with it: 1 after the
    // first row, 9 after the last.
    int calls = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        portal.answerWith(c.response, c.uri);
        portal.answerOnOwnPath(c.portalPicksThePath);
        // A fresh spy for each row starts at zero, so index 0 is this row's answer.
        QSignalSpy finished(&shot, &PortalScreenshot::finished);
        shot.capture();
        EXPECT_TRUE(shot.isCapturing());
        ASSERT_TRUE(finished.wait(5000));
        EXPECT_EQ(portal.calls(), ++calls);
        EXPECT_EQ(finished.at(0).at(0).toByteArray(), c.expected);
        EXPECT_FALSE(shot.isCapturing());
        // Keeps the event loop turning a little longer, so that a second signal would have time to
        // show up in the count.
        QTest::qWait(100);
        EXPECT_EQ(finished.count(), 1) << "one answer per capture";
    }
    // These options are those of the last row's call.
    EXPECT_TRUE(portal.lastOptions().value("interactive").toBool()) << "the user picks the area";
    EXPECT_FALSE(portal.lastOptions().value("handle_token").toString().isEmpty());
    EXPECT_TRUE(QFile::exists(picture)) << "the portal's file stays where the portal left it";
}

TEST(PortalScreenshot, OneCaptureAtATime) {
    FakeScreenshotPortal portal;
    const QString service = portal.start();
    ASSERT_FALSE(service.isEmpty());
    PortalScreenshot shot(QDBusConnection::sessionBus(), service);
    portal.answerWith(1, QString());
    QSignalSpy finished(&shot, &PortalScreenshot::finished);
    shot.capture();
    // Made before the event loop has turned, so the first capture is still out. This call must
    // neither reach the portal nor produce a signal of its own, hence both counts stay at 1.
    shot.capture();
    ASSERT_TRUE(finished.wait(5000));
    QTest::qWait(200);
    EXPECT_EQ(portal.calls(), 1);
    EXPECT_EQ(finished.count(), 1);
}

TEST(PortalScreenshot, WithoutAPortalItAnswersEmpty) {
    // No one owns this name. The capture must still end with a signal and clear its capturing
    // state, or a caller would wait forever.
    PortalScreenshot shot(QDBusConnection::sessionBus(), "org.ondrel.test.NoSuchScreenshotPortal");
    QSignalSpy finished(&shot, &PortalScreenshot::finished);
    shot.capture();
    ASSERT_TRUE(finished.wait(12000));
    EXPECT_TRUE(finished.at(0).at(0).toByteArray().isEmpty());
    EXPECT_FALSE(shot.isCapturing());
}
