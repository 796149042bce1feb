#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// A repeating tick of a fixed interval, counted from `start()`, whose timer wakes only for the ticks
// that have work: every tick while dense, every `sparseEvery`-th while sparse. The ticks in between
// are counted all the same, so a change of density finds the count where a plain repeating timer
// would have it, and an idle process is not woken to do nothing.
class SparseTicker : public QObject {
    Q_OBJECT
public:
    SparseTicker(int intervalMs, int sparseEvery, QObject* parent = nullptr);

    void start(); // the first tick comes one interval later; a second start does nothing
    bool started() const { return started_; }
    void setSparse(bool sparse);
    bool sparse() const { return sparse_; }
    // Ticks so far, also those the timer did not wake for.
    int ticks() const;

Q_SIGNALS:
    void ticked(int tick); // on each tick the timer wakes for

private:
    void scheduleNext();
    void fire();

    int intervalMs_;
    int sparseEvery_;
    bool sparse_ = false;
    bool started_ = false;
    int tick_ = 0;
    int dueTick_ = 0;
    QElapsedTimer since_;
    QTimer timer_;
};
