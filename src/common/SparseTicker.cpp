#include "common/SparseTicker.h"

#include <algorithm>

SparseTicker::SparseTicker(int intervalMs, int sparseEvery, QObject* parent)
    : QObject(parent), intervalMs_(std::max(1, intervalMs)), sparseEvery_(std::max(1, sparseEvery)) {
    timer_.setSingleShot(true);
    // Multi-second ticks need no precision, and a coarse timer shares its wake-ups with others.
    timer_.setTimerType(intervalMs_ >= 5000 ? Qt::VeryCoarseTimer : Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &SparseTicker::fire);
}

void SparseTicker::start() {
    if (started_) return;
    started_ = true;
    since_.start();
    scheduleNext();
}

void SparseTicker::setSparse(bool sparse) {
    if (sparse == sparse_) return;
    sparse_ = sparse;
    if (started_) scheduleNext();
}

int SparseTicker::ticks() const {
    if (!started_) return tick_;
    return std::max(tick_, int(since_.elapsed() / intervalMs_));
}

void SparseTicker::scheduleNext() {
    const qint64 elapsed = since_.elapsed();
    tick_ = std::max(tick_, int(elapsed / intervalMs_));
    dueTick_ = sparse_ ? (tick_ / sparseEvery_ + 1) * sparseEvery_ : tick_ + 1;
    timer_.start(int(std::max<qint64>(0, qint64(dueTick_) * intervalMs_ - elapsed)));
}

void SparseTicker::fire() {
    // A coarse timer may fire a little early: the tick it was set for counts as come.
    tick_ = std::max(tick_, dueTick_);
    const int tick = tick_;
    scheduleNext();
    Q_EMIT ticked(tick);
}
