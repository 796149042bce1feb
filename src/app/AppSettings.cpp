#include "app/AppSettings.h"
#include "app/KeychainBridge.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <future>

namespace {
const QString kEngineURLKey = QStringLiteral("engineURL");
const QString kRemoteURLKey = QStringLiteral("remoteURL");
const QString kRemoteTokenAccount = QStringLiteral("remoteToken");

QString storedString(UserDefaults* defaults, const QString& key) {
    const QVariant v = defaults->value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

QUrl parsedOrNull(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty() ? url : QUrl();
}

// The token read ahead by prefetchRemoteToken, taken by the next AppSettings made.
std::future<KeychainBridge::Lookup>& prefetchedToken() {
    static std::future<KeychainBridge::Lookup> pending;
    return pending;
}
} // namespace

AppSettings::AppSettings(UserDefaults* defaults, QObject* parent)
    : QObject(parent), defaults_(defaults ? defaults : &UserDefaults::standard()) {
    const QString engine = storedString(defaults_, kEngineURLKey);
    engineURLString_ = defaults_->contains(kEngineURLKey) && defaults_->value(kEngineURLKey).typeId() == QMetaType::QString
                           ? engine
                           : defaultEngineURL();
    remoteURLString_ = storedString(defaults_, kRemoteURLKey);
    remoteToken_ = initialRemoteToken();
}

quint16 AppSettings::localEnginePort() {
    bool ok = false;
    const uint port = qEnvironmentVariable("ONDREL_ENGINE_PORT").toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : kDefaultEnginePort;
}

QString AppSettings::defaultEngineURL() { return QStringLiteral("http://127.0.0.1:%1").arg(localEnginePort()); }

void AppSettings::prefetchRemoteToken() {
    // A pool thread, not std::async's: the keychain's D-Bus calls want a thread Qt made.
    auto promise = std::make_shared<std::promise<KeychainBridge::Lookup>>();
    prefetchedToken() = promise->get_future();
    QThreadPool::globalInstance()->start([promise] { promise->set_value(KeychainBridge::lookup(kRemoteTokenAccount)); });
}

QString AppSettings::initialRemoteToken() {
    auto& pending = prefetchedToken();
    const auto stored = pending.valid() ? pending.get() : KeychainBridge::lookup(kRemoteTokenAccount);
    if (stored.kind == KeychainBridge::Lookup::Kind::found) return stored.value;
    const QString legacy = storedString(defaults_, kRemoteTokenAccount);
    if (legacy.isEmpty()) return {};
    // The older default goes only once the keychain holds the token: never lose it, never keep two copies.
    if (KeychainBridge::set(legacy, kRemoteTokenAccount)) defaults_->remove(kRemoteTokenAccount);
    return legacy;
}

void AppSettings::setEngineURLString(const QString& value) {
    changeSource([&] {
        engineURLString_ = value;
        defaults_->setValue(kEngineURLKey, value);
        Q_EMIT engineURLStringChanged();
    });
}

void AppSettings::setRemoteURLString(const QString& value) {
    changeSource([&] {
        remoteURLString_ = value;
        defaults_->setValue(kRemoteURLKey, value);
        Q_EMIT remoteURLStringChanged();
    });
}

void AppSettings::setRemoteToken(const QString& value) {
    changeSource([&] {
        remoteToken_ = value;
        KeychainBridge::set(value, kRemoteTokenAccount); // a failed store keeps the value for this run
        Q_EMIT remoteTokenChanged();
    });
}

void AppSettings::keepPairing(const QString& url, const QString& token, const std::function<void(bool, QString)>& done) {
    // The keychain first, off the GUI thread: a token it refused leaves no remote setting behind.
    QPointer<AppSettings> self(this);
    QThreadPool::globalInstance()->start([self, url, token, done] {
        QString why;
        const bool stored = KeychainBridge::set(token, kRemoteTokenAccount, &why);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, url, token, done, stored, why] {
                if (!self) return;
                if (stored) self->takePairing(url, token);
                done(stored, why);
            },
            Qt::QueuedConnection);
    });
}

void AppSettings::takePairing(const QString& url, const QString& token) {
    changeSource([&] {
        remoteURLString_ = url;
        defaults_->setValue(kRemoteURLKey, url);
        remoteToken_ = token;
        Q_EMIT remoteURLStringChanged();
        Q_EMIT remoteTokenChanged();
    });
}

void AppSettings::setDeepLinkPath(const QString& value) {
    const QUrl oldCurrent = currentURL();
    deepLinkPath_ = value;
    Q_EMIT deepLinkPathChanged();
    if (currentURL() != oldCurrent) Q_EMIT currentURLChanged();
}

// Runs a change to one of the values the derived ones come from, then signals each derived one that moved.
void AppSettings::changeSource(const std::function<void()>& change) {
    const bool wasRemote = isRemote();
    const QUrl oldBase = baseURL(), oldCurrent = currentURL();
    change();
    if (isRemote() != wasRemote) Q_EMIT isRemoteChanged();
    if (baseURL() != oldBase) Q_EMIT baseURLChanged();
    if (currentURL() != oldCurrent) Q_EMIT currentURLChanged();
}

bool AppSettings::isRemote() const { return !remoteURLString_.isEmpty() && !remoteToken_.isEmpty(); }

QUrl AppSettings::baseURL() const {
    const QUrl url = parsedOrNull(isRemote() ? remoteURLString_ : engineURLString_);
    return url.isEmpty() ? QUrl(defaultEngineURL()) : url;
}

QUrl AppSettings::currentURL() const {
    QString text = baseURL().toString(QUrl::FullyEncoded) + deepLinkPath_;
    if (isRemote()) {
        text += deepLinkPath_.contains('?') ? "&" : "?";
        // Encoded as a query value so a token can never add items of its own; the engine decodes it back.
        text += "token=" + QString::fromLatin1(QUrl::toPercentEncoding(remoteToken_));
    }
    const QUrl url = parsedOrNull(text);
    return url.isEmpty() ? baseURL() : url;
}

void AppSettings::clearRemote() {
    setRemoteURLString(QString());
    setRemoteToken(QString());
}
