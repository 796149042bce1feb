#include "agents/MenuBarLabelImage.h"
#include "common/AgentStatus.h"
#include "agents/HexColor.h"

#include <QPainter>
#include <cmath>

namespace MenuBarLabelImage {

namespace {

// Draws `source` at `at` with a band of `colour` `width` points wide around its shape: the shape
// stamped at points of a circle of that radius, then recoloured, beneath the source itself.
void drawWithOutline(QPainter& painter, const QPointF& at, const QImage& source, qreal width, const QColor& colour) {
    QImage band(painter.device()->width(), painter.device()->height(), QImage::Format_ARGB32_Premultiplied);
    band.fill(Qt::transparent);
    band.setDevicePixelRatio(painter.device()->devicePixelRatioF());
    QPainter stamp(&band);
    constexpr int kSteps = 16;
    for (int i = 0; i < kSteps; ++i) {
        const qreal angle = 2 * M_PI * i / kSteps;
        stamp.drawImage(at + QPointF(width * std::cos(angle), width * std::sin(angle)), source);
    }
    stamp.setCompositionMode(QPainter::CompositionMode_SourceIn);
    stamp.fillRect(QRectF(QPointF(0, 0), band.deviceIndependentSize()), colour);
    stamp.end();
    painter.drawImage(QPointF(0, 0), band);
    painter.drawImage(at, source);
}

} // namespace

Choice choose(const std::optional<MenuAgent>& agent) {
    Choice choice;
    const bool hasAvatar = agent && agent->avatar.has_value();
    if (agent && agent->needsAttention.value_or(false)) choice.dot = NamedColor::red();
    else if (agent && agentIsBusy(agent->status)) choice.dot = NamedColor::cyan();
    if (hasAvatar) {
        choice.avatar = true;
        choice.size = kAvatarSize;
    } else {
        choice.dot.reset(); // the glyph never carries a dot
    }
    return choice;
}

QImage compose(const std::optional<MenuAgent>& agent, qreal scale) {
    const Choice choice = choose(agent);
    const QImage source = choice.avatar ? agent->avatar->menuBarImage(choice.size, choice.dot, scale)
                                        : fallbackMenuBarImage(choice.size, scale);
    QImage frame(int(std::ceil(kFrame.width() * scale)), int(std::ceil(kFrame.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    frame.setDevicePixelRatio(scale);
    const QSizeF sourceSize = source.deviceIndependentSize();
    QPainter painter(&frame);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QPointF at((kFrame.width() - sourceSize.width()) * 0.5, (kFrame.height() - sourceSize.height()) * 0.5);
    // Trays here show a template glyph in its own black, whatever the panel: a light outline makes
    // it read on a dark panel too.
    if (isTemplateImage(source)) drawWithOutline(painter, at, source, kGlyphOutline, kGlyphOutlineColor);
    else painter.drawImage(at, source);
    painter.end();
    markTemplateImage(frame, isTemplateImage(source));
    return frame;
}

} // namespace MenuBarLabelImage
