/*
 * Plays the desktop's screenshot service over D-Bus, so that a test decides how a capture ends.
 * start() publishes the object and moves it to thread_, whose event loop then runs handleMessage()
 * and the delayed answer, while the test sets outcomes and reads the recorded calls from its own
 * thread; mutex_ guards what the two share. A Screenshot call leads to two messages: at once a
 * reply with a request path, and later a Response signal on that path with the outcome.
 */
#include "support/FakeScreenshotPortal.h"

#include <QAtomicInt>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTimer>
#include <unistd.h>

namespace {
QAtomicInt counter;
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Screenshot");

// Drops the leading colon of a unique bus name and turns its dots into underscores, since an
// object path element allows neither: ":1.42" gives "1_42".
QString senderPart(const QString& uniqueName) {
    QString sender = uniqueName.mid(1);
    return sender.replace(QLatin1Char('.'), QLatin1Char('_'));
}
} // namespace

FakeScreenshotPortal::FakeScreenshotPortal(const QString& busAddress)
    : bus_(busAddress.isEmpty()
               ? QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                               QStringLiteral("fake-screenshot-portal-%1").arg(counter.fetchAndAddRelaxed(1)))
               : QDBusConnection::connectToBus(busAddress, QStringLiteral("fake-screenshot-portal-%1")
                                                               .arg(counter.fetchAndAddRelaxed(1)))) {}

FakeScreenshotPortal::~FakeScreenshotPortal() {
    // The thread ends first, so no handler or timer runs while the object is torn down. The
    // connection's name is copied because bus_ lets go of its handle before the named connection
    // is closed.
    thread_.quit();
    thread_.wait();
    if (!service_.isEmpty()) bus_.unregisterService(service_);
    bus_.unregisterObject(kPath);
    const QString name = bus_.name();
    bus_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

QString FakeScreenshotPortal::start(const QString& wanted) {
    const QString name = !wanted.isEmpty() ? wanted
                                           : QStringLiteral("org.ondrel.test.ScreenshotPortal.p%1_n%2")
                                                 .arg(getpid())
                                                 .arg(counter.fetchAndAddRelaxed(1));
    // The service name is taken last, so whoever sees it on the bus finds the object already
    // registered.
    if (!bus_.isConnected() || !bus_.registerVirtualObject(kPath, this) || !bus_.registerService(name)) return {};
    service_ = name;
    moveToThread(&thread_);
    thread_.start();
    return name;
}

void FakeScreenshotPortal::answerWith(uint response, const QString& uri) {
    QMutexLocker lock(&mutex_);
    response_ = response;
    uri_ = uri;
}

void FakeScreenshotPortal::answerOnOwnPath(bool own) {
    QMutexLocker lock(&mutex_);
    ownPath_ = own;
}

int FakeScreenshotPortal::calls() const {
    QMutexLocker lock(&mutex_);
    return calls_;
}

QVariantMap FakeScreenshotPortal::lastOptions() const {
    QMutexLocker lock(&mutex_);
    return lastOptions_;
}

QString FakeScreenshotPortal::introspect(const QString&) const { return {}; }

bool FakeScreenshotPortal::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    const QList<QVariant> args = message.arguments();
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") && message.member() == QLatin1String("Get")) {
        if (args.value(0).toString() != kInterface) return false;
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(2)))));
        return true;
    }
    if (message.interface() != kInterface || message.member() != QLatin1String("Screenshot")) return false;
    const QVariantMap options = qdbus_cast<QVariantMap>(args.value(1));
    QMutexLocker lock(&mutex_);
    ++calls_;
    lastOptions_ = options;
    // calls_ has already been raised, so the first path of the portal's own choosing ends in
    // "portal_chose_1".
    const QString token = ownPath_ ? QStringLiteral("portal_chose_%1").arg(calls_) : options.value("handle_token").toString();
    const QString request = kPath + "/request/" + senderPart(message.service()) + "/" + token;
    QVariantMap results;
    if (response_ == 0) results.insert("uri", uri_);
    // Copied under the lock: an answerWith() during the 50 ms wait changes later calls, not this
    // one.
    const uint response = response_;
    lock.unlock();
    connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
    // The user picks an area before the answer comes.
    QTimer::singleShot(50, this, [this, request, response, results] {
        QDBusMessage signal = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                         QStringLiteral("Response"));
        signal << response << results;
        bus_.send(signal);
    });
    return true;
}
