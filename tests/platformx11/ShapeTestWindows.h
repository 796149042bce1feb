#pragma once
#include <QColor>
#include <QList>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>

// A frameless window filled with one colour that keeps the mouse presses it gets.
class SolidWindow : public QRasterWindow {
public:
    SolidWindow(const QColor& colour, const QRect& geometry) : colour_(colour) {
        setFlags(Qt::Tool | Qt::FramelessWindowHint);
        setGeometry(geometry);
    }
    QList<QPoint> presses;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), colour_); }
    void mousePressEvent(QMouseEvent* event) override { presses.append(event->position().toPoint()); }

private:
    QColor colour_;
};
