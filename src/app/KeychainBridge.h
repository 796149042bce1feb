#pragma once
#include <QMap>
#include <QString>

// The app's secrets as generic passwords of the desktop keychain (the Secret Service), under one
// service with an account per item. No state; callable from any thread.
namespace KeychainBridge {

inline constexpr int kItemNotFound = -25300;
inline constexpr int kDecodeFailure = -26275;

struct Lookup {
    enum class Kind { found, notFound, failure };
    Kind kind = Kind::notFound;
    QString value; // found
    int status = 0; // failure
    static Lookup found(const QString& v) { return {Kind::found, v, 0}; }
    static Lookup notFound() { return {Kind::notFound, {}, kItemNotFound}; }
    static Lookup failure(int status) { return {Kind::failure, {}, status}; }
    bool operator==(const Lookup&) const = default;
};

QString service(); // "com.pombrell.ondrel.providerKeys"
// Tests run against the real Secret Service under a service name of their own.
void setServiceForTesting(const QString& name);

Lookup lookup(const QString& account);
bool set(const QString& value, const QString& account);
bool removeAll(QString* error = nullptr); // every item of the service (the uninstaller)

// The engine process's environment: this process's own plus "POMBRELL_MASTER_KEY", the vault
// master key made once on first use.
QMap<QString, QString> augmentedEnvironment();

} // namespace KeychainBridge
