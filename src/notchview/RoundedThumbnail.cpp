/*
 * Turns encoded picture bytes into a square picture off the GUI thread and paints it with rounded
 * corners. A new source or a resize raises the generation number and starts a worker; its result
 * comes back through the application's event loop to take(), which drops it unless the number is
 * still the newest. The item's own fields are read and written outside the worker, which gets
 * copies.
 */
#include "notchview/RoundedThumbnail.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>
#include <QQuickWindow>
#include <QtQml/qqml.h>
#include <cmath>

namespace {
// Crops the picture to a square around its centre and scales it to `side` pixels.
QImage squareThumbnail(const QByteArray& data, int side) {
    QImage image = QImage::fromData(data);
    if (image.isNull() || side <= 0) return {};
    const int edge = std::min(image.width(), image.height());
    // A picture of 400 by 300 gives an edge of 300 and a square starting at (50, 0), so 50 columns
    // are lost on either side.
    const QRect square((image.width() - edge) / 2, (image.height() - edge) / 2, edge, edge);
    return image.copy(square).scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
} // namespace

RoundedThumbnail::RoundedThumbnail(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // The thumbnail is made for the item's exact pixel size, so a resize needs a new one from the
    // full data.
    connect(this, &QQuickItem::widthChanged, this, &RoundedThumbnail::decode);
    connect(this, &QQuickItem::heightChanged, this, &RoundedThumbnail::decode);
}

void RoundedThumbnail::registerQmlType() { qmlRegisterType<RoundedThumbnail>("Ondrel.Notch", 1, 0, "RoundedThumbnail"); }

void RoundedThumbnail::setSource(const QVariant& source) {
    if (source == source_) return;
    source_ = source;
    Q_EMIT sourceChanged();
    decode();
}

void RoundedThumbnail::setRadius(qreal radius) {
    if (qFuzzyCompare(radius, radius_)) return;
    radius_ = radius;
    Q_EMIT radiusChanged();
    update();
}

// Each change starts a decode; only the newest one's picture is taken.
void RoundedThumbnail::decode() {
    const quint64 generation = ++generation_;
    const qreal scale = window() ? window()->devicePixelRatio() : 1.0;
    const int side = int(std::ceil(std::min(width(), height()) * scale));
    // A source that is not a byte array leaves this empty; the decode then yields a null image,
    // which clears the picture shown before.
    const QByteArray data = source_.typeId() == QMetaType::QByteArray ? source_.toByteArray() : QByteArray();
    // The item may be destroyed while the worker runs. The guarded pointer is tested only back on
    // the application's thread, where a destroyed item reads as null.
    const QPointer<RoundedThumbnail> self(this);
    QThreadPool::globalInstance()->start([self, generation, data, side] {
        const QImage image = squareThumbnail(data, side);
        QMetaObject::invokeMethod(qApp, [self, generation, image] {
            if (self) self->take(generation, image);
        }, Qt::QueuedConnection);
    });
}

void RoundedThumbnail::take(quint64 generation, const QImage& image) {
    // Workers may finish in any order. If setting the source, width and height started decodes 1,
    // 2 and 3, only the result of 3 is taken.
    if (generation != generation_) return;
    // Read before the image is replaced, because decoded() is worked out from it; one picture
    // replacing another emits no decodedChanged.
    const bool was = decoded();
    image_ = image;
    if (was != decoded()) Q_EMIT decodedChanged();
    update();
}

void RoundedThumbnail::paint(QPainter* painter) {
    if (image_.isNull()) return;
    const QRectF box(0, 0, width(), height());
    QPainterPath rounded;
    rounded.addRoundedRect(box, radius_, radius_);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The clip must be set before drawing, since it affects only what is painted after it.
    painter->setClipPath(rounded);
    painter->drawImage(box, image_);
}
