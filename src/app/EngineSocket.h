#pragma once
#include "app/EngineEvent.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>

class AppSettings;
class EngineEventReceiver;
class QWebSocket;

// The app's one connection to the engine's event stream ("/ws"). It keeps itself alive: a
// periodic tick pings, notices a changed engine address or token and replaces a connection that
// went silent; a lost connection is opened again with back-off. `connected` tells the pollers that
// events are flowing. Frames go to the receiver through EngineEvent: each is read on a worker of
// the socket's own, one at a time, and its calls are made on the GUI thread in arrival order, so a
// big frame under the size cap never stalls the GUI while it is parsed.
class EngineSocket : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)

public:
    struct Timings {
        int pingIntervalMs;
        int silenceLimitMs;          // a connected socket quiet for longer is replaced at a tick
        int silenceReconnectDelayMs;
        int firstBackoffMs;          // doubles after each failure without a frame in between
        int maxBackoffMs;
        int dependencyTimeoutMs;
        int handshakeTimeoutMs;      // an opening handshake that never completes counts as a failure
    };
    static constexpr Timings kDefaultTimings{25000, 75000, 500, 1000, 15000, 5000, 60000};

    explicit EngineSocket(QObject* parent = nullptr);
    explicit EngineSocket(const Timings& timings, QObject* parent = nullptr);
    ~EngineSocket() override;

    static EngineSocket& shared();

    bool connected() const { return connected_; }

    // Opens a connection with these settings unless one to the same address and token is open or
    // opening, which is kept; the tick starts with the first call.
    void start(AppSettings* settings);
    // Whether a connection to the engine of these settings (address and token) is open or opening.
    bool holds(const AppSettings& settings) const;
    // Where frames and the dependency problems go; none drops them. Not owned.
    void setReceiver(EngineEventReceiver* receiver) { receiver_ = receiver; }

    // ws or wss (for an https base) at "/ws"; a remote engine gets its token as the only query item.
    static std::optional<QUrl> wsURL(const AppSettings& settings);

Q_SIGNALS:
    void connectedChanged();

private:
    void connectNow();
    void tick();
    void sendPing();
    void reconnect(int delayMs);
    void dropped();
    void seedHealthProblems();
    void frameArrived(int generation, const QString* text);
    void decodeThenDispatch(std::function<EngineEvent::Calls()> decode);
    void failed(int generation);
    QWebSocket* takeCurrent();
    void closeCurrent();
    void abandonCurrent();
    void setConnected(bool value);

    const Timings timings_;
    bool connected_ = false;
    QPointer<AppSettings> settings_;
    QWebSocket* task_ = nullptr;
    QTimer* pingTimer_ = nullptr;
    QTimer reconnectTimer_;
    QTimer handshakeTimer_;
    int backoffMs_;
    std::optional<QUrl> connectedURL_;
    QElapsedTimer lastRx_; // invalid until the first frame: the distant past
    int generation_ = 0;
    EngineEventReceiver* receiver_ = nullptr;
    QThreadPool decoder_; // one thread: what it reads is handed over in the order it came
};
