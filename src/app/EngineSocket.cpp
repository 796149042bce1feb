#include "app/EngineSocket.h"
#include "app/AppSettings.h"
#include "app/EngineEvent.h"
#include "app/EngineRequest.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QNetworkRequest>
#include <QWebSocket>
#include <algorithm>
#include <utility>

namespace {

// Multi-second timers need no precision; shrunk ones (tests) do.
Qt::TimerType timerTypeFor(int intervalMs) { return intervalMs >= 5000 ? Qt::VeryCoarseTimer : Qt::CoarseTimer; }

constexpr int kCloseLingerMs = 3000; // how long a closed socket may take to finish its closing handshake
constexpr quint64 kMaxFrameBytes = 16 * 1024 * 1024;       // no real engine frame comes near it
constexpr qint64 kMaxDependencyReplyBytes = 4 * 1024 * 1024;

} // namespace

EngineSocket::EngineSocket(QObject* parent) : EngineSocket(kDefaultTimings, parent) {}

EngineSocket::EngineSocket(const Timings& timings, QObject* parent)
    : QObject(parent), timings_(timings), backoffMs_(timings.firstBackoffMs) {
    decoder_.setMaxThreadCount(1);
    decoder_.setExpiryTimeout(-1);
    reconnectTimer_.setSingleShot(true);
    reconnectTimer_.setTimerType(Qt::CoarseTimer);
    connect(&reconnectTimer_, &QTimer::timeout, this, &EngineSocket::connectNow);
    handshakeTimer_.setSingleShot(true);
    handshakeTimer_.setTimerType(timerTypeFor(timings.handshakeTimeoutMs));
    handshakeTimer_.setInterval(timings.handshakeTimeoutMs);
    connect(&handshakeTimer_, &QTimer::timeout, this, [this] { failed(generation_); });
}

// Made last of all, with the application going: there is no event loop left for the close to
// linger in (and no timer can start), so the connection closes and goes with this object.
EngineSocket::~EngineSocket() {
    if (QWebSocket* socket = takeCurrent()) {
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        delete socket;
    }
}

EngineSocket& EngineSocket::shared() {
    static EngineSocket* instance = new EngineSocket(QCoreApplication::instance());
    return *instance;
}

std::optional<QUrl> EngineSocket::wsURL(const AppSettings& settings) {
    QUrl url = settings.baseURL();
    if (!url.isValid()) return std::nullopt;
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setPath(QStringLiteral("/ws"));
    if (settings.isRemote()) {
        // Fully encoded, so a "+", "&" or "#" in the token reaches the engine as itself.
        url.setQuery(QStringLiteral("token=") + QString::fromLatin1(QUrl::toPercentEncoding(settings.remoteToken())),
                     QUrl::StrictMode);
    }
    if (!url.isValid()) return std::nullopt;
    return url;
}

void EngineSocket::start(AppSettings* settings) {
    settings_ = settings;
    // One connection per engine: a start for the address and token of the connection that is open
    // or opening keeps it (closing it would lose the frames in flight); a changed one reconnects.
    if (!settings || !holds(*settings)) connectNow();
    if (pingTimer_) return;
    pingTimer_ = new QTimer(this);
    pingTimer_->setInterval(timings_.pingIntervalMs);
    pingTimer_->setTimerType(timerTypeFor(timings_.pingIntervalMs));
    connect(pingTimer_, &QTimer::timeout, this, &EngineSocket::tick);
    pingTimer_->start();
}

bool EngineSocket::holds(const AppSettings& settings) const { return task_ && connectedURL_ == wsURL(settings); }

// Replaces the current connection. Leaves `connected`, the back-off and a pending reconnection alone.
void EngineSocket::connectNow() {
    if (!settings_) return;
    const std::optional<QUrl> url = wsURL(*settings_);
    if (!url) return;
    closeCurrent();
    const int generation = ++generation_;
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // A bigger frame closes the connection as too big (a drop) instead of being gathered in memory.
    socket->setMaxAllowedIncomingFrameSize(kMaxFrameBytes);
    socket->setMaxAllowedIncomingMessageSize(kMaxFrameBytes);
    task_ = socket;
    connectedURL_ = url;
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, generation](const QString& text) { frameArrived(generation, &text); });
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, generation](const QByteArray&) { frameArrived(generation, nullptr); });
    connect(socket, &QWebSocket::connected, this, [this, generation] {
        if (generation == generation_) handshakeTimer_.stop();
    });
    connect(socket, &QWebSocket::disconnected, this, [this, generation] { failed(generation); });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, generation](QAbstractSocket::SocketError) { failed(generation); });
    handshakeTimer_.start();
    socket->open(*url);
}

