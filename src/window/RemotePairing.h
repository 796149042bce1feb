#pragma once
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class AppSettings;

// The pairing form's state and flow (RemoteConnectView.qml draws it): asks the engine at the typed
// address to pair with the typed code, waits for the other machine to accept, then stores the
// address and the token in the settings. Requests go to the typed address, never with a token.
class RemotePairing : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppSettings* settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(PairState state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(bool waiting READ waiting NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    Q_PROPERTY(bool canPair READ canPair NOTIFY canPairChanged)
    Q_PROPERTY(bool sendsInTheClear READ sendsInTheClear NOTIFY urlChanged)

public:
    enum class PairState { idle, waiting, error };
    Q_ENUM(PairState)

    struct Timings {
        int pollIntervalMs = 2000; // before each decision poll
        int maxPolls = 60;
        int requestTimeoutMs = 60000; // each request, both kinds
    };

    static inline const QString kInvalidCode = QStringLiteral("Invalid pairing code (check the code on the engine machine).");
    static inline const QString kRejected = QStringLiteral("The other machine rejected the connection.");
    static inline const QString kTimedOut = QStringLiteral("Timed out waiting for acceptance.");
    static inline const QString kUnreachable = QStringLiteral("Could not reach that engine URL.");
    // The other machine accepted, but the keyring would not keep the token: nothing is kept.
    static inline const QString kTokenNotKept =
        QStringLiteral("The keyring did not store the access token, so the pairing was not kept (%1).");

    explicit RemotePairing(QObject* parent = nullptr);
    RemotePairing(Timings timings, QObject* parent = nullptr);

    AppSettings* settings() const { return settings_; }
    void setSettings(AppSettings* settings);
    QString url() const { return url_; }
    void setUrl(const QString& url);
    QString code() const { return code_; }
    void setCode(const QString& code);
    PairState state() const { return state_; }
    QString errorMessage() const { return errorMessage_; }
    QString statusText() const;
    bool waiting() const { return state_ == PairState::waiting; }
    bool failed() const { return state_ == PairState::error; } // the status line is red
    // Not while waiting, with a code of at least 6 characters and an address that parses.
    bool canPair() const;
    // A plain http address of another machine: the code and the token cross the network unencrypted.
    bool sendsInTheClear() const;

    // The address as typed, when it parses; no trimming, nothing added.
    static QUrl parsedAddress(const QString& text);
    // `apiPath` appended to the address's path, with or without its trailing "/".
    static QUrl endpoint(const QUrl& address, const QString& apiPath);
    static QNetworkRequest pairRequest(const QUrl& address, int timeoutMs);
    static QNetworkRequest statusRequest(const QUrl& address, const QString& requestId, int timeoutMs);
    // This computer's host name, as the other machine shows it.
    static QString deviceName();

    Q_INVOKABLE void pair();
    // Back to the local engine; the form keeps what was typed.
    Q_INVOKABLE void disconnectRemote();

Q_SIGNALS:
    void settingsChanged();
    void urlChanged();
    void codeChanged();
    void stateChanged();
    void canPairChanged();

private:
    class Flow;
    void setState(PairState state, const QString& message = {});

    Timings timings_;
    QPointer<AppSettings> settings_;
    QString url_ = QStringLiteral("http://");
    QString code_;
    PairState state_ = PairState::idle;
    QString errorMessage_;
};
