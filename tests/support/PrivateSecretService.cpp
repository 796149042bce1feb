/*
 * Gives keychain tests a D-Bus world apart from the user's own. PrivateBus starts a dbus-daemon
 * and learns its address; on that bus either PrivateKeyring runs a real keyring or
 * SilentSecretService holds the same name without answering, and ScopedKeychainBus points the app
 * there. The bus has to be started first, since the others need its address, and it must outlive a
 * PrivateKeyring, which keeps a reference to it.
 */
#include "support/PrivateSecretService.h"
#include "app/KeychainBridge.h"
#include "platform/SecretStore.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QTest>

namespace {
const QString kSecretsName = QStringLiteral("org.freedesktop.secrets");

QString busConfig(const QString& socketDir) {
    return QStringLiteral(
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
        .arg(socketDir);
}
} // namespace

PrivateBus::PrivateBus() : dir_(QDir::tempPath() + "/ondrel-bus-XXXXXX") {}

PrivateBus::~PrivateBus() {
    // Waits for the daemon to be gone before the members go; dir_, declared first, is removed
    // last, after the process that has its socket there.
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(3000)) daemon_.kill();
        daemon_.waitForFinished(1000);
    }
}

bool PrivateBus::start() {
    const QString config = dir_.path() + "/bus.conf";
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(busConfig(dir_.path()).toUtf8());
    file.close();
    daemon_.setProcessChannelMode(QProcess::SeparateChannels);
    // --nofork keeps the daemon as this child, so the destructor can end it. The address is
    // printed on stdout, which the separate channels keep free of error output.
    daemon_.start("dbus-daemon", {"--config-file=" + config, "--nofork", "--print-address=1"});
    if (!daemon_.waitForStarted(5000)) return false;
    if (!QTest::qWaitFor([&] { return daemon_.canReadLine(); }, 10000)) return false;
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    return !address_.isEmpty();
}

bool PrivateBus::hasOwner(const QString& name) const {
    // The connection's name contains the address, so repeated polls of one bus reuse one
    // connection and two buses do not share it.
    QDBusConnection connection = QDBusConnection::connectToBus(address_, "ondrel-test-probe " + address_);
    return connection.isConnected() && connection.interface()->isServiceRegistered(name).value();
}

PrivateKeyring::PrivateKeyring(const PrivateBus& bus) : bus_(bus), home_(QDir::tempPath() + "/ondrel-keyring-XXXXXX") {}

PrivateKeyring::~PrivateKeyring() { stop(); }

bool PrivateKeyring::startUnlocked() { return start(true); }
bool PrivateKeyring::startLocked() { return start(false); }

bool PrivateKeyring::start(bool unlock) {
    // Ends an earlier daemon but keeps home_, so a locked start finds the keyring that an unlocked
    // one made.
    stop();
    const QString home = home_.path();
    QDir().mkpath(home + "/run");
    QFile::setPermissions(home + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_RUNTIME_DIR", home + "/run");
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus_.address());
    // An inherited value would refer to the control directory of the user's own keyring daemon.
    env.remove("GNOME_KEYRING_CONTROL");
    daemon_ = std::make_unique<QProcess>();
    daemon_->setProcessEnvironment(env);
    daemon_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{"--foreground", "--components=secrets"};
    if (unlock) arguments << "--unlock";
    daemon_->start("gnome-keyring-daemon", arguments);
    if (!daemon_->waitForStarted(5000)) return false;
    // The daemon reads the password up to the end of its input, so no newline is written and the
    // channel must be closed after it.
    if (unlock) daemon_->write("throwaway");
    daemon_->closeWriteChannel();
    return QTest::qWaitFor([&] { return bus_.hasOwner(kSecretsName); }, 15000);
}

// Does nothing without a daemon. At the end it waits for the bus to drop the name, or the next
// start() could take the old owner for the new daemon.
void PrivateKeyring::stop() {
    if (!daemon_) return;
    daemon_->terminate();
    if (!daemon_->waitForFinished(5000)) daemon_->kill();
    daemon_->waitForFinished(1000);
    daemon_.reset();
    (void)QTest::qWaitFor([&] { return !bus_.hasOwner(kSecretsName); }, 5000);
}

// Returning true tells Qt the call was handled, so no error reply is sent and the caller waits
// until its own timeout. The mutex is there because calls arrive on the object's thread while
// tests read from another.
class SilentBusName::Object : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        std::lock_guard lock(mutex);
        callers.insert(message.service());
        ++calls;
        return true; // taken, and never answered
    }
    mutable std::mutex mutex;
    QSet<QString> callers;
    int calls = 0;
};

SilentBusName::SilentBusName() = default;

SilentBusName::~SilentBusName() {
    // Disconnecting first stops new calls. The thread has then finished before object_, which
    // lives on it, is destroyed.
    if (!connectionName_.isEmpty()) QDBusConnection::disconnectFromBus(connectionName_);
    if (thread_) {
        thread_->quit();
        thread_->wait();
    }
}

bool SilentBusName::start(const QString& busAddress, const QString& serviceName) {
    connectionName_ = "ondrel-test-silent " + serviceName + " " + busAddress;
    QDBusConnection connection = QDBusConnection::connectToBus(busAddress, connectionName_);
    if (!connection.isConnected()) return false;
    object_ = std::make_unique<Object>();
    if (!connection.registerVirtualObject("/", object_.get(), QDBusConnection::SubPath)) return false;
    thread_ = std::make_unique<QThread>();
    thread_->start();
    object_->moveToThread(thread_.get());
    // The name is taken last, when the object already sits on its running thread, so a caller that
    // finds it is served there.
    return connection.registerService(serviceName);
}

bool SilentSecretService::start(const QString& busAddress) { return SilentBusName::start(busAddress, kSecretsName); }

// Valid only after a start() that connected, as that creates object_. A caller appears once here
// however often it calls, while calls() counts every call.
QSet<QString> SilentBusName::callers() const {
    std::lock_guard lock(object_->mutex);
    return object_->callers;
}

int SilentBusName::calls() const {
    std::lock_guard lock(object_->mutex);
    return object_->calls;
}

ScopedKeychainBus::ScopedKeychainBus(const QString& address, int deadlineMs) {
    KeychainBridge::setBusForTesting(address, deadlineMs);
}

// Sets the default deadline and an empty address, not the values found on entry, so a nested scope
// does not bring back the outer one's bus.
ScopedKeychainBus::~ScopedKeychainBus() { KeychainBridge::setBusForTesting({}, SecretStore::Options::kDeadlineMs); }
