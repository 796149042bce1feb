#pragma once
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

class QTcpSocket;

// One GET /health to the local engine on a connection of its own, on the calling (GUI) thread:
// true for an HTTP 200 status line within the deadline, false for anything else (refused, closed,
// another status, silent or dripping past the deadline). The connection and the answer each get
// the deadline, the answer's counted from the request. A plain socket rather than the shared
// network manager: the manager hops through a thread of its own and keeps connections alive, so
// each probe of the 4 s health tick woke the process about a dozen times; this costs the wake-up
// for the reply.
class HealthProbe : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(bool healthy)>;

    // Starts at once; `done` runs exactly once, on this thread, unless `context` goes first. The
    // probe deletes itself after.
    static void run(QObject* context, quint16 port, int deadlineMs, Completion done);

    static QByteArray request(quint16 port);
    // The verdict on what has arrived of an answer: nullopt while its status line is incomplete.
    static std::optional<bool> statusLineVerdict(const QByteArray& received);
    static constexpr qsizetype kStatusLineLimit = 256; // "HTTP/1.1 200 OK" and a little; more is not an answer

private:
    HealthProbe(QObject* context, quint16 port, int deadlineMs, Completion done);
    void finish(bool healthy);
    void deadlineReached();
    void readStatusLine();

    QPointer<QObject> context_;
    Completion done_;
    QTcpSocket* socket_;
    QTimer deadline_;
    QByteArray received_;
    bool requestSent_ = false;
    bool finished_ = false;
};
