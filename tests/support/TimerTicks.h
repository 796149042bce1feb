#pragma once
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

// Counts the ticks of the short timers an object owns (its QTimer children set to less than a
// second), for tests of what it wakes for; its watches of several seconds are left out.
class TimerTicks : public QObject {
public:
    explicit TimerTicks(QObject* owner) : owner_(owner) { QCoreApplication::instance()->installEventFilter(this); }
    ~TimerTicks() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count() const { return int(intervals_.size()); }
    // The interval each tick's timer was set to, for a failure to show.
    QString intervals() const {
        QStringList list;
        for (int ms : intervals_) list << QString::number(ms);
        return list.join(' ');
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto* timer = event->type() == QEvent::Timer ? qobject_cast<QTimer*>(watched) : nullptr;
        if (timer && timer->parent() == owner_ && timer->interval() < 1000) intervals_.append(timer->interval());
        return false;
    }

private:
    QPointer<QObject> owner_;
    QList<int> intervals_;
};