void EngineSocket::tick() {
    if (!settings_) return;
    if (connectedURL_ != wsURL(*settings_)) {
        reconnect(0);
        return;
    }
    if (connected_ && (!lastRx_.isValid() || lastRx_.elapsed() > timings_.silenceLimitMs)) {
        reconnect(timings_.silenceReconnectDelayMs);
        return;
    }
    if (task_) sendPing();
    else connectNow();
}

void EngineSocket::sendPing() {
    // Still opening: the handshake time-out, not the ping, decides about this connection.
    if (task_->state() != QAbstractSocket::ConnectedState) return;
    if (task_->sendTextMessage(QStringLiteral("{\"type\":\"ping\"}")) <= 0) dropped();
}

void EngineSocket::reconnect(int delayMs) {
    closeCurrent();
    setConnected(false);
    reconnectTimer_.stop();
    reconnectTimer_.start(delayMs);
}

void EngineSocket::dropped() {
    abandonCurrent();
    setConnected(false);
    reconnect(backoffMs_);
    backoffMs_ = std::min(backoffMs_ * 2, timings_.maxBackoffMs);
}

void EngineSocket::frameArrived(int generation, const QString* text) {
    if (generation != generation_) return;
    lastRx_.start();
    if (!connected_) {
        setConnected(true);
        backoffMs_ = timings_.firstBackoffMs;
        seedHealthProblems();
    }
    if (!text || !receiver_) return;
    decodeThenDispatch([text = *text] { return EngineEvent::decode(text.toUtf8()); });
}

void EngineSocket::decodeThenDispatch(std::function<EngineEvent::Calls()> decode) {
    auto* decoded = new QFutureWatcher<EngineEvent::Calls>(this);
    connect(decoded, &QFutureWatcherBase::finished, this, [this, decoded] {
        decoded->deleteLater();
        if (receiver_) EngineEvent::replay(decoded->result(), *receiver_);
    });
    decoded->setFuture(QtConcurrent::run(&decoder_, std::move(decode)));
}

void EngineSocket::failed(int generation) {
    if (generation != generation_ || !task_) return;
    dropped();
}

void EngineSocket::seedHealthProblems() {
    if (!settings_) return;
    QNetworkRequest request =
        EngineRequest::make(*settings_, QStringLiteral("health/dependencies"), timings_.dependencyTimeoutMs);
    EngineRequest::setMaxReplyBytes(request, kMaxDependencyReplyBytes);
    // The reply belongs to the connection that asked: a late one from an engine since left is dropped.
    const int generation = generation_;
    EngineRequest::get(this, request, [this, generation](const EngineRequest::Reply& reply) {
        if (generation != generation_ || !task_) return;
        if (receiver_) decodeThenDispatch([body = reply.body] { return EngineEvent::decodeDependencyReply(body); });
    });
}

// Detaches the current connection: none of its signals reach this object any more.
QWebSocket* EngineSocket::takeCurrent() {
    handshakeTimer_.stop();
    QWebSocket* socket = std::exchange(task_, nullptr);
    if (socket) socket->disconnect(this);
    return socket;
}

// Gives up the current connection with "going away"; it finishes closing on its own.
void EngineSocket::closeCurrent() {
    QWebSocket* socket = takeCurrent();
    if (!socket) return;
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kCloseLingerMs, socket, &QObject::deleteLater);
    socket->close(QWebSocketProtocol::CloseCodeGoingAway);
}

// Forgets a connection that already failed.
void EngineSocket::abandonCurrent() {
    QWebSocket* socket = takeCurrent();
    if (!socket) return;
    socket->abort();
    socket->deleteLater();
}

void EngineSocket::setConnected(bool value) {
    if (connected_ == value) return;
    connected_ = value;
    Q_EMIT connectedChanged();
}
