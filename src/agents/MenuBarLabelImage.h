#pragma once
#include "agents/MenuAgent.h"

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <optional>

// What the tray item shows for the top-input agent: the agent's avatar with a dot, or the glyph.
namespace MenuBarLabelImage {

// The frame every label image is drawn into, in points.
inline constexpr QSizeF kFrame{20, 18};
inline constexpr qreal kAvatarSize = 18;
inline constexpr qreal kGlyphSize = 13;
// The band of light colour around the glyph, in points.
inline constexpr qreal kGlyphOutline = 1;
inline const QColor kGlyphOutlineColor{0xF2, 0xF2, 0xF2};

struct Choice {
    bool avatar = false;         // the agent's avatar, else the glyph
    qreal size = kGlyphSize;     // the source image's size
    std::optional<QColor> dot;   // drawn only on the avatar
    bool operator==(const Choice&) const = default;
};

// Red for attention, else cyan for a busy agent, else none; the avatar whenever the agent has one.
Choice choose(const std::optional<MenuAgent>& agent);

// The source image centred in the 20 × 18 point frame at `scale` pixels per point; a template
// image exactly when the source is one.
QImage compose(const std::optional<MenuAgent>& agent, qreal scale = 1);

} // namespace MenuBarLabelImage
