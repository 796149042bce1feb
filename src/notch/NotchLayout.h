#pragma once
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

class NotchState;
class QScreen;
struct NotchPresenceItem;

// What the overlay knows of its screen's camera housing. Linux screens report none; a notch can be
// injected so the notched layout is built and tested too.
struct NotchInfo {
    QScreen* screen = nullptr;
    bool hasNotch = false;
    qreal width = 0;
    qreal height = 0;

    bool operator==(const NotchInfo&) const = default;
};

// The overlay's sizes, as pure functions of a state snapshot. Lengths of texts count user-perceived
// characters; divisions of lengths round down.
namespace NotchLayout {
inline constexpr qreal panelWidth = 560;
inline constexpr qreal panelHeight = 440;

// What the content size needs besides the state: the top-input agent's id (empty when none) and
// the collapsed chrome's extra width.
struct Context {
    QString topAgentId;
    qreal activityExtraWidth = 0;
    qreal filesFieldExtra = 0; // the files card's reply field beyond its first line
};

// The notch measured from the screen's top inset and the areas beside the housing (0 when the
// screen reports none).
NotchInfo notchInfoFromAreas(QScreen* screen, qreal topInset, qreal screenWidth, std::optional<qreal> leftArea,
                             std::optional<qreal> rightArea);

// The panel hangs from the top edge of the screen, centred (y grows downwards).
QRectF panelFrame(const QRectF& screenGeometry);
// The strip above the screen's usable area (the top panel), plus 10; 0 on a notched screen.
qreal topPad(bool hasNotch, const QRectF& screenGeometry, const QRectF& availableGeometry);

QSizeF contentSize(const NotchState& state, const Context& context);
// The block of the replies layer under the top part, within the content size: its width and
// height, both 0 when the layer draws nothing. Content never runs past the panel's bottom: a block
// taller than the room under the top part gets the room, and the card scrolls inside it.
QSizeF layerSize(const NotchState& state, const Context& context);
qreal estimatedExpandedHeight(const NotchPresenceItem& item);
qreal activityExtraWidth(const NotchState& state, const QString& topAgentId);
qreal flashWidth(const NotchState& state, const QString& topAgentId);

// The content's rectangle inside a frame: its top edge on the frame's top edge, centred across.
QRectF contentRect(const QRectF& frame, const QSizeF& size);

// A short reply is at most 90 characters and 14 words; longer ones get the chevron pill.
bool isShortReply(const NotchPresenceItem& item);
} // namespace NotchLayout
