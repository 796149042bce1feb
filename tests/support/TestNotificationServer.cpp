/*
 * Acts as a desktop notification service on the session bus and logs what it receives. After
 * registerAs, incoming Notify calls are recorded in calls_ and their ids kept in open_ until close
 * removes them. Tests then call click or close to send the matching signals back to the app.
 */
#include "support/TestNotificationServer.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <unistd.h>

namespace {
// Shared by service names and connection names, so either sequence may skip numbers.
QAtomicInt counter;
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

QString TestNotificationServer::uniqueServiceName() {
    return QStringLiteral("org.ondrel.test.Notifications.p%1_n%2").arg(getpid()).arg(counter.fetchAndAddRelaxed(1));
}

// connectToBus hands back an existing connection when the name is already in use, hence a new
// number for each server.
TestNotificationServer::TestNotificationServer(QStringList capabilities, QObject* parent)
    : QObject(parent),
      bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                         QStringLiteral("test-notification-server-%1").arg(counter.fetchAndAddRelaxed(1)))),
      capabilities_(std::move(capabilities)) {}

TestNotificationServer::~TestNotificationServer() {
    unregister();
    const QString name = bus_.name();
    // Drops this object's own handle before the named connection is closed; the name was copied
    // first because this assignment loses it.
    bus_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

bool TestNotificationServer::registerAs(const QString& serviceName) {
    if (!bus_.isConnected()) return false;
    QDBusConnection::RegisterOptions exported =
        QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals;
    // Export options are fixed at registration, so setInhibited has to be called before
    // registerAs.
    if (hasInhibited_) exported |= QDBusConnection::ExportScriptableProperties;
    if (!bus_.registerObject(kPath, this, exported)) return false;
    if (!bus_.registerService(serviceName)) return false;
    serviceName_ = serviceName;
    return true;
}

void TestNotificationServer::unregister() {
    if (serviceName_.isEmpty()) return;
    bus_.unregisterService(serviceName_);
    bus_.unregisterObject(kPath);
    serviceName_.clear();
}

void TestNotificationServer::click(uint id, const QString& actionKey) { Q_EMIT ActionInvoked(id, actionKey); }

void TestNotificationServer::close(uint id, uint reason) {
    open_.remove(id);
    Q_EMIT NotificationClosed(id, reason);
}

// A blocking call to the bus itself: messages on one connection stay in order, so its reply means
// the earlier signals were taken in.
void TestNotificationServer::roundTrip() { bus_.interface()->serviceOwner(QStringLiteral("org.freedesktop.DBus")); }

QStringList TestNotificationServer::GetCapabilities() { return capabilities_; }

// Ids start at 1, so replacesId 0 gets a new one: the first call returns 1, replacing 1 returns 1
// again, and after close(1) the same request returns 2.
uint TestNotificationServer::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                    const QString& summary, const QString& body, const QStringList& actions,
                                    const QVariantMap& hints, int expireTimeout) {
    // Like real servers: an id still on screen is replaced in place, a gone one gets a new id.
    const uint id = open_.contains(replacesId) ? replacesId : nextId_++;
    open_.insert(id);
    calls_.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, id});
    // A directly connected handler runs before the caller has received its id.
    Q_EMIT notified();
    return id;
}

void TestNotificationServer::CloseNotification(uint id) { close(id, 3); }

QString TestNotificationServer::GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
    vendor = QStringLiteral("ondrel tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("test-notification-server");
}
