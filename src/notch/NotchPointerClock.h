#pragma once
#include <QList>
#include <QObject>

class QWindow;

// The X server times of the button events the overlay's own window took. The display-wide monitor
// sees the same events, and may see them after the click has already changed the overlay's size:
// a click the overlay took must never count as a click outside it.
class NotchPointerClock : public QObject {
    Q_OBJECT
public:
    explicit NotchPointerClock(QWindow* window, QObject* parent = nullptr);

    bool tookEventAt(quint64 time) const { return time != 0 && times_.contains(time); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr qsizetype kKept = 8;
    QList<quint64> times_;
};
