#include "app/DeferredHealthProbe.h"
#include "app/HealthProbe.h"

std::unique_ptr<DeferredHealthProbe> DeferredHealthProbe::send(quint16 port, int deadlineMs) {
    std::unique_ptr<DeferredHealthProbe> probe(new DeferredHealthProbe(deadlineMs));
    probe->sentAt_ = QDateTime::currentDateTimeUtc();
    probe->sinceSent_.start();
    switch (probe->exchange_.send(port, HealthProbe::request(port))) {
    case LoopbackExchange::Sent::sent: return probe;
    case LoopbackExchange::Sent::refused: probe->refused_ = true; return probe;
    case LoopbackExchange::Sent::notAtOnce: return nullptr;
    }
    return nullptr;
}

std::optional<bool> DeferredHealthProbe::verdict() const {
    if (refused_) return false;
    const bool deadlinePassed = sinceSent_.elapsed() >= deadlineMs_;
    const LoopbackExchange::Received answer = exchange_.received(HealthProbe::kStatusLineLimit);
    const std::optional<bool> status = HealthProbe::statusLineVerdict(answer.bytes);
    if (!status) {
        if (deadlinePassed || answer.closed) return false;
        return std::nullopt;
    }
    // An answer later than the deadline fails as the waiting probe's time-out would. Without the
    // kernel's arrival time, one already there within the deadline's wait counts.
    if (answer.at && sentAt_.msecsTo(*answer.at) > deadlineMs_) return false;
    return *status;
}
