// GIO first: its headers name struct fields after Qt's keywords.
#include <gio/gio.h>

#include "platform/DoNotDisturbProbe.h"
#include "support/NotificationServerThread.h"
#include "support/PrivateSecretService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A compiled GNOME notifications schema whose banner switch defaults to `showBanners`; without a
// value, a schema folder with no such schema.
std::unique_ptr<QTemporaryDir> schemaFolder(std::optional<bool> showBanners) {
    auto dir = std::make_unique<QTemporaryDir>();
    if (showBanners) {
        QFile xml(dir->filePath("org.gnome.desktop.notifications.gschema.xml"));
        EXPECT_TRUE(xml.open(QIODevice::WriteOnly));
        xml.write(QStringLiteral("<schemalist><schema id='org.gnome.desktop.notifications' "
                                 "path='/org/gnome/desktop/notifications/'><key name='show-banners' type='b'>"
                                 "<default>%1</default></key></schema></schemalist>")
                      .arg(*showBanners ? "true" : "false")
                      .toUtf8());
    }
    QFile other(dir->filePath("org.ondrel.test.other.gschema.xml"));
    EXPECT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("<schemalist><schema id='org.ondrel.test.other' path='/org/ondrel/test/other/'>"
                "<key name='show-banners' type='b'><default>false</default></key></schema></schemalist>");
    other.close();
    EXPECT_EQ(QProcess::execute("glib-compile-schemas", {dir->path()}), 0);
    return dir;
}

// Asks the server and waits for its answer.
bool askAndWait(DoNotDisturbProbe& probe) {
    bool answered = false;
    probe.refresh([&] { answered = true; });
    return QTest::qWaitFor([&] { return answered; }, 5000);
}

class DoNotDisturbProbeTest : public ::testing::Test {
protected:
    // Settings read from the schemas' defaults, never from a settings database of the machine.
    void SetUp() override { qputenv("GSETTINGS_BACKEND", "memory"); }
    QString service = TestNotificationServer::uniqueServiceName();
};
} // namespace

TEST_F(DoNotDisturbProbeTest, TheServersInhibitedPropertyDecidesWhereThereIsOne) {
    struct Case {
        const char* name;
        std::optional<bool> inhibited;    // the server's property; nullopt: the server has none
        std::optional<bool> showBanners;  // GNOME's switch; nullopt: the schema is not installed
        bool expectedOn;
    };
    const Case cases[] = {
        {"inhibited", true, true, true},
        {"not inhibited, banners hidden", false, false, false},
        {"no property, banners hidden", std::nullopt, false, true},
        {"no property, banners shown", std::nullopt, true, false},
        {"no property, no schema", std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = TestNotificationServer::uniqueServiceName();
        NotificationServerThread server(name, c.inhibited);
        const auto schemas = schemaFolder(c.showBanners);
        DoNotDisturbProbe probe(name, QDBusConnection::sessionBus(), 2000, schemas->path());
        ASSERT_TRUE(askAndWait(probe));
        EXPECT_EQ(probe.serverInhibited(), c.inhibited);
        EXPECT_EQ(probe.isOn(), c.expectedOn);
    }
}

TEST_F(DoNotDisturbProbeTest, EveryRefreshAsksTheServerAfreshAndAChangeIsSignalled) {
    NotificationServerThread server(service, false);
    const auto missing = schemaFolder(std::nullopt);
    DoNotDisturbProbe probe(service, QDBusConnection::sessionBus(), 2000, missing->path());
    int changes = 0;
    probe.setChangeHandler([&] { ++changes; });
    ASSERT_TRUE(askAndWait(probe));
    EXPECT_FALSE(probe.isOn());
    server.server()->setInhibited(true);
    EXPECT_FALSE(probe.isOn()) << "the last answer holds until the next one";
    ASSERT_TRUE(askAndWait(probe));
    EXPECT_TRUE(probe.isOn());
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(askAndWait(probe));
    EXPECT_EQ(changes, 1) << "the same answer again changes nothing";
    server.server()->setInhibited(false);
    ASSERT_TRUE(askAndWait(probe));
    EXPECT_FALSE(probe.isOn());
    EXPECT_EQ(changes, 2);
}

TEST_F(DoNotDisturbProbeTest, WithoutAnyServerGnomesSwitchStillCounts) {
    const auto hidden = schemaFolder(false);
    EXPECT_TRUE(DoNotDisturbProbe(service, QDBusConnection::sessionBus(), 2000, hidden->path()).isOn());
    const auto missing = schemaFolder(std::nullopt);
    DoNotDisturbProbe probe(service, QDBusConnection::sessionBus(), 2000, missing->path());
    ASSERT_TRUE(askAndWait(probe));
    EXPECT_EQ(probe.serverInhibited(), std::nullopt);
    EXPECT_EQ(probe.gnomeBannersHidden(), std::nullopt);
    EXPECT_FALSE(probe.isOn());
}

// A question that found no server asks no more until one takes the name; then it asks again, and
// one that leaves is noticed at the next question.
TEST_F(DoNotDisturbProbeTest, AServerThatComesLaterIsAskedOnceItHasTheName) {
    const auto missing = schemaFolder(std::nullopt);
    DoNotDisturbProbe probe(service, QDBusConnection::sessionBus(), 2000, missing->path());
    ASSERT_TRUE(askAndWait(probe));
    EXPECT_EQ(probe.serverInhibited(), std::nullopt);
    EXPECT_FALSE(probe.isOn());
    {
        NotificationServerThread server(service, true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return probe.isOn(); }, 10000));
    }
    ASSERT_TRUE(askAndWait(probe));
    EXPECT_EQ(probe.serverInhibited(), std::nullopt);
    EXPECT_FALSE(probe.isOn());
    NotificationServerThread again(service, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.isOn(); }, 10000));
}

