#pragma once
#include <QObject>
#include <QtGlobal>

// The clock of a looping animation that needs few frames (a pulsing dot, an indeterminate bar).
// Every running clock steps on one shared timer, a few times a second, so any number of them on
// screen cost one frame per step, and nothing fires while none runs. Under software rendering a
// frame of the whole window is expensive; a smooth animation redraws it sixty times a second.
class SteppedClock : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(int periodMs READ periodMs WRITE setPeriodMs NOTIFY periodMsChanged)
    // Where the loop stands, from 0 up to (not including) 1; 0 while stopped.
    Q_PROPERTY(qreal phase READ phase NOTIFY phaseChanged)
public:
    static constexpr int kStepMs = 250;

    explicit SteppedClock(QObject* parent = nullptr);
    ~SteppedClock() override;

    bool running() const { return running_; }
    void setRunning(bool running);
    int periodMs() const { return periodMs_; }
    void setPeriodMs(int periodMs);
    qreal phase() const { return phase_; }

    // How many clocks are running, and whether the shared timer is (for tests).
    static int runningCount();
    static bool timerActive();

Q_SIGNALS:
    void runningChanged();
    void periodMsChanged();
    void phaseChanged();

private:
    friend class SteppedClockDriver;
    void step(qint64 nowMs);
    void setPhase(qreal phase);

    bool running_ = false;
    int periodMs_ = 1000;
    qint64 startedAtMs_ = 0;
    qreal phase_ = 0;
};
