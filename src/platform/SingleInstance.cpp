#include "platform/SingleInstance.h"
#include "platform/AppPaths.h"

#include <QDataStream>
#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>

SingleInstance::SingleInstance(const QString& name, QObject* parent) : QObject(parent), name_(name) {}
SingleInstance::~SingleInstance() = default;

// In the user's runtime folder: one instance per login session, reachable only by the user.
QString SingleInstance::defaultName() {
    QString refusal;
    const QString dir = AppPaths::runtimeDir(&refusal);
    if (!dir.isEmpty()) return dir + QStringLiteral("/ondrel-instance");
    // Another user's folder would hear this user's launches (and their links): none is better.
    qWarning().noquote() << "ondrel: no folder of this user's own for the single-instance socket, so another launch"
                         << "runs an instance of its own \u2014" << refusal;
    return {};
}

bool SingleInstance::claim(const QStringList& arguments) {
    if (name_.isEmpty()) return true;
    if (handOver(arguments)) return false;
    listen();
    return true;
}

bool SingleInstance::handOver(const QStringList& arguments) {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(500)) return false;
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream << arguments;
    socket.write(payload);
    if (!socket.waitForBytesWritten(1000)) return false;
    // The primary answers once it has the message, so nothing is lost when we exit.
    return socket.waitForReadyRead(2000) && socket.readAll().startsWith("ok");
}

void SingleInstance::listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name_)) {
        // A socket file left by a crashed instance: nobody answered on it, so it is ours to replace.
        QLocalServer::removeServer(name_);
        server_->listen(name_);
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = server_->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, client, [this, client] {
                QDataStream stream(client->readAll());
                QStringList arguments;
                stream >> arguments;
                client->write("ok");
                client->flush();
                Q_EMIT received(arguments);
            });
        }
    });
}
