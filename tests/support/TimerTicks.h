#pragma once
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>

// Counts the ticks of the timers an object owns (its QTimer children), for tests of what it wakes for.
class TimerTicks : public QObject {
public:
    explicit TimerTicks(QObject* owner) : owner_(owner) { QCoreApplication::instance()->installEventFilter(this); }
    ~TimerTicks() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count() const { return count_; }
    void reset() { count_ = 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer && qobject_cast<QTimer*>(watched) && watched->parent() == owner_) ++count_;
        return false;
    }

private:
    QPointer<QObject> owner_;
    int count_ = 0;
};
