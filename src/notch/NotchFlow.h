#pragma once
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class NotchController;
class NotchState;

// One flow of the notch controller: it owns its state, timers and pending requests, and reaches
// the rest of the notch only through its controller.
class NotchFlow : public QObject {
    Q_OBJECT

public:
    explicit NotchFlow(NotchController& notch);

    // Runs `work` on the next turn of the event loop while `owner` lives.
    static void runLater(QObject* owner, std::function<void()> work);
    // Puts a new timer of `owner`'s own in `slot`, running `work` after `ms` (every `ms` when
    // repeating); the timer it replaces is cancelled.
    static void scheduleOn(QObject* owner, QPointer<QTimer>& slot, int ms, std::function<void()> work,
                           bool repeating = false);
    // A single-shot timer of `owner`'s own that runs `work` once after `ms` and then goes.
    static QTimer* runAfter(QObject* owner, int ms, std::function<void()> work);

protected:
    NotchState& state() const;
    void later(std::function<void()> work) { runLater(this, std::move(work)); }
    void schedule(QPointer<QTimer>& slot, int ms, std::function<void()> work, bool repeating = false) {
        scheduleOn(this, slot, ms, std::move(work), repeating);
    }

    NotchController& notch_;
};
