#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// How long the calling thread's event loop goes without a turn: a timer ticks every few
// milliseconds while it runs, and the longest time between two ticks is kept. A GUI thread that
// waits on something shows here as one long gap.
class EventLoopGaps : public QObject {
public:
    explicit EventLoopGaps(int intervalMs = 5) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(intervalMs);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    }
    void start() {
        longestMs_ = 0;
        ticks_ = 0;
        since_.start();
        timer_.start();
    }
    void stop() {
        tick();
        timer_.stop();
    }
    qint64 longestMs() const { return longestMs_; }
    int ticks() const { return ticks_; }

private:
    void tick() {
        longestMs_ = std::max(longestMs_, since_.restart());
        ++ticks_;
    }
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longestMs_ = 0;
    int ticks_ = 0;
};
