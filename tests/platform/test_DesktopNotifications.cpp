#include "platform/DesktopNotifications.h"
#include "support/TestNotificationServer.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {
struct Rig {
    QString service = TestNotificationServer::uniqueServiceName();
    TestNotificationServer server;
    DesktopNotifications desktop{service, QDBusConnection::sessionBus(), 3000};
    QSignalSpy shown{&desktop, &DesktopNotifications::shown};
    QSignalSpy clicked{&desktop, &DesktopNotifications::clicked};

    Rig() { EXPECT_TRUE(server.registerAs(service)); }

    uint showAndWait(const QString& identifier, const QVariantMap& userInfo = {}) {
        desktop.show({identifier, "title", "body", userInfo});
        EXPECT_TRUE(shown.wait(5000));
        return shown.constLast().at(1).toUInt();
    }
};
} // namespace

TEST(DesktopNotifications, OnlyTheDefaultActionOfOurOwnLiveNotificationsIsAClick) {
    Rig rig;
    const uint a = rig.showAndWait("a", {{"agentId", "a1"}});
    const uint b = rig.showAndWait("b", {{"agentId", "b1"}});

    // Another app's notification, and an action we never offered: no click.
    rig.server.click(b + 100);
    rig.server.click(a, "reply");
    // The click on b marks the end: signals arrive in order, so had the others counted they came first.
    rig.server.click(b);
    ASSERT_TRUE(rig.clicked.wait(5000));
    ASSERT_EQ(rig.clicked.count(), 1);
    EXPECT_EQ(rig.clicked.at(0).at(0).toString(), "b");
    EXPECT_EQ(rig.clicked.at(0).at(1).toMap(), (QVariantMap{{"agentId", "b1"}}));

    // A closed notification is forgotten: a late click on it is nothing.
    rig.server.close(a);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.desktop.serverId("a") == 0; }, 5000));
    rig.server.click(a);
    rig.server.click(b);
    ASSERT_TRUE(rig.clicked.wait(5000));
    ASSERT_EQ(rig.clicked.count(), 2);
    EXPECT_EQ(rig.clicked.at(1).at(0).toString(), "b");
    EXPECT_EQ(rig.desktop.serverId("b"), b);
}

TEST(DesktopNotifications, BackToBackRequestsForOneIdentifierStandAsOne) {
    Rig rig;
    // Sent before any reply came back: the second must still carry the first one's id.
    for (int i = 0; i < 3; ++i) rig.desktop.show({"same", QString("t%1").arg(i), "", {}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown.count() == 3; }, 5000));
    ASSERT_EQ(rig.server.calls().size(), 3);
    EXPECT_EQ(rig.server.calls().at(1).replacesId, rig.server.calls().at(0).returnedId);
    EXPECT_EQ(rig.server.calls().at(2).replacesId, rig.server.calls().at(0).returnedId);
    EXPECT_EQ(rig.server.openCount(), 1);
    EXPECT_EQ(rig.server.calls().at(2).summary, "t2");
}

TEST(DesktopNotifications, SignalsFromAnotherSenderAreNotHeard) {
    Rig rig;
    const uint mine = rig.showAndWait("mine");
    const uint other = rig.showAndWait("other");
    // Another client on the bus, not the owner of the server's name, sends a look-alike click.
    TestNotificationServer impostor;
    ASSERT_TRUE(impostor.registerAs(TestNotificationServer::uniqueServiceName()));
    impostor.click(other);
    impostor.roundTrip(); // the bus has routed it before the real click below
    rig.server.click(mine);
    ASSERT_TRUE(rig.clicked.wait(5000));
    ASSERT_EQ(rig.clicked.count(), 1);
    EXPECT_EQ(rig.clicked.at(0).at(0).toString(), "mine");
}

TEST(DesktopNotifications, MarkupEscaping) {
    const std::pair<QString, QString> cases[] = {
        {"plain", "plain"},
        {"a & b", "a &amp; b"},
        {"<b>x</b>", "&lt;b&gt;x&lt;/b&gt;"},
        {"&amp;", "&amp;amp;"},
        {"\"quoted\" 'text'", "\"quoted\" 'text'"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(DesktopNotifications::escapeMarkup(in), out);
}
