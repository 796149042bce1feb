#include "app/HealthProbe.h"

#include <QHostAddress>
#include <QTcpSocket>

void HealthProbe::run(QObject* context, quint16 port, int deadlineMs, Completion done) {
    new HealthProbe(context, port, deadlineMs, std::move(done));
}

HealthProbe::HealthProbe(QObject* context, quint16 port, int deadlineMs, Completion done)
    : context_(context), done_(std::move(done)), socket_(new QTcpSocket(this)) {
    deadline_.setSingleShot(true);
    deadline_.setInterval(deadlineMs);
    connect(&deadline_, &QTimer::timeout, this, &HealthProbe::deadlineReached);
    deadline_.start();
    connect(socket_, &QTcpSocket::connected, this, [this, port] {
        socket_->write(request(port));
        // The engine's time to answer starts with the request.
        requestSent_ = true;
        deadline_.start();
    });
    connect(socket_, &QTcpSocket::readyRead, this, &HealthProbe::readStatusLine);
    connect(socket_, &QTcpSocket::disconnected, this, [this] { finish(false); });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this] { finish(false); });
    socket_->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
}

// A GUI thread held up past the deadline (a busy start-up on a loaded machine) may find the
// timer due before it has seen the connection or the answer that came in meanwhile: those are
// taken in first, so only the engine's own silence fails the probe.
void HealthProbe::deadlineReached() {
    if (!requestSent_ && socket_->state() == QAbstractSocket::ConnectingState) socket_->waitForConnected(0);
    if (requestSent_ && !finished_ && deadline_.isActive()) return; // connected just now: the answer's time starts
    if (requestSent_ && !finished_ && socket_->state() == QAbstractSocket::ConnectedState) socket_->waitForReadyRead(0);
    finish(false);
}

QByteArray HealthProbe::request(quint16 port) {
    return QByteArrayLiteral("GET /health HTTP/1.1\r\nHost: 127.0.0.1:") + QByteArray::number(port) +
           QByteArrayLiteral("\r\nConnection: close\r\n\r\n");
}

std::optional<bool> HealthProbe::statusLineVerdict(const QByteArray& received) {
    const qsizetype end = received.indexOf("\r\n");
    if (end < 0) {
        if (received.size() >= kStatusLineLimit) return false;
        return std::nullopt;
    }
    // "HTTP/1.x 200 <reason>": the status is the second word.
    const QList<QByteArray> words = received.left(end).split(' ');
    return words.size() >= 2 && words[0].startsWith("HTTP/1.") && words[1] == "200";
}

void HealthProbe::readStatusLine() {
    received_ += socket_->read(kStatusLineLimit - received_.size());
    if (const auto verdict = statusLineVerdict(received_)) finish(*verdict);
}

void HealthProbe::finish(bool healthy) {
    if (finished_) return;
    finished_ = true;
    deadline_.stop();
    socket_->disconnect(this);
    socket_->abort();
    deleteLater();
    if (context_ && done_) done_(healthy);
}
