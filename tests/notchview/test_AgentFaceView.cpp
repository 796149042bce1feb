#include "notchview/AgentFaceCanvas.h"

#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

QImage paintCanvas(AgentFaceCanvas& canvas, int w, int h) {
    canvas.setSize(QSizeF(w, h));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    canvas.paint(&painter);
    return image;
}

// An AgentFaceView made from its QML, with the given properties.
std::unique_ptr<QQuickItem> makeFace(QQmlEngine& engine, const QVariantMap& properties) {
    AgentFaceCanvas::registerQmlType();
    QQmlComponent component(&engine, QUrl("qrc:/qml/notchview/AgentFaceView.qml"));
    EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
    auto* item = qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties));
    return std::unique_ptr<QQuickItem>(item);
}

} // namespace

TEST(AgentFaceCanvas, DrawsTheCellsSquareAndCentred) {
    AgentFaceCanvas canvas;
    const QColor red(255, 0, 0), clear(Qt::transparent);
    EXPECT_EQ(paintCanvas(canvas, 40, 40).pixelColor(20, 20), clear); // no avatar: nothing
    canvas.setAvatar(AgentAvatar{.rows = {}, .colors = {}});
    EXPECT_EQ(paintCanvas(canvas, 40, 40).pixelColor(20, 20), clear);

    canvas.setAvatar(AgentAvatar{.rows = {"r.", ".r"}, .colors = {{"r", "#FF0000"}}});
    // 100 x 40: a 40-point square from x = 30, cells of 20.
    const QImage wide = paintCanvas(canvas, 100, 40);
    EXPECT_EQ(wide.pixelColor(40, 10), red);
    EXPECT_EQ(wide.pixelColor(60, 10), clear);
    EXPECT_EQ(wide.pixelColor(60, 30), red);
    EXPECT_EQ(wide.pixelColor(15, 10), clear); // left of the square
    EXPECT_EQ(wide.pixelColor(30, 10), clear); // the inset, 1.2 points
    // 40 x 100: the square from y = 30.
    const QImage tall = paintCanvas(canvas, 40, 100);
    EXPECT_EQ(tall.pixelColor(10, 40), red);
    EXPECT_EQ(tall.pixelColor(10, 10), clear);
}

// Faces of one avatar at one size share one picture, however many show it (a list of thousands of
// agents with the engine's few avatars draws a few pictures); another size is a picture of its own.
TEST(AgentFaceCanvas, FacesOfOneAvatarAndSizeShareOnePicture) {
    const AgentAvatar avatar{.rows = {"ab", "ba"}, .colors = {{"a", "#00FF00"}, {"b", "#112233"}}};
    std::vector<std::unique_ptr<AgentFaceCanvas>> faces;
    const int before = AgentFaceCanvas::drawnPictures();
    for (int i = 0; i < 50; ++i) {
        faces.push_back(std::make_unique<AgentFaceCanvas>());
        faces.back()->setAvatar(avatar);
        EXPECT_EQ(paintCanvas(*faces.back(), 30, 30).pixelColor(8, 8), QColor(0, 255, 0));
    }
    EXPECT_EQ(AgentFaceCanvas::drawnPictures() - before, 1);
    paintCanvas(*faces.front(), 22, 22);
    EXPECT_EQ(AgentFaceCanvas::drawnPictures() - before, 2);
    AgentAvatar other = avatar;
    other.colors["a"] = "#FF0000";
    faces.back()->setAvatar(other);
    EXPECT_EQ(paintCanvas(*faces.back(), 30, 30).pixelColor(8, 8), QColor(255, 0, 0));
    EXPECT_EQ(AgentFaceCanvas::drawnPictures() - before, 3);
}

// The cells are drawn once for an avatar and a size; repaints reuse that picture (a big avatar
// drawn cell by cell at every repaint froze the window). A new avatar or size draws anew, and an
// avatar beyond the bounds draws nothing.
TEST(AgentFaceCanvas, RepaintsReuseTheCellsDrawnForTheAvatarAndSize) {
    AgentFaceCanvas canvas;
    AgentAvatar edge;
    for (int r = 0; r < 64; ++r) edge.rows << QString(64, r % 2 ? 'a' : 'b');
    edge.colors = {{"a", "#FF0000"}, {"b", "#0000FF"}};
    canvas.setAvatar(edge);
    const QImage first = paintCanvas(canvas, 64, 64);
    const qint64 drawn = canvas.rendered().cacheKey();
    EXPECT_EQ(canvas.rendered().size(), QSize(64, 64));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(paintCanvas(canvas, 64, 64), first);
    EXPECT_EQ(canvas.rendered().cacheKey(), drawn);

    paintCanvas(canvas, 32, 32);
    EXPECT_EQ(canvas.rendered().size(), QSize(32, 32));
    canvas.setAvatar(AgentAvatar{.rows = {"r"}, .colors = {{"r", "#FF0000"}}});
    EXPECT_TRUE(canvas.rendered().isNull());
    EXPECT_EQ(paintCanvas(canvas, 32, 32).pixelColor(16, 16), QColor(255, 0, 0));

    AgentAvatar huge = edge;
    huge.rows << QString(64, 'a'); // 65 rows
    canvas.setAvatar(huge);
    EXPECT_EQ(paintCanvas(canvas, 65, 65).pixelColor(32, 32), QColor(Qt::transparent));
}

TEST(AgentFaceView, OnlyABusyAnimatedFacePulses) {
    QQmlEngine engine;
    const QVariant avatar = QVariant::fromValue(AgentAvatar{.rows = {"r"}, .colors = {{"r", "#FF0000"}}});
    auto busy = makeFace(engine, {{"avatar", avatar}, {"busy", true}, {"animated", true}, {"width", 20}, {"height", 20}});
    auto idle = makeFace(engine, {{"avatar", avatar}, {"busy", false}, {"animated", true}});
    auto still = makeFace(engine, {{"avatar", avatar}, {"busy", true}, {"animated", false}});
    ASSERT_TRUE(busy && idle && still);
    auto* canvas = busy->findChild<AgentFaceCanvas*>("canvas");
    ASSERT_TRUE(canvas);
    EXPECT_TRUE(busy->property("pulse").toBool());
    EXPECT_EQ(canvas->avatar(), avatar.value<AgentAvatar>());

    // It swells towards 1.07 and fades back towards 0.7, again and again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->scale() > 1.06; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->scale() < 1.01 && canvas->opacity() < 0.75; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->scale() > 1.06 && canvas->opacity() > 0.95; }, 3000));

    for (QQuickItem* face : {idle.get(), still.get()}) {
        auto* c = face->findChild<AgentFaceCanvas*>("canvas");
        EXPECT_EQ(c->scale(), 1.0);
        EXPECT_EQ(c->opacity(), 1.0);
    }
    // Settled: back to full size and opacity.
    busy->setProperty("busy", false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->scale() == 1.0 && canvas->opacity() == 1.0; }, 3000));
}
