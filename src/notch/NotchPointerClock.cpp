/*
 * Filters the window's events to note the timestamps of button presses and releases, dropping the
 * oldest beyond kKept, and lets every event through for tookEventAt to match later.
 */
#include "notch/NotchPointerClock.h"

#include <QMouseEvent>
#include <QWindow>

NotchPointerClock::NotchPointerClock(QWindow* window, QObject* parent) : QObject(parent) {
    if (window) window->installEventFilter(this);
}

bool NotchPointerClock::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        times_.append(static_cast<QMouseEvent*>(event)->timestamp());
        if (times_.size() > kKept) times_.removeFirst();
    }
    return false;
}