// Without a server a read could only repeat itself: the probe says so, and says when a server
// takes the name, so its reader can rest meanwhile.
TEST_F(DoNotDisturbProbeTest, WithoutAServerItNeedsNoPollingUntilOneTakesTheName) {
    const auto missing = schemaFolder(std::nullopt);
    DoNotDisturbProbe probe(service, QDBusConnection::sessionBus(), 2000, missing->path());
    int changes = 0;
    probe.setChangeHandler([&] { ++changes; });
    EXPECT_TRUE(probe.needsPolling()) << "not yet asked";
    ASSERT_TRUE(askAndWait(probe));
    EXPECT_FALSE(probe.isOn());
    EXPECT_FALSE(probe.needsPolling());
    EXPECT_EQ(changes, 1) << "its reader learns it may rest";
    changes = 0;
    NotificationServerThread server(service, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes > 0; }, 10000));
    EXPECT_TRUE(probe.needsPolling());
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.isOn(); }, 5000)) << "and it is asked at once";
}

TEST_F(DoNotDisturbProbeTest, GnomesSwitchChangingRunsTheChangeHandler) {
    const auto schemas = schemaFolder(true);
    DoNotDisturbProbe probe(service, QDBusConnection::sessionBus(), 2000, schemas->path());
    int changes = 0;
    probe.setChangeHandler([&] { ++changes; });
    ASSERT_TRUE(askAndWait(probe));
    EXPECT_FALSE(probe.isOn());
    EXPECT_FALSE(probe.needsPolling()) << "GNOME's switch is signalled, not polled";

    // Another reader of the same settings (the desktop's own panel, here the same process's memory store).
    GSettingsSchemaSource* source = g_settings_schema_source_new_from_directory(
        QFile::encodeName(schemas->path()).constData(), nullptr, FALSE, nullptr);
    ASSERT_NE(source, nullptr);
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.notifications", FALSE);
    ASSERT_NE(schema, nullptr);
    GSettings* panel = g_settings_new_full(schema, nullptr, nullptr);
    g_settings_set_boolean(panel, "show-banners", FALSE);
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes > 0; }, 5000));
    EXPECT_TRUE(probe.isOn());
    g_settings_set_boolean(panel, "show-banners", TRUE);
    g_object_unref(panel);
    g_settings_schema_unref(schema);
    g_settings_schema_source_unref(source);
}

// A server that takes the question and never answers: the question goes out, the thread goes on
// with its work while it is out, and the time-out ends it with nothing said.
TEST_F(DoNotDisturbProbeTest, AServerThatNeverAnswersHoldsNobodyUp) {
    SilentBusName silent;
    ASSERT_TRUE(silent.start(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), service));
    const auto missing = schemaFolder(std::nullopt);
    DoNotDisturbProbe probe(service, QDBusConnection::sessionBus(), 300, missing->path());
    bool answered = false;
    QElapsedTimer call;
    call.start();
    probe.refresh([&] { answered = true; });
    EXPECT_LT(call.elapsed(), 50);
    bool turned = false;
    QTimer::singleShot(0, [&] { turned = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return turned && silent.calls() == 1; }, 1000));
    EXPECT_FALSE(answered) << "the event loop turned while the question was out";
    probe.refresh();
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 3000));
    EXPECT_EQ(silent.calls(), 1) << "one question at a time";
    EXPECT_EQ(probe.serverInhibited(), std::nullopt);
    EXPECT_FALSE(probe.isOn());
    EXPECT_TRUE(probe.needsPolling()) << "the name has an owner: it may answer next time";
}

TEST_F(DoNotDisturbProbeTest, TheInstalledGnomeSchemaIsReadWithoutAborting) {
    const DoNotDisturbProbe probe(service);
    const auto hidden = probe.gnomeBannersHidden();
    if (!hidden) GTEST_SKIP() << "GNOME's notifications schema is not installed here";
    // The memory backend answers with the schema's shipped default: banners shown.
    EXPECT_FALSE(*hidden);
    EXPECT_FALSE(probe.isOn());
}
