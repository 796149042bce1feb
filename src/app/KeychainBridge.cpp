/*
 * Reads, writes and clears the app's keychain items through SecretStore, and adds the vault master
 * key to the engine's environment. The service name, bus and deadline sit in one process-wide slot
 * behind a mutex; they are copied out under the lock, so it is not held while the keychain
 * answers. What SecretStore reports becomes a Lookup, or a bool with a message. A failed search
 * stays distinct from an empty one all the way up, since only an empty one may lead to a new
 * master key.
 */
#include "app/KeychainBridge.h"
#include "platform/SecretStore.h"

#include <QMutex>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStringDecoder>

namespace {
const QString kMasterKeyAccount = QStringLiteral("vaultMasterKey");

struct Config {
    QString service = QStringLiteral("com.pombrell.ondrel.providerKeys");
    QString busAddress;
    int deadlineMs = SecretStore::Options::kDeadlineMs;
};

QMutex& configMutex() {
    static QMutex m;
    return m;
}
Config& configSlot() {
    static Config config;
    return config;
}

// QMutex is not recursive, so this must not be called with the lock held.
SecretStore::Options options(const CancelFlag& cancel = CancelFlag()) {
    QMutexLocker lock(&configMutex());
    SecretStore::Options options;
    options.busAddress = configSlot().busAddress;
    options.deadlineMs = configSlot().deadlineMs;
    options.cancel = cancel;
    return options;
}

int statusOf(SecretStore::Failure failure) {
    switch (failure) {
    case SecretStore::Failure::locked: return KeychainBridge::kLocked;
    case SecretStore::Failure::dismissed: return KeychainBridge::kUserCanceled;
    case SecretStore::Failure::unavailable:
    case SecretStore::Failure::timedOut: return KeychainBridge::kNotAvailable;
    case SecretStore::Failure::none:
    case SecretStore::Failure::exists:
    case SecretStore::Failure::refused: break;
    }
    return KeychainBridge::kStoreFailed;
}

bool decodeUtf8(const QByteArray& bytes, QString* out) {
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *out = decoder(bytes);
    // Decoding happens during the assignment above, so the flag is read after it. Stateless makes
    // a sequence cut off at the end an error too.
    return !decoder.hasError();
}

QString makeMasterKey() {
    quint32 words[8];
    // Eight 32-bit words from the system's generator make 32 bytes, which Base64 turns into 44
    // characters.
    QRandomGenerator::system()->fillRange(words);
    const QByteArray bytes(reinterpret_cast<const char*>(words), sizeof words);
    return QString::fromLatin1(bytes.toBase64());
}
} // namespace

namespace KeychainBridge {

QString service() {
    QMutexLocker lock(&configMutex());
    return configSlot().service;
}

void setServiceForTesting(const QString& name) {
    QMutexLocker lock(&configMutex());
    configSlot().service = name;
}

void setBusForTesting(const QString& address, int deadlineMs) {
    QMutexLocker lock(&configMutex());
    configSlot().busAddress = address;
    configSlot().deadlineMs = deadlineMs;
}

Lookup lookup(const QString& account, const CancelFlag& cancel) {
    const auto result = SecretStore::lookup(service(), account, options(cancel));
    switch (result.kind) {
    case SecretStore::Result::Kind::notFound: return Lookup::notFound();
    case SecretStore::Result::Kind::failure: return Lookup::failure(statusOf(result.failure), result.message);
    case SecretStore::Result::Kind::found: break;
    }
    QString text;
    // Reporting this as a failure, not as notFound, keeps augmentedEnvironment from making a new
    // master key while an unreadable one is stored.
    if (!decodeUtf8(result.data, &text)) return Lookup::failure(kDecodeFailure, QStringLiteral("the stored item is not text"));
    return Lookup::found(text);
}

bool set(const QString& value, const QString& account, QString* error) {
    const SecretStore::Outcome outcome = SecretStore::store(service(), account, value.toUtf8(), options());
    if (!outcome && error) *error = outcome.message;
    return outcome.ok();
}

bool removeAll(QString* error) {
    const SecretStore::Outcome outcome = SecretStore::clear(service(), {}, options());
    if (!outcome && error) *error = outcome.message;
    return outcome.ok();
}

QMap<QString, QString> augmentedEnvironment(QString* whyNoKey, const CancelFlag& cancel) {
    QMap<QString, QString> env;
    const auto system = QProcessEnvironment::systemEnvironment();
    for (const QString& key : system.keys()) env.insert(key, system.value(key));

    auto leaveOut = [&](const QString& why) {
        if (whyNoKey) *whyNoKey = why;
        return env;
    };
    QString key;
    const Lookup stored = lookup(kMasterKeyAccount, cancel);
    switch (stored.kind) {
    case Lookup::Kind::found: key = stored.value; break;
    // The key may exist although it could not be read, so none is made; the rest of the
    // environment is still returned.
    case Lookup::Kind::failure: return leaveOut(stored.reason);
    case Lookup::Kind::notFound: {
        // Only a search that positively found nothing gets here; the add checks once more, so a
        // key that exists is never replaced (its vault would become unreadable).
        key = makeMasterKey();
        const SecretStore::Outcome added = SecretStore::add(service(), kMasterKeyAccount, key.toUtf8(), options(cancel));
        if (added.failure == SecretStore::Failure::exists) {
            // A key was stored between the search and the add: that one is read back and used, and
            // the one made here is dropped.
            const Lookup again = lookup(kMasterKeyAccount, cancel);
            // A second search that finds nothing carries no reason, so the message from the add
            // stands in.
            if (again.kind != Lookup::Kind::found) return leaveOut(again.reason.isEmpty() ? added.message : again.reason);
            key = again.value;
        } else if (!added) {
            return leaveOut(QStringLiteral("the new key could not be stored: ") + added.message);
        }
        break;
    }
    }
    env.insert(QStringLiteral("POMBRELL_MASTER_KEY"), key);
    return env;
}

} // namespace KeychainBridge
