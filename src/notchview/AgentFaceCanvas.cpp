/*
 * Paints an avatar from a picture that all faces of the process share. Setting an avatar builds a
 * text key from its content; a paint then takes the picture for that key, size and scale from the
 * item's own copy, from the shared cache, or by drawing it. The shared cache is touched only under
 * its lock, since paints may run on several render threads.
 */
#include "notchview/AgentFaceCanvas.h"

#include <QCache>
#include <QMutex>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickWindow>
#include <algorithm>
#include <atomic>
#include <cmath>

namespace {
// The pictures of cells by avatar and size, a few megabytes at most. Windows on render threads of
// their own paint at the same time, hence the lock.
constexpr int kPictureBytes = 8 * 1024 * 1024;
QMutex picturesLock;
QCache<QString, QImage> pictures(kPictureBytes);
std::atomic<int> drawn{0};

// Each level has its own separator character, so rows, colour names and colour values cannot run
// together into the key of a different avatar.
QString keyOf(const AgentAvatar& avatar) {
    QString key = avatar.rows.join(QChar(0x1e));
    for (auto it = avatar.colors.cbegin(); it != avatar.colors.cend(); ++it)
        key += QChar(0x1f) + it.key() + QChar(0x1d) + it.value();
    return key;
}
} // namespace

AgentFaceCanvas::AgentFaceCanvas(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setOpaquePainting(false);
    setAntialiasing(true);
}

void AgentFaceCanvas::registerQmlType() {
    static const bool registered = [] {
        qmlRegisterType<AgentFaceCanvas>("Ondrel.Agents", 1, 0, "AgentFaceCanvas");
        return true;
    }();
    Q_UNUSED(registered);
}

void AgentFaceCanvas::setAvatar(const std::optional<AgentAvatar>& avatar) {
    if (avatar_ == avatar) return;
    avatar_ = avatar;
    avatarKey_ = avatar ? keyOf(*avatar) : QString();
    // The paint compares only size and scale, so without this reset it would go on showing the
    // previous avatar's picture.
    rendered_ = QImage();
    Q_EMIT avatarChanged();
    update();
}

QVariant AgentFaceCanvas::avatarForQml() const { return avatar_ ? QVariant::fromValue(*avatar_) : QVariant(); }

// An AgentAvatar as the roster hands it to QML; anything else is no avatar.
void AgentFaceCanvas::setAvatarFromQml(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<AgentAvatar>()) setAvatar(value.value<AgentAvatar>());
    else setAvatar(std::nullopt);
}

void AgentFaceCanvas::paint(QPainter* painter) {
    if (!avatar_ || avatar_->rows.isEmpty()) return;
    // Aspect ratio 1, fitted and centred in the frame.
    const qreal side = std::min(width(), height());
    if (side <= 0) return;
    const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Rounded up so the picture covers the whole square: a side of 21 at a scale of 1.25 is 26.25,
    // which gives 27 pixels.
    const int pixels = int(std::ceil(side * scale));
    if (rendered_.isNull() || rendered_.width() != pixels || rendered_.devicePixelRatio() != scale)
        rendered_ = cells(side, scale);
    painter->drawImage(QPointF((width() - side) / 2, (height() - side) / 2), rendered_);
}

QImage AgentFaceCanvas::cells(qreal side, qreal scale) const {
    const int pixels = int(std::ceil(side * scale));
    const QString key = avatarKey_ + QChar(0x1c) + QString::number(side) + QChar('@') + QString::number(scale);
    // Held through the drawing as well, so a second thread wanting the same picture waits and then
    // finds it instead of drawing it again.
    const QMutexLocker locked(&picturesLock);
    if (const QImage* known = pictures.object(key)) return *known;
    QImage picture(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    avatar_->drawCells(painter, side);
    painter.end();
    ++drawn;
    // The cost is the picture's bytes, 9,216 for 48 by 48 pixels. The cache owns its copy and may
    // drop it at once, so the local picture is what gets returned.
    pictures.insert(key, new QImage(picture), int(picture.sizeInBytes()));
    return picture;
}

int AgentFaceCanvas::drawnPictures() { return drawn.load(); }
