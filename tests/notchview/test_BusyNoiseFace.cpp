/*
 * Checks the busy face from two sides: the rectangles laid out among its child items, and the list
 * of cell states it exposes as a property. Size and position are read right after creation, while
 * the flicker needs the event loop to run, so it is sampled tick by tick and judged on the total.
 */
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

// The busy face built from its QML, off screen: its grid, its colours and its flicker.

namespace {
std::unique_ptr<QQuickItem> makeFace(QQmlEngine& engine, const QVariantMap& properties) {
    QQmlComponent component(&engine, QUrl("qrc:/qml/notchview/BusyNoiseFace.qml"));
    EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
    // The caller owns the created item, which outlives the local component but not the engine, so
    // tests declare the engine first.
    return std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
}

// The 64 cells, in the order of the grid.
QList<QQuickItem*> cellsOf(QQuickItem* face) {
    QList<QQuickItem*> cells;
    for (QQuickItem* child : face->childItems()) {
        // The background has an object name, which keeps it out of the count.
        if (child->inherits("QQuickRectangle") && child->objectName().isEmpty()) cells.append(child);
    }
    return cells;
}

int litCount(QQuickItem* face) {
    int lit = 0;
    for (const QVariant& cell : face->property("cells").toList()) lit += cell.toMap().value("on").toBool() ? 1 : 0;
    return lit;
}
} // namespace

TEST(BusyNoiseFace, LaysItsGridInTheSquareOverABackgroundFillingItsSpace) {
    QQmlEngine engine;
    auto face = makeFace(engine, {{"width", 30}, {"height", 20}});
    ASSERT_NE(face, nullptr);
    const QList<QQuickItem*> cells = cellsOf(face.get());
    ASSERT_EQ(cells.size(), 64);
    // The square's side is the shorter one, 20, so eight cells have a pitch of 2.5 and, less 0.25
    // on both sides, a width of 2.
    for (QQuickItem* cell : cells) {
        EXPECT_LE(cell->x() + cell->width(), 20.01);
        EXPECT_LE(cell->y() + cell->height(), 20.01);
        EXPECT_NEAR(cell->width(), 2.5 - 2 * 0.25, 0.001);
    }
    // The first cell centred at (1.25, 1.25), the last at (18.75, 18.75).
    EXPECT_NEAR(cells.first()->x() + cells.first()->width() / 2, 1.25, 0.001);
    EXPECT_NEAR(cells.last()->y() + cells.last()->height() / 2, 18.75, 0.001);
    QQuickItem* background = face->findChild<QQuickItem*>("faceBackground");
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->width(), 30);
    EXPECT_EQ(background->height(), 20);
    EXPECT_EQ(litCount(face.get()), 0) << "every cell starts off";
}

TEST(BusyNoiseFace, FlickersAboutSixtyPercentInThePaletteOrCyanWithoutOne) {
    struct Row {
        const char* name;
        QVariantList palette;
        QList<QColor> allowed;
    };
    const std::vector<Row> rows = {
        {"an empty palette", {}, {QColor("#64D2FF")}},
        {"two colours", {QColor(255, 0, 0), QColor(0, 0, 255)}, {QColor(255, 0, 0), QColor(0, 0, 255)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QQmlEngine engine;
        auto face = makeFace(engine, {{"width", 18}, {"height", 18}, {"palette", row.palette}});
        ASSERT_NE(face, nullptr);
        int lit = 0, samples = 0, last = 0;
        for (int tick = 1; tick <= 15; ++tick) {
            // Waiting for a tick count above the last one read keeps one state from being sampled
            // twice; ticks may be skipped.
            ASSERT_TRUE(QTest::qWaitFor([&] { return face->property("ticks").toInt() > last; }, 3000)) << "it ticks";
            last = face->property("ticks").toInt();
            for (const QVariant& cell : face->property("cells").toList()) {
                const QVariantMap map = cell.toMap();
                if (!map.value("on").toBool()) continue;
                ++lit;
                EXPECT_TRUE(row.allowed.contains(map.value("color").value<QColor>()));
            }
            samples += 64;
        }
        // 15 samples of 64 cells make 960, so between 432 and 720 lit cells pass, a wide band
        // around 576 that leaves room for chance.
        EXPECT_GT(lit, samples * 0.45);
        EXPECT_LT(lit, samples * 0.75);
    }
}
