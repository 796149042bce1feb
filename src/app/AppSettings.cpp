/*
 * Keeps the engine address, the remote address and the remote token, and works out from them and
 * the deep-link path whether the app is remote, its base URL and the page URL. The address and
 * token setters run inside changeSource, which compares the derived values before and after, so
 * listeners hear only of those that moved. Addresses live in the user defaults, the token in the
 * keychain. The token may come in late: a worker reads it and hands it over on the application's
 * thread, where it yields to one assigned meanwhile.
 */
#include "app/AppSettings.h"
#include "app/KeychainBridge.h"
#include "platform/TimingMarks.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <mutex>
#include <optional>
#include <utility>

namespace {
const QString kEngineURLKey = QStringLiteral("engineURL");
const QString kRemoteURLKey = QStringLiteral("remoteURL");
const QString kRemoteTokenAccount = QStringLiteral("remoteToken");

QString storedString(UserDefaults* defaults, const QString& key) {
    const QVariant v = defaults->value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

// The scheme test matters because a bare "localhost" is a valid relative URL; it gives a null URL
// here, and callers then use their fallback.
QUrl parsedOrNull(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty() ? url : QUrl();
}

// The token read ahead by prefetchRemoteToken, taken by the next AppSettings made. The worker
// fills `result`; `deliver` is set and run on the GUI thread.
struct PrefetchedToken {
    std::mutex mutex;
    std::optional<KeychainBridge::Lookup> result;
    std::function<void(const KeychainBridge::Lookup&)> deliver;
    CancelFlag cancel;
};
std::shared_ptr<PrefetchedToken>& prefetchedToken() {
    static std::shared_ptr<PrefetchedToken> pending;
    return pending;
}
} // namespace

AppSettings::AppSettings(UserDefaults* defaults, QObject* parent)
    : QObject(parent), defaults_(defaults) {
    const QString engine = storedString(defaults_, kEngineURLKey);
    // The default stands in only for a missing or non-string value. A stored empty string is kept
    // as it is, and baseURL falls back when it cannot parse it.
    engineURLString_ = defaults_->contains(kEngineURLKey) && defaults_->value(kEngineURLKey).typeId() == QMetaType::QString
                           ? engine
                           : defaultEngineURL();
    remoteURLString_ = storedString(defaults_, kRemoteURLKey);
    // Taking the pointer out leaves null behind, so one AppSettings gets the prefetched token and
    // a later one reads the keychain itself.
    const std::shared_ptr<PrefetchedToken> pending = std::exchange(prefetchedToken(), nullptr);
    if (!pending) {
        remoteToken_ = tokenFromLookup(KeychainBridge::lookup(kRemoteTokenAccount), false);
        return;
    }
    // The worker stores its result under this same lock, so either the result is already here or
    // `deliver` is set before the worker's queued call looks for it; the token cannot slip between
    // the two.
    std::lock_guard lock(pending->mutex);
    if (pending->result) {
        remoteToken_ = tokenFromLookup(*pending->result, true);
        TimingMarks::mark("remote-token");
        return;
    }
    remoteTokenPending_ = true;
    pending->deliver = [self = QPointer<AppSettings>(this)](const KeychainBridge::Lookup& stored) {
        if (self) self->takePrefetchedToken(stored);
    };
}

quint16 AppSettings::localEnginePort() {
    bool ok = false;
    const uint port = qEnvironmentVariable("ONDREL_ENGINE_PORT").toUInt(&ok);
    // "70000" parses but is out of range, so it gives 4600, as do "0", text and an unset variable.
    return ok && port > 0 && port <= 65535 ? quint16(port) : kDefaultEnginePort;
}

QString AppSettings::defaultEngineURL() { return QStringLiteral("http://127.0.0.1:%1").arg(localEnginePort()); }

void AppSettings::prefetchRemoteToken() {
    auto pending = std::make_shared<PrefetchedToken>();
    prefetchedToken() = pending;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [pending] { pending->cancel.cancel(); });
    // A pool thread, not std::async's: the keychain's D-Bus calls want a thread Qt made.
    QThreadPool::globalInstance()->start([pending] {
        const KeychainBridge::Lookup stored = KeychainBridge::lookup(kRemoteTokenAccount, pending->cancel);
        {
            std::lock_guard lock(pending->mutex);
            pending->result = stored;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [pending] {
                // Moved out under the lock but run after it is released, so the handler and the
                // signals it emits never run with the mutex held. It is empty when the constructor
                // already took the result.
                std::function<void(const KeychainBridge::Lookup&)> deliver;
                {
                    std::lock_guard lock(pending->mutex);
                    deliver = std::move(pending->deliver);
                }
                if (deliver) deliver(*pending->result);
            },
            Qt::QueuedConnection);
    });
}

