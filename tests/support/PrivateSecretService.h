#pragma once
#include <QDBusConnection>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QThread>
#include <QTemporaryDir>
#include <memory>
#include <mutex>

// A D-Bus session bus of the test's own, on which nothing is activatable: a name is there only
// when a test puts it there.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    bool start();
    QString address() const { return address_; }
    bool hasOwner(const QString& name) const;

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

// A real gnome-keyring-daemon serving the Secret Service on a private bus, in a home of its own.
// Started unlocked it makes (the first time) and unlocks a login keyring with a throw-away
// password; started locked it loads that keyring and leaves it locked.
class PrivateKeyring {
public:
    explicit PrivateKeyring(const PrivateBus& bus);
    ~PrivateKeyring();
    bool startUnlocked();
    bool startLocked();
    void stop();

private:
    bool start(bool unlock);
    const PrivateBus& bus_;
    QTemporaryDir home_;
    std::unique_ptr<QProcess> daemon_;
};

// Takes a name on a bus and never answers any call; notes who called. Calls are taken on a thread
// of its own, so a test thread blocked in a call does not hold them up.
class SilentBusName {
public:
    SilentBusName();
    ~SilentBusName();
    bool start(const QString& busAddress, const QString& serviceName);
    // The unique bus names that sent it a call.
    QSet<QString> callers() const;
    int calls() const;

private:
    class Object;
    QString connectionName_;
    std::unique_ptr<QThread> thread_;
    std::unique_ptr<Object> object_;
};

// The Secret Service's name, taken and never answering.
class SilentSecretService : public SilentBusName {
public:
    bool start(const QString& busAddress);
};

// Points the app's keychain at a bus of the test's own, with a deadline of the test's, for the
// life of the object.
class ScopedKeychainBus {
public:
    ScopedKeychainBus(const QString& address, int deadlineMs);
    ~ScopedKeychainBus();
};
