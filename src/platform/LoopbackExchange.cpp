/*
 * Carries one request over a loopback TCP socket in two steps: send connects and writes within the
 * call, and received later looks at whatever the kernel has buffered. Both share one descriptor,
 * which is -1 whenever there is no connection, so after a failed send the next look reports a
 * closed one. After a successful send it stays open until another send or the destructor closes
 * it.
 */
#include "platform/LoopbackExchange.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

LoopbackExchange::~LoopbackExchange() {
    if (fd_ >= 0) ::close(fd_);
}

LoopbackExchange::Sent LoopbackExchange::send(quint16 port, const QByteArray& request, int connectLimitMs) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return Sent::notAtOnce;
    const auto giveUp = [this](Sent why) {
        ::close(fd_);
        fd_ = -1;
        return why;
    };
    // A blocking connect, bounded: loopback answers the handshake inside the call.
    timeval limit{connectLimitMs / 1000, (connectLimitMs % 1000) * 1000};
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // Switched on before connecting, so the answer's first bytes already carry an arrival time.
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The errno test is evaluated before giveUp runs, as its close could overwrite errno.
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return giveUp(errno == ECONNREFUSED ? Sent::refused : Sent::notAtOnce);
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    const ssize_t written = ::send(fd_, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    // A non-blocking send may take only part of the request; that counts as failure, since nothing
    // here sends the rest.
    if (written != request.size()) return giveUp(Sent::notAtOnce);
    return Sent::sent;
}

LoopbackExchange::Received LoopbackExchange::received(qsizetype limit) const {
    Received result;
    if (fd_ < 0) {
        result.closed = true;
        return result;
    }
    QByteArray buffer(limit, Qt::Uninitialized);
    char control[CMSG_SPACE(sizeof(timespec))];
    iovec part{buffer.data(), size_t(buffer.size())};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // Peeked, so that a second look sees the same bytes.
    const ssize_t n = ::recvmsg(fd_, &message, MSG_DONTWAIT | MSG_PEEK);
    // EAGAIN only means that nothing has arrived yet, so the connection still counts as open.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) result.closed = true;
    if (n <= 0) return result;
    result.bytes = buffer.left(n);
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
        timespec stamp{};
        std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
        // Nanoseconds are cut to whole milliseconds: 12 s and 345678901 ns give 12345.
        result.at = QDateTime::fromMSecsSinceEpoch(qint64(stamp.tv_sec) * 1000 + stamp.tv_nsec / 1000000, Qt::UTC);
    }
    return result;
}
