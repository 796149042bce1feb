#pragma once
#include "app/KeychainBridge.h"
#include "platform/UserDefaults.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

// Which engine the app talks to and which page the main window shows.
class AppSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString engineURLString READ engineURLString WRITE setEngineURLString NOTIFY engineURLStringChanged)
    Q_PROPERTY(QString remoteURLString READ remoteURLString WRITE setRemoteURLString NOTIFY remoteURLStringChanged)
    Q_PROPERTY(QString remoteToken READ remoteToken WRITE setRemoteToken NOTIFY remoteTokenChanged)
    Q_PROPERTY(QString deepLinkPath READ deepLinkPath WRITE setDeepLinkPath NOTIFY deepLinkPathChanged)
    Q_PROPERTY(bool isRemote READ isRemote NOTIFY isRemoteChanged)
    Q_PROPERTY(QUrl baseURL READ baseURL NOTIFY baseURLChanged)
    Q_PROPERTY(QUrl currentURL READ currentURL NOTIFY currentURLChanged)

public:
    static constexpr quint16 kDefaultEnginePort = 4600;
    // The local engine's port: "ONDREL_ENGINE_PORT" when that holds one, else 4600.
    static quint16 localEnginePort();
    // "http://127.0.0.1:" and that port: the engine address when none is stored or it is not a URL.
    static QString defaultEngineURL();
    // Starts reading the stored remote token on a worker thread; the next AppSettings made takes
    // it from there without waiting for it. Called once in start-up, after the single-instance
    // check (a launch that only hands over a link never touches the keychain). Quitting cancels
    // the read, so a silent keyring holds up neither the first frame nor the way out.
    static void prefetchRemoteToken();

    // Reads the store given (the standard user defaults when none) and the keychain: the token
    // read ahead when there is one (until it is in, the token is empty and `remoteTokenPending`
    // true), else the keychain at once.
    explicit AppSettings(UserDefaults* defaults = nullptr, QObject* parent = nullptr);

    // The stored token is still being read: `isRemote` may turn true once it is in.
    bool remoteTokenPending() const { return remoteTokenPending_; }

    QString engineURLString() const { return engineURLString_; }
    QString remoteURLString() const { return remoteURLString_; }
    QString remoteToken() const { return remoteToken_; }
    QString deepLinkPath() const { return deepLinkPath_; }
    void setEngineURLString(const QString& value);
    void setRemoteURLString(const QString& value);
    void setRemoteToken(const QString& value);
    void setDeepLinkPath(const QString& value);

    bool isRemote() const;
    QUrl baseURL() const;
    QUrl currentURL() const;

    Q_INVOKABLE void clearRemote();
    // A successful pairing: stores the token in the keychain (on a worker) and, only once it is
    // stored, takes the address and the token; then calls `done` on the GUI thread, with false and
    // why when the keychain refused (nothing changed then). Nothing is called once this is gone.
    void keepPairing(const QString& url, const QString& token, const std::function<void(bool, QString)>& done);

Q_SIGNALS:
    void engineURLStringChanged();
    void remoteURLStringChanged();
    void remoteTokenChanged();
    void deepLinkPathChanged();
    void isRemoteChanged();
    void baseURLChanged();
    void currentURLChanged();
    void remoteTokenSettled(); // the token read ahead is in (or could not be had)

private:
    QString tokenFromLookup(const KeychainBridge::Lookup& stored, bool storeOnWorker);
    void takePrefetchedToken(const KeychainBridge::Lookup& stored);
    void takePairing(const QString& url, const QString& token);
    void changeSource(const std::function<void()>& change);

    UserDefaultsRef defaults_;
    QString engineURLString_;
    QString remoteURLString_;
    QString remoteToken_;
    QString deepLinkPath_ = QStringLiteral("/");
    bool remoteTokenPending_ = false;
    bool remoteTokenAssigned_ = false; // set since start-up: a token read late does not replace it
};
