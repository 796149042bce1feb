/*
 * Plays the desktop's global shortcuts service over D-Bus, for one session at a time. The app's
 * calls arrive in handleMessage() on thread_: CreateSession records the session path,
 * BindShortcuts records the triggers, and each gets a reply with a request path, followed by a
 * Response signal through respondLater(). The test then reads bound() or fires activate() and
 * deactivate() from its own thread, so mutex_ guards session_ and bound_. An activation needs the
 * session path, so CreateSession has to come before it.
 */
#include "support/FakeShortcutsPortal.h"

#include <QAtomicInt>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QTimer>
#include <unistd.h>

namespace {
QAtomicInt counter;
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// One entry of the shortcuts list as it travels on the bus: a structure of an id and a property
// map. The two operators below must keep the same field order.
struct FakePortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const FakePortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, FakePortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

QString senderPart(const QString& uniqueName) {
    QString sender = uniqueName.mid(1);
    return sender.replace(QLatin1Char('.'), QLatin1Char('_'));
}
} // namespace

Q_DECLARE_METATYPE(FakePortalShortcut)

FakeShortcutsPortal::FakeShortcutsPortal()
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                         QStringLiteral("fake-shortcuts-portal-%1").arg(counter.fetchAndAddRelaxed(1)))) {
    // The Response carries the list inside a QVariant, which Qt D-Bus can marshal only for
    // registered types; the list's signature in turn needs that of its element.
    qDBusRegisterMetaType<FakePortalShortcut>();
    qDBusRegisterMetaType<QList<FakePortalShortcut>>();
}

FakeShortcutsPortal::~FakeShortcutsPortal() {
    // With the event loop ended, no pending Response can fire while the registrations are undone.
    thread_.quit();
    thread_.wait();
    if (!service_.isEmpty()) bus_.unregisterService(service_);
    bus_.unregisterObject(kPath);
    const QString name = bus_.name();
    bus_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

QString FakeShortcutsPortal::start() {
    const QString name = QStringLiteral("org.ondrel.test.Portal.p%1_n%2").arg(getpid()).arg(counter.fetchAndAddRelaxed(1));
    // Both registrations happen before the move to thread_, and the name comes second, so a client
    // that finds the name finds the object too. Any failure returns before the thread starts.
    if (!bus_.isConnected() || !bus_.registerVirtualObject(kPath, this) || !bus_.registerService(name)) return {};
    service_ = name;
    moveToThread(&thread_);
    thread_.start();
    return name;
}

QString FakeShortcutsPortal::introspect(const QString&) const { return {}; }

void FakeShortcutsPortal::respondLater(const QString& requestPath, const QVariantMap& results) {
    // The zero timer fires only once handleMessage() has returned to the event loop, so the method
    // reply with the request path goes out before the signal on that path.
    QTimer::singleShot(0, this, [this, requestPath, results] {
        QDBusMessage response =
            QDBusMessage::createSignal(requestPath, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << uint(0) << results;
        bus_.send(response);
    });
}

bool FakeShortcutsPortal::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    const QList<QVariant> args = message.arguments();
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") && message.member() == QLatin1String("Get")) {
        if (args.value(0).toString() != kInterface) return false;
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
        return true;
    }
    if (message.interface() != kInterface) return false;
    const QString sender = senderPart(message.service());
    if (message.member() == QLatin1String("CreateSession")) {
        const QVariantMap options = qdbus_cast<QVariantMap>(args.value(0));
        const QString request = kPath + "/request/" + sender + "/" + options.value("handle_token").toString();
        // For the caller ":1.42" and the token "abc" the path ends in "/session/1_42/abc". The
        // caller picks both tokens, so it can work out the request path and subscribe before it
        // calls.
        const QString session = kPath + "/session/" + sender + "/" + options.value("session_handle_token").toString();
        {
            QMutexLocker lock(&mutex_);
            session_ = session;
        }
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        // The handle goes out as a plain string, while the method reply carries the request as an
        // object path.
        respondLater(request, {{"session_handle", session}});
        return true;
    }
    if (message.member() == QLatin1String("BindShortcuts")) {
        const QList<FakePortalShortcut> asked = qdbus_cast<QList<FakePortalShortcut>>(args.value(1));
        const QVariantMap options = qdbus_cast<QVariantMap>(args.value(3));
        QMutexLocker lock(&mutex_);
        // Cleared first, so bound_ holds the latest request alone. A shortcut without a preferred
        // trigger is kept with an empty string, and of two with the same id the later one wins.
        bound_.clear();
        for (const FakePortalShortcut& shortcut : asked)
            bound_.insert(shortcut.id, shortcut.properties.value("preferred_trigger").toString());
        lock.unlock();
        const QString request = kPath + "/request/" + sender + "/" + options.value("handle_token").toString();
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        respondLater(request, {{"shortcuts", QVariant::fromValue(asked)}});
        return true;
    }
    return false;
}

// Runs on the caller's thread. The signal names no destination, so it reaches every client
// subscribed to it, and the session path in its first argument tells them whose shortcut it is.
void FakeShortcutsPortal::signal(const QString& session, const QString& name, const QString& id) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, name);
    signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(0) << QVariantMap();
    bus_.send(signal);
}

QMap<QString, QString> FakeShortcutsPortal::bound() const {
    QMutexLocker lock(&mutex_);
    return bound_;
}
QString FakeShortcutsPortal::session() const {
    QMutexLocker lock(&mutex_);
    return session_;
}
void FakeShortcutsPortal::activate(const QString& id) { signal(session(), QStringLiteral("Activated"), id); }
void FakeShortcutsPortal::deactivate(const QString& id) { signal(session(), QStringLiteral("Deactivated"), id); }
// The path has the shape of a session but another sender part, so a client that compares handles
// can be seen to ignore it.
void FakeShortcutsPortal::activateElsewhere(const QString& id) {
    signal(kPath + "/session/someone/else", QStringLiteral("Activated"), id);
}
