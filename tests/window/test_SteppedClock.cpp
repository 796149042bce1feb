// The shared clock of the cheap looping animations: one timer for every running clock, stopped
// when none runs, and a phase that follows the period.
#include "window/SteppedClock.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

TEST(SteppedClock, RunningClocksStepTogetherOnOneTimerThatStopsWithTheLast) {
    ASSERT_EQ(SteppedClock::runningCount(), 0);
    EXPECT_FALSE(SteppedClock::timerActive());

    SteppedClock fast, slow;
    fast.setPeriodMs(1000);
    slow.setPeriodMs(1400);
    QSignalSpy fastSteps(&fast, &SteppedClock::phaseChanged);
    QSignalSpy slowSteps(&slow, &SteppedClock::phaseChanged);
    fast.setRunning(true);
    slow.setRunning(true);
    EXPECT_EQ(SteppedClock::runningCount(), 2);
    EXPECT_TRUE(SteppedClock::timerActive());

    // Both move on the same steps, a few times a second and not every frame.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fastSteps.count() >= 3; }, 5000));
    const int stepsSoFar = fastSteps.count();
    EXPECT_LE(std::abs(slowSteps.count() - stepsSoFar), 1);
    QTest::qWait(1000);
    const int perSecond = fastSteps.count() - stepsSoFar;
    EXPECT_GE(perSecond, 2);
    EXPECT_LE(perSecond, 1000 / SteppedClock::kStepMs + 1);
    EXPECT_GE(fast.phase(), 0.0);
    EXPECT_LT(fast.phase(), 1.0);

    // Stopped, a clock rests at 0; with the last one stopped nothing fires any more.
    fast.setRunning(false);
    EXPECT_EQ(fast.phase(), 0.0);
    EXPECT_TRUE(SteppedClock::timerActive());
    {
        auto gone = std::make_unique<SteppedClock>();
        gone->setRunning(true);
        EXPECT_EQ(SteppedClock::runningCount(), 2);
    }
    EXPECT_EQ(SteppedClock::runningCount(), 1); // a clock that goes away while running leaves
    slow.setRunning(false);
    EXPECT_EQ(SteppedClock::runningCount(), 0);
    EXPECT_FALSE(SteppedClock::timerActive());
}

TEST(SteppedClock, ThePhaseGoesRoundOncePerPeriod) {
    SteppedClock clock;
    clock.setPeriodMs(600);
    QList<qreal> phases;
    QObject::connect(&clock, &SteppedClock::phaseChanged, [&] { phases << clock.phase(); });
    clock.setRunning(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return phases.size() >= 8; }, 10000));
    clock.setRunning(false);
    // It climbs within a period and wraps back: some step goes down, most go up.
    int rises = 0, wraps = 0;
    for (qsizetype i = 1; i < 7; ++i) (phases[i] > phases[i - 1] ? rises : wraps)++;
    EXPECT_GE(wraps, 1);
    EXPECT_GE(rises, 2);
    for (qreal p : phases) {
        EXPECT_GE(p, 0.0);
        EXPECT_LT(p, 1.0);
    }
}
