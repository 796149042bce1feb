/*
 * Turns elapsed time into looping phases, with one shared timer for all clocks. Starting a clock
 * notes the driver's current time and puts the clock in the driver's set; each tick hands the same
 * time to the clocks in the set, and each works out its own phase from it. The timer runs only
 * while the set has members, so a running clock must leave the set before it is destroyed.
 */
#include "window/SteppedClock.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTimer>
#include <cmath>

// The one timer behind every running clock.
class SteppedClockDriver : public QObject {
public:
    // Made on first use and never deleted, so a clock destroyed late in shutdown can still reach
    // it.
    static SteppedClockDriver& shared() {
        static SteppedClockDriver* driver = new SteppedClockDriver;
        return *driver;
    }
    qint64 now() const { return clock_.elapsed(); }
    void add(SteppedClock* clock) {
        clocks_.insert(clock);
        if (!timer_.isActive()) timer_.start();
    }
    void remove(SteppedClock* clock) {
        clocks_.remove(clock);
        if (clocks_.isEmpty()) timer_.stop();
    }
    int count() const { return int(clocks_.size()); }
    bool active() const { return timer_.isActive(); }

private:
    SteppedClockDriver() {
        clock_.start();
        timer_.setInterval(SteppedClock::kStepMs);
        timer_.setTimerType(Qt::PreciseTimer); // steps stay evenly spaced
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 nowMs = now();
            for (SteppedClock* clock : QSet<SteppedClock*>(clocks_)) clock->step(nowMs);
        });
    }
    QElapsedTimer clock_;
    QTimer timer_;
    QSet<SteppedClock*> clocks_;
};

SteppedClock::SteppedClock(QObject* parent) : QObject(parent) {}

SteppedClock::~SteppedClock() {
    if (running_) SteppedClockDriver::shared().remove(this);
}

void SteppedClock::setRunning(bool running) {
    if (running_ == running) return;
    running_ = running;
    SteppedClockDriver& driver = SteppedClockDriver::shared();
    if (running) {
        startedAtMs_ = driver.now();
        driver.add(this);
    } else {
        driver.remove(this);
        setPhase(0);
    }
    Q_EMIT runningChanged();
}

void SteppedClock::setPeriodMs(int periodMs) {
    // At least 1, because step() divides by it.
    periodMs = std::max(periodMs, 1);
    if (periodMs_ == periodMs) return;
    periodMs_ = periodMs;
    Q_EMIT periodMsChanged();
}

void SteppedClock::step(qint64 nowMs) {
    // With a period of 1000, a start at 300 and a tick at 1550, 1250 % 1000 = 250 gives a phase of
    // 0.25.
    setPhase(qreal((nowMs - startedAtMs_) % periodMs_) / periodMs_);
}

void SteppedClock::setPhase(qreal phase) {
    // qFuzzyCompare() is relative and of no use near 0, so both values are moved up by 1.
    if (qFuzzyCompare(phase_ + 1, phase + 1)) return;
    phase_ = phase;
    Q_EMIT phaseChanged();
}

int SteppedClock::runningCount() { return SteppedClockDriver::shared().count(); }
bool SteppedClock::timerActive() { return SteppedClockDriver::shared().active(); }
