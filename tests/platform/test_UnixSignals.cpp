/*
 * Raises real signals in the test process and checks that one watcher reports them in order, that
 * a second is refused meanwhile, and that the old handler returns afterwards.
 */
#include "platform/UnixSignals.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

TEST(UnixSignals, TurnsSignalsIntoAQtSignalAndRestoresTheOldHandlers) {
    struct sigaction before = {};
    // With no new action given, sigaction only reads the current one.
    ASSERT_EQ(::sigaction(SIGUSR1, nullptr, &before), 0);
    {
        UnixSignals watcher({SIGUSR1, SIGUSR2});
        ASSERT_TRUE(watcher.isWatching());
        UnixSignals second({SIGUSR1}); // one instance at a time
        EXPECT_FALSE(second.isWatching());
        QSignalSpy received(&watcher, &UnixSignals::received);
        ::raise(SIGUSR1);
        ::raise(SIGUSR2);
        // Waiting runs the event loop, which lets the notifications arrive.
        ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 2; }, 2000));
        EXPECT_EQ(received.at(0).at(0).toInt(), SIGUSR1);
        EXPECT_EQ(received.at(1).at(0).toInt(), SIGUSR2);
    }
    struct sigaction after = {};
    ASSERT_EQ(::sigaction(SIGUSR1, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}
