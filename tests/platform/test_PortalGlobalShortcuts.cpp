#include "platform/PortalGlobalShortcuts.h"
#include "platform/ScreenCapture.h"
#include "support/FakeShortcutsPortal.h"
#include "support/PrivateSecretService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

// The portal path of the global shortcuts against a portal of the test's own on the session bus.

TEST(PortalGlobalShortcuts, BindsThroughASessionAndReportsPressAndRelease) {
    FakeShortcutsPortal portal;
    const QString service = portal.start();
    ASSERT_FALSE(service.isEmpty());
    PortalGlobalShortcuts shortcuts(QDBusConnection::sessionBus(), service);

    QSignalSpy bound(&shortcuts, &PortalGlobalShortcuts::bound);
    shortcuts.bind({{"1", "Open the quick input", "CTRL+ALT+space"}, {"3", "Hold to talk", "CTRL+ALT+v"}});
    ASSERT_TRUE(bound.wait(5000));
    EXPECT_EQ(shortcuts.isAvailable(), true);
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

TEST(PortalGlobalShortcuts, WithoutAPortalNothingIsBound) {
    PortalGlobalShortcuts shortcuts(QDBusConnection::sessionBus(), "org.ondrel.test.NoSuchPortal");
    EXPECT_EQ(shortcuts.isAvailable(), std::nullopt) << "not asked yet";
    QSignalSpy bound(&shortcuts, &PortalGlobalShortcuts::bound);
    shortcuts.bind({{"1", "Open the quick input", "CTRL+ALT+space"}});
    ASSERT_TRUE(bound.wait(5000));
    EXPECT_TRUE(bound.at(0).at(0).toStringList().isEmpty());
    EXPECT_EQ(shortcuts.isAvailable(), false);
    EXPECT_FALSE(shortcuts.hasSession());
}

// A portal that takes the call and never answers: setting up the shortcuts and asking for a
// screenshot send their questions and return, and the thread goes on with its work meanwhile.
TEST(PortalGlobalShortcuts, APortalThatNeverAnswersHoldsNobodyUp) {
    const QString name = QStringLiteral("org.ondrel.test.SilentPortal%1").arg(QCoreApplication::applicationPid());
    SilentBusName silent;
    ASSERT_TRUE(silent.start(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), name));
    PortalGlobalShortcuts shortcuts(QDBusConnection::sessionBus(), name);
    ScreenCapture capture(QDBusConnection::sessionBus(), name);
    QSignalSpy bound(&shortcuts, &PortalGlobalShortcuts::bound);
    QSignalSpy captured(&capture, &ScreenCapture::finished);

    QElapsedTimer call;
    call.start();
    shortcuts.bind({{"1", "Open the quick input", "CTRL+ALT+space"}});
    capture.capture();
    EXPECT_LT(call.elapsed(), 50) << "nothing waited on the portal";
    bool turned = false;
    QTimer::singleShot(0, [&] { turned = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return turned && silent.calls() == 2; }, 1500));
    EXPECT_TRUE(bound.isEmpty() && captured.isEmpty()) << "the event loop turned while both questions were out";

    // The bus gives the questions up in the end: nothing bound, no picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bound.size() == 1 && captured.size() == 1; }, 10000));
    EXPECT_TRUE(bound.at(0).at(0).toStringList().isEmpty());
    EXPECT_TRUE(captured.at(0).at(0).toByteArray().isEmpty());
}

// Closed (the hot keys turned off) while the portal was still being asked: nothing is bound.
TEST(PortalGlobalShortcuts, ClosedBeforeThePortalAnsweredBindsNothing) {
    FakeShortcutsPortal portal;
    const QString service = portal.start();
    ASSERT_FALSE(service.isEmpty());
    PortalGlobalShortcuts shortcuts(QDBusConnection::sessionBus(), service);
    QSignalSpy bound(&shortcuts, &PortalGlobalShortcuts::bound);
    shortcuts.bind({{"1", "Open the quick input", "CTRL+ALT+space"}});
    shortcuts.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shortcuts.isAvailable().has_value(); }, 5000));
    QTest::qWait(300);
    EXPECT_TRUE(bound.isEmpty());
    EXPECT_FALSE(shortcuts.hasSession());
    EXPECT_TRUE(portal.bound().isEmpty());
}
