#include "common/SparseTicker.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

// Dense, every tick wakes; sparse, only every third does, while the count runs on; and a change
// of density keeps the rhythm of the first start.
TEST(SparseTicker, WakesOnlyForTheTicksThatHaveWorkAndCountsTheRest) {
    SparseTicker ticker(60, 3);
    QSignalSpy ticked(&ticker, &SparseTicker::ticked);
    ticker.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticked.size() >= 2; }, 5000));
    EXPECT_EQ(ticked.at(0).at(0).toInt(), 1);
    EXPECT_EQ(ticked.at(1).at(0).toInt(), 2);

    ticker.setSparse(true);
    ticked.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticked.size() >= 2; }, 5000));
    for (const QList<QVariant>& call : ticked) EXPECT_EQ(call.at(0).toInt() % 3, 0) << call.at(0).toInt();
    EXPECT_EQ(ticked.at(1).at(0).toInt() - ticked.at(0).at(0).toInt(), 3) << "no sparse tick skipped";
    EXPECT_GE(ticker.ticks(), ticked.last().at(0).toInt());

    ticker.setSparse(false);
    const int before = ticked.last().at(0).toInt();
    ticked.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticked.size() >= 1; }, 5000));
    EXPECT_EQ(ticked.first().at(0).toInt(), before + 1) << "dense again, the very next tick wakes";
}

TEST(SparseTicker, TheTicksKeepTheRhythmOfTheStart) {
    SparseTicker ticker(50, 4);
    ticker.setSparse(true);
    QElapsedTimer clock;
    QSignalSpy ticked(&ticker, &SparseTicker::ticked);
    clock.start();
    ticker.start();
    ticker.start(); // a second start changes nothing
    ASSERT_TRUE(ticked.wait(5000));
    EXPECT_EQ(ticked.first().at(0).toInt(), 4);
    // Coarse timers may fire up to 5 % early and the clock reads whole milliseconds; the third
    // tick's time, 150 ms, is well below the bound, so a tick out of rhythm still fails.
    EXPECT_GE(clock.elapsed(), 4 * 50 * 90 / 100);
    EXPECT_GE(ticker.ticks(), 4);
}
