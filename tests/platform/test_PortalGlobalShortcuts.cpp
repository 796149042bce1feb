#include "platform/PortalGlobalShortcuts.h"
#include "support/FakeShortcutsPortal.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

// The portal path of the global shortcuts against a portal of the test's own on the session bus.

TEST(PortalGlobalShortcuts, BindsThroughASessionAndReportsPressAndRelease) {
    FakeShortcutsPortal portal;
    const QString service = portal.start();
    ASSERT_FALSE(service.isEmpty());
    PortalGlobalShortcuts shortcuts(QDBusConnection::sessionBus(), service);
    ASSERT_TRUE(shortcuts.isAvailable());

    QSignalSpy bound(&shortcuts, &PortalGlobalShortcuts::bound);
    shortcuts.bind({{"1", "Open the quick input", "CTRL+ALT+space"}, {"3", "Hold to talk", "CTRL+ALT+v"}});
    ASSERT_TRUE(bound.wait(5000));
    EXPECT_EQ(bound.at(0).at(0).toStringList(), (QStringList{"1", "3"}));
    EXPECT_EQ(portal.bound(), (QMap<QString, QString>{{"1", "CTRL+ALT+space"}, {"3", "CTRL+ALT+v"}}));
    EXPECT_TRUE(shortcuts.hasSession());

    QSignalSpy pressed(&shortcuts, &PortalGlobalShortcuts::pressed);
    QSignalSpy released(&shortcuts, &PortalGlobalShortcuts::released);
    portal.activateElsewhere("1"); // another program's session: not ours
    portal.activate("3");
    ASSERT_TRUE(pressed.wait(5000));
    portal.deactivate("3");
    ASSERT_TRUE(released.wait(5000));
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed.at(0).at(0).toString(), "3");
    EXPECT_EQ(released.at(0).at(0).toString(), "3");
}

TEST(PortalGlobalShortcuts, WithoutAPortalItIsNotAvailable) {
    PortalGlobalShortcuts shortcuts(QDBusConnection::sessionBus(), "org.ondrel.test.NoSuchPortal");
    EXPECT_FALSE(shortcuts.isAvailable());
}
