#pragma once
#include "platform/CancelFlag.h"

#include <QMap>
#include <QString>

// The app's secrets as generic passwords of the desktop keychain (the Secret Service), under one
// service with an account per item. No state; callable from any thread. Each call is bounded by
// the Secret Service's deadline, so a missing, locked or silent keyring never holds a caller up.
namespace KeychainBridge {

inline constexpr int kItemNotFound = -25300;
inline constexpr int kDecodeFailure = -26275;
inline constexpr int kNotAvailable = -25291;  // no session bus, no Secret Service, or no answer in time
inline constexpr int kLocked = -25308;        // locked, and not unlocked
inline constexpr int kUserCanceled = -128;    // the keyring's prompt was dismissed
inline constexpr int kStoreFailed = -25293;   // any other refusal

struct Lookup {
    enum class Kind { found, notFound, failure };
    Kind kind = Kind::notFound;
    QString value; // found
    int status = 0; // failure
    QString reason; // failure: why, in a few words (not compared)
    static Lookup found(const QString& v) { return {Kind::found, v, 0, {}}; }
    static Lookup notFound() { return {Kind::notFound, {}, kItemNotFound, {}}; }
    static Lookup failure(int status, const QString& reason = {}) { return {Kind::failure, {}, status, reason}; }
    bool operator==(const Lookup& other) const {
        return kind == other.kind && value == other.value && status == other.status;
    }
};

QString service(); // "com.pombrell.ondrel.providerKeys"
// Tests run against the real Secret Service under a service name of their own.
void setServiceForTesting(const QString& name);
// Tests point the keychain at a bus of their own (empty: the session bus) and a shorter deadline.
void setBusForTesting(const QString& address, int deadlineMs);

Lookup lookup(const QString& account, const CancelFlag& cancel = CancelFlag());
// True when the item was stored; otherwise false with why in `error`.
bool set(const QString& value, const QString& account, QString* error = nullptr);
bool removeAll(QString* error = nullptr); // every item of the service (the uninstaller)

// The engine process's environment: this process's own plus "POMBRELL_MASTER_KEY", the vault
// master key made once on first use. A new key is made only when the keychain positively holds
// none; when the key is left out, `whyNoKey` says why.
QMap<QString, QString> augmentedEnvironment(QString* whyNoKey = nullptr, const CancelFlag& cancel = CancelFlag());

} // namespace KeychainBridge
