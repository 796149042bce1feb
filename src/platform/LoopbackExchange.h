#pragma once
#include <QByteArray>
#include <QDateTime>
#include <optional>

// One small request to a port on this machine whose answer is collected later without waiting for
// it: nothing is woken when the answer arrives, and the kernel's arrival time of the answer says
// how long it took. A connection to the loopback address is completed by the kernel within the
// connect call (no thread sleeps for it); one that is not, within a few milliseconds, is not made.
class LoopbackExchange {
public:
    enum class Sent { sent, refused, notAtOnce };

    LoopbackExchange() = default;
    ~LoopbackExchange();
    LoopbackExchange(const LoopbackExchange&) = delete;
    LoopbackExchange& operator=(const LoopbackExchange&) = delete;

    // `notAtOnce`: the connection was not made at once (a full listen queue, say), or the request
    // did not fit the send buffer; nothing is left open.
    Sent send(quint16 port, const QByteArray& request, int connectLimitMs = 20);

    struct Received {
        QByteArray bytes;            // what has arrived so far, at most `limit` bytes
        std::optional<QDateTime> at; // when the last of them arrived, by the kernel's clock
        bool closed = false;         // the peer closed (or reset) the connection
    };
    // What has arrived by now, without waiting.
    Received received(qsizetype limit) const;

private:
    int fd_ = -1;
};
