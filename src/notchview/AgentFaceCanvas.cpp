#include "notchview/AgentFaceCanvas.h"

#include <QPainter>
#include <QQmlEngine>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>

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
    const int pixels = int(std::ceil(side * scale));
    if (rendered_.isNull() || rendered_.width() != pixels || rendered_.devicePixelRatio() != scale) {
        rendered_ = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        rendered_.setDevicePixelRatio(scale);
        rendered_.fill(Qt::transparent);
        QPainter cells(&rendered_);
        avatar_->drawCells(cells, side);
    }
    painter->drawImage(QPointF((width() - side) / 2, (height() - side) / 2), rendered_);
}
