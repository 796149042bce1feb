#include "agents/MenuBarLabelImage.h"
#include "common/AgentStatus.h"
#include "agents/HexColor.h"

#include <QPainter>
#include <cmath>

namespace MenuBarLabelImage {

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
    painter.drawImage(QPointF((kFrame.width() - sourceSize.width()) * 0.5, (kFrame.height() - sourceSize.height()) * 0.5),
                      source);
    painter.end();
    markTemplateImage(frame, isTemplateImage(source));
    return frame;
}

} // namespace MenuBarLabelImage
