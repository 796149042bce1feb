#include "platform/TrayPresence.h"
#include "support/PrivateSecretService.h"

#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <gtest/gtest.h>

// A StatusNotifierItem host that comes and goes while the app runs (a panel restarting) is
// followed both ways. Offscreen there is no X tray, so the bus alone decides.
TEST(TrayPresence, FollowsTheStatusNotifierWatcherComingAndGoing) {
    PrivateBus bus;
    ASSERT_TRUE(bus.start());
    QDBusConnection app = QDBusConnection::connectToBus(bus.address(), "tray-presence app");
    ASSERT_TRUE(app.isConnected());
    TrayPresence presence(app);
    EXPECT_FALSE(presence.available());
    EXPECT_FALSE(presence.xembedTray());

    QSignalSpy changed(&presence, &TrayPresence::availableChanged);
    QDBusConnection panel = QDBusConnection::connectToBus(bus.address(), "tray-presence panel");
    ASSERT_TRUE(panel.registerService(TrayPresence::kWatcherName));
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_TRUE(presence.available());
    EXPECT_TRUE(presence.statusNotifierHost());

    ASSERT_TRUE(panel.unregisterService(TrayPresence::kWatcherName));
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_FALSE(presence.available());

    // A watcher already there when the app starts counts from the start.
    ASSERT_TRUE(panel.registerService(TrayPresence::kWatcherName));
    ASSERT_TRUE(changed.wait(5000));
    TrayPresence later(app);
    EXPECT_TRUE(later.available());
    QDBusConnection::disconnectFromBus("tray-presence panel");
    QDBusConnection::disconnectFromBus("tray-presence app");
}
