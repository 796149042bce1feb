#include "notch/NotchFlow.h"
#include "notch/NotchController.h"

#include <QTimer>

NotchFlow::NotchFlow(NotchController& notch) : QObject(&notch), notch_(notch) {}

NotchState& NotchFlow::state() const { return *notch_.state(); }

void NotchFlow::runLater(QObject* owner, std::function<void()> work) { QTimer::singleShot(0, owner, std::move(work)); }

void NotchFlow::scheduleOn(QObject* owner, QPointer<QTimer>& slot, int ms, std::function<void()> work, bool repeating) {
    // The old timer may be the one whose timeout is running now: it goes once that returns.
    if (slot) {
        slot->stop();
        slot->deleteLater();
    }
    slot = new QTimer(owner);
    slot->setSingleShot(!repeating);
    // Multi-second repeating checks need no precision, and wake the process less.
    if (repeating && ms >= 1000) slot->setTimerType(Qt::VeryCoarseTimer);
    QObject::connect(slot, &QTimer::timeout, owner, std::move(work));
    slot->start(ms);
}

QTimer* NotchFlow::runAfter(QObject* owner, int ms, std::function<void()> work) {
    auto* timer = new QTimer(owner);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, work = std::move(work)] {
        timer->deleteLater();
        work();
    });
    timer->start(ms);
    return timer;
}
