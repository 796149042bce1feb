/*
 * Checks that a watch reports whether a display has a compositor, both at the first look and as
 * one comes and goes. The first test reads displays prepared in advance, while the second owns a
 * private server so that it can start and kill the compositor itself.
 */
#include "X11TestSupport.h"
#include "platform/CompositorWatch.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

TEST(CompositorWatch, SeesTheTestDisplaysCompositorAndTheBareDisplaysNone) {
    CompositorWatch onQtsDisplay;
    ASSERT_TRUE(onQtsDisplay.available());
    // The session starts the compositor just before the tests; give it time on a loaded machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return onQtsDisplay.active(); }, 10000));

    const QByteArray bare = qgetenv("ONDREL_TEST_DISPLAY_NO_COMPOSITOR");
    if (bare.isEmpty()) GTEST_SKIP() << "no display without a compositor outside scripts/test";
    CompositorWatch onBare(bare);
    ASSERT_TRUE(onBare.available());
    EXPECT_FALSE(onBare.active());
}

TEST(CompositorWatch, FollowsACompositorArrivingAndLeaving) {
    PrivateXServer server;
    ASSERT_TRUE(server.isRunning());
    CompositorWatch watch(server.display());
    ASSERT_TRUE(watch.available());
    EXPECT_FALSE(watch.active());
    // Recording begins before the compositor starts, so its arrival cannot be missed.
    QSignalSpy changes(&watch, &CompositorWatch::activeChanged);

    ASSERT_TRUE(server.startCompositor());
    ASSERT_TRUE(changes.wait(10000));
    EXPECT_EQ(changes.takeFirst().at(0).toBool(), true);
    EXPECT_TRUE(watch.active());

    server.stopCompositor(); // killed: its selection goes with its connection
    // QSignalSpy::wait() only notices signals emitted after it begins, so one already recorded has
    // to be looked for first.
    ASSERT_TRUE(changes.count() > 0 || changes.wait(10000));
    EXPECT_EQ(changes.takeFirst().at(0).toBool(), false);
    EXPECT_FALSE(watch.active());
}
