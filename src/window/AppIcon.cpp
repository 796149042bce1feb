/*
 * Paints the application's window icon over the whole item, or draws a vector mark when the
 * application has no icon.
 */
#include "window/AppIcon.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

AppIcon::AppIcon(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

// The same test that paint() makes, so the two agree.
bool AppIcon::drawnMark() const { return QGuiApplication::windowIcon().isNull(); }

void AppIcon::paint(QPainter* painter) {
    const QRectF box = boundingRect();
    const QIcon icon = QGuiApplication::windowIcon();
    if (!icon.isNull()) {
        // Asks for device pixels: a 32 by 32 item at ratio 2 requests 64 by 64, which keeps the
        // icon sharp. An item not yet in a window counts as ratio 1.
        const qreal ratio = window() ? window()->devicePixelRatio() : 1.0;
        const QPixmap pixmap = icon.pixmap((box.size() * ratio).toSize());
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawPixmap(box, pixmap, pixmap.rect());
        return;
    }
    // The mark: a rounded violet tile with a ring, the shape of an "o".
    painter->setRenderHint(QPainter::Antialiasing);
    // All sizes scale from the shorter side, centred. At s = 100 the corner radius is 22.5 and the
    // ring's stroke runs from 16.5 to 27.5 around the centre.
    const qreal s = std::min(box.width(), box.height());
    const QRectF tile(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    QPainterPath path;
    path.addRoundedRect(tile, s * 0.225, s * 0.225);
    QLinearGradient fill(tile.topLeft(), tile.bottomRight());
    fill.setColorAt(0, QColor(0x9a, 0x80, 0xff));
    fill.setColorAt(1, QColor(0x4b, 0x33, 0xc7));
    painter->fillPath(path, fill);
    QPen ring(QColor(0xf4, 0xf2, 0xff), s * 0.11);
    painter->setPen(ring);
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(tile.center(), s * 0.22, s * 0.22);
}
