#include "app/HealthProbe.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace {
constexpr qsizetype kStatusLineLimit = 256; // "HTTP/1.1 200 OK" and a little; more is not an answer
} // namespace

void HealthProbe::run(QObject* context, quint16 port, int deadlineMs, Completion done) {
    new HealthProbe(context, port, deadlineMs, std::move(done));
}

HealthProbe::HealthProbe(QObject* context, quint16 port, int deadlineMs, Completion done)
    : context_(context), done_(std::move(done)), socket_(new QTcpSocket(this)) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { finish(false); });
    deadline_.start(deadlineMs);
    connect(socket_, &QTcpSocket::connected, this, [this, port] {
        socket_->write(QByteArrayLiteral("GET /health HTTP/1.1\r\nHost: 127.0.0.1:") + QByteArray::number(port) +
                       QByteArrayLiteral("\r\nConnection: close\r\n\r\n"));
    });
    connect(socket_, &QTcpSocket::readyRead, this, &HealthProbe::readStatusLine);
    connect(socket_, &QTcpSocket::disconnected, this, [this] { finish(false); });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this] { finish(false); });
    socket_->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
}

void HealthProbe::readStatusLine() {
    received_ += socket_->read(kStatusLineLimit - received_.size());
    const qsizetype end = received_.indexOf("\r\n");
    if (end < 0) {
        if (received_.size() >= kStatusLineLimit) finish(false);
        return;
    }
    // "HTTP/1.x 200 <reason>": the status is the second word.
    const QList<QByteArray> words = received_.left(end).split(' ');
    finish(words.size() >= 2 && words[0].startsWith("HTTP/1.") && words[1] == "200");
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
