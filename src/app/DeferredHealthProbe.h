#pragma once
#include "platform/LoopbackExchange.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <memory>
#include <optional>

// A GET /health whose answer is read at the next health tick rather than woken for: a steady
// engine then costs the process one wake-up per tick instead of two. The verdict is the waiting
// probe's: an HTTP 200 status line that arrived within the deadline of the request's sending (the
// kernel notes when it arrived); anything else, or nothing, fails.
class DeferredHealthProbe {
public:
    // Nothing when the probe cannot go out this way (the connection was not made at once): the
    // caller probes the waiting way.
    static std::unique_ptr<DeferredHealthProbe> send(quint16 port, int deadlineMs);

    // Known at sending already: the port refused the connection.
    std::optional<bool> verdictAtSending() const { return refused_ ? std::optional<bool>(false) : std::nullopt; }
    // The verdict as it stands now; nullopt while the deadline has not passed and the status line
    // is not all there.
    std::optional<bool> verdict() const;

private:
    explicit DeferredHealthProbe(int deadlineMs) : deadlineMs_(deadlineMs) {}

    LoopbackExchange exchange_;
    int deadlineMs_;
    bool refused_ = false;
    QDateTime sentAt_;
    QElapsedTimer sinceSent_;
};