// The stored token, else an older version's user default, moved into the keychain: once the
// keychain holds it the default goes (never lose it, never keep two copies).
QString AppSettings::tokenFromLookup(const KeychainBridge::Lookup& stored, bool storeOnWorker) {
    // Every other outcome, a failed lookup included, goes on to the old default.
    if (stored.kind == KeychainBridge::Lookup::Kind::found) return stored.value;
    const QString legacy = storedString(defaults_, kRemoteTokenAccount);
    if (legacy.isEmpty()) return {};
    if (!storeOnWorker) {
        // Removed only after the keychain accepted the token; a refused store leaves the default
        // for the next start to try again.
        if (KeychainBridge::set(legacy, kRemoteTokenAccount)) defaults_->remove(kRemoteTokenAccount);
        return legacy;
    }
    QPointer<AppSettings> self(this);
    QThreadPool::globalInstance()->start([self, legacy] {
        if (!KeychainBridge::set(legacy, kRemoteTokenAccount)) return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] { if (self) self->defaults_->remove(kRemoteTokenAccount); }, Qt::QueuedConnection);
    });
    return legacy;
}

void AppSettings::takePrefetchedToken(const KeychainBridge::Lookup& stored) {
    // A token set or paired while the read was under way is newer than the stored one, so the late
    // result is dropped; the end of the wait is still announced.
    if (!remoteTokenAssigned_) {
        const QString token = tokenFromLookup(stored, true);
        changeSource([&] {
            remoteToken_ = token;
            Q_EMIT remoteTokenChanged();
        });
    }
    // Cleared after the change signals, so their handlers still see the token as pending, and
    // before remoteTokenSettled, whose handlers see the final state.
    remoteTokenPending_ = false;
    TimingMarks::mark("remote-token");
    Q_EMIT remoteTokenSettled();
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
    // Set before anything else, so a prefetched token that arrives later cannot replace this
    // value, even when it is empty.
    remoteTokenAssigned_ = true;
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
    remoteTokenAssigned_ = true;
    // Both fields change within one step, so the derived signals compare the old pair with the new
    // one and never see the new address with the old token. The keychain already holds the token
    // by now.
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
    // The path feeds only currentURL, so the other derived values need no comparison.
    if (currentURL() != oldCurrent) Q_EMIT currentURLChanged();
}

// Runs a change to one of the values the derived ones come from, then signals each derived one that moved.
void AppSettings::changeSource(const std::function<void()>& change) {
    // Taken before the change runs. Setting a remote address while the token is empty moves none
    // of the three; adding the token then turns isRemote true and moves the URLs with it.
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
        // With path "/a?b=1" and token "x&y" the text ends in "/a?b=1&token=x%26y"; with path "/"
        // it ends in "/?token=x%26y".
        text += deepLinkPath_.contains('?') ? "&" : "?";
        // Encoded as a query value so a token can never add items of its own; the engine decodes it back.
        text += "token=" + QString::fromLatin1(QUrl::toPercentEncoding(remoteToken_));
    }
    const QUrl url = parsedOrNull(text);
    return url.isEmpty() ? baseURL() : url;
}

void AppSettings::clearRemote() {
    // Emptying the address already ends remote mode, so the derived signals come from this call;
    // the next one changes the token alone and keeps a late prefetched one from coming back.
    setRemoteURLString(QString());
    setRemoteToken(QString());
}
