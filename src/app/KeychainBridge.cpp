#include "app/KeychainBridge.h"
#include "platform/SecretStore.h"

#include <QMutex>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStringDecoder>

namespace {
QMutex& serviceMutex() {
    static QMutex m;
    return m;
}
QString& serviceSlot() {
    static QString name = QStringLiteral("com.pombrell.ondrel.providerKeys");
    return name;
}

bool decodeUtf8(const QByteArray& bytes, QString* out) {
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *out = decoder(bytes);
    return !decoder.hasError();
}

QString makeMasterKey() {
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray bytes(reinterpret_cast<const char*>(words), sizeof words);
    return QString::fromLatin1(bytes.toBase64());
}
} // namespace

namespace KeychainBridge {

QString service() {
    QMutexLocker lock(&serviceMutex());
    return serviceSlot();
}

void setServiceForTesting(const QString& name) {
    QMutexLocker lock(&serviceMutex());
    serviceSlot() = name;
}

Lookup lookup(const QString& account) {
    const auto result = SecretStore::lookup(service(), account);
    switch (result.kind) {
    case SecretStore::Result::Kind::notFound: return Lookup::notFound();
    case SecretStore::Result::Kind::failure: return Lookup::failure(result.status);
    case SecretStore::Result::Kind::found: break;
    }
    QString text;
    if (!decodeUtf8(result.data, &text)) return Lookup::failure(kDecodeFailure);
    return Lookup::found(text);
}

bool set(const QString& value, const QString& account) {
    return SecretStore::store(service(), account, value.toUtf8());
}

bool removeAll(QString* error) { return SecretStore::clear(service(), {}, error); }

QMap<QString, QString> augmentedEnvironment() {
    QMap<QString, QString> env;
    const auto system = QProcessEnvironment::systemEnvironment();
    for (const QString& key : system.keys()) env.insert(key, system.value(key));

    QString key;
    const Lookup stored = lookup(QStringLiteral("vaultMasterKey"));
    switch (stored.kind) {
    case Lookup::Kind::found: key = stored.value; break;
    case Lookup::Kind::failure: return env;
    case Lookup::Kind::notFound:
        key = makeMasterKey();
        if (!set(key, QStringLiteral("vaultMasterKey"))) return env;
        break;
    }
    env.insert(QStringLiteral("POMBRELL_MASTER_KEY"), key);
    return env;
}

} // namespace KeychainBridge
