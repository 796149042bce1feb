/*
 * Each watched signal runs a handler that writes the signal's number as one byte into a
 * non-blocking pipe; a socket notifier on the read end wakes the Qt event loop, where drain()
 * emits received() for each byte. The pipe and the replaced actions are file-level state, since a
 * signal handler gets no object pointer, and an open read end also marks that an instance is
 * active.
 */
#include "platform/UnixSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace {
int pipeFds[2] = {-1, -1};
std::map<int, struct sigaction> previousActions;

// Async-signal-safe: only write(2), errno saved.
void onSignal(int signalNumber) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}
} // namespace

UnixSignals::UnixSignals(const QList<int>& signalNumbers, QObject* parent) : QObject(parent) {
    if (pipeFds[0] >= 0) return; // another instance holds the handlers
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeFds[0] = pipeFds[1] = -1;
        return;
    }
    // The pipe is open before the first handler is installed, so an early signal already has
    // somewhere to go.
    for (const int number : signalNumbers) {
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        struct sigaction previous = {};
        if (::sigaction(number, &action, &previous) == 0) {
            previousActions[number] = previous;
            watched_ << number;
        }
    }
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &UnixSignals::drain);
}

UnixSignals::~UnixSignals() {
    if (!notifier_) return;
    // The old actions return before the pipe closes, so onSignal() does not write to a closed or
    // reused descriptor.
    for (const int number : std::as_const(watched_)) {
        ::sigaction(number, &previousActions[number], nullptr);
        previousActions.erase(number);
    }
    delete notifier_;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void UnixSignals::drain() {
    unsigned char bytes[64];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], bytes, sizeof bytes);
        // An empty pipe gives -1 here instead of blocking the event loop.
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) Q_EMIT received(bytes[i]);
    }
}
