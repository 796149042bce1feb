#include "agents/AgentAvatar.h"
#include "common/AvatarBounds.h"
#include "common/Graphemes.h"
#include "agents/HexColor.h"
#include "common/StrictJson.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

const char* const kTemplateKey = "template";

// ceil(points × scale) pixels, transparent, at that device pixel ratio.
QImage blankImage(qreal widthPoints, qreal heightPoints, qreal scale) {
    // Rounding up keeps a fractional edge inside the image: 18 points at scale 1.25 are 22.5, so
    // 23 pixels.
    QImage image(int(std::ceil(widthPoints * scale)), int(std::ceil(heightPoints * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it has to be cleared before anything is painted
    // over part of it.
    image.fill(Qt::transparent);
    // With the ratio set, a QPainter opened on the image works in points, so the drawing code
    // needs no scaling of its own.
    image.setDevicePixelRatio(scale);
    return image;
}

// Saturation times brightness of "#RRGGBB" (no blanks allowed); -1 for anything else.
double vibrance(const QString& value) {
    QString hex = value;
    if (hex.startsWith('#')) hex.remove(0, 1);
    if (hex.size() != 6) return -1;
    const bool allHex = std::all_of(hex.begin(), hex.end(), [](QChar c) { return c.unicode() < 128 && std::isxdigit(c.unicode()); });
    if (!allHex) return -1;
    const uint rgb = hex.toUInt(nullptr, 16);
    const double r = ((rgb >> 16) & 0xFF) / 255.0, g = ((rgb >> 8) & 0xFF) / 255.0, b = (rgb & 0xFF) / 255.0;
    const double max = std::max({r, g, b}), min = std::min({r, g, b});
    // Brightness is max and saturation is (max - min) / max. Black would divide by zero, so it is
    // answered first. "#64D2FF" has 255 and 100 as its extremes and gives 155 / 255, about 0.61;
    // greys give 0.
    return max == 0 ? 0 : max * (max - min) / max;
}

} // namespace

std::optional<AgentAvatar> AgentAvatar::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    StrictJson json(value.toObject());
    AgentAvatar avatar;
    avatar.rows = json.requiredStringList("rows");
    avatar.colors = json.requiredStringMap("colors");
    // Checked once after both reads: the reader remembers a failure, so a bad "rows" or "colors"
    // discards the whole avatar.
    if (!json.ok()) return std::nullopt;
    return avatar;
}

bool AgentAvatar::drawable() const { return AvatarBounds::within(rows, colors); }

int AgentAvatar::grid() const {
    // Counted in graphemes, not UTF-16 units, so an emoji in a row takes one cell, as it does in
    // drawCells().
    qsizetype longest = 0;
    for (const QString& row : rows) longest = std::max(longest, graphemes(row).size());
    return int(std::max(rows.size(), longest));
}

void AgentAvatar::drawCells(QPainter& painter, qreal side) const {
    if (rows.isEmpty() || !drawable()) return;
    // One cell size serves both directions, and shorter rows leave space at the right. With side
    // 16 and a grid of 8 a cell is 2 points; the inset of 0.12 leaves a square of 1.76 with
    // corners of 0.44.
    const qreal cell = side / std::max(grid(), 1);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList characters = graphemes(rows.at(r));
        for (int c = 0; c < characters.size(); ++c) {
            const QString& ch = characters.at(c);
            if (ch == QLatin1String(".") || ch == QLatin1String(" ")) continue;
            painter.setBrush(colorFromHexString(colors.value(ch, QStringLiteral("#FFFFFF"))));
            const QRectF square(c * cell, r * cell, cell, cell);
            const qreal inset = 0.06 * cell;
            painter.drawRoundedRect(square.adjusted(inset, inset, -inset, -inset), 0.22 * cell, 0.22 * cell);
        }
    }
    painter.restore();
}

QColor AgentAvatar::accentColor() const {
    if (colors.isEmpty()) return NamedColor::cyan();
    auto best = colors.constBegin();
    double bestVibrance = vibrance(best.value());
    // The comparison is strict, so on a tie the first in key order wins. Malformed colours score
    // -1 and lose to any valid one, even black at 0.
    for (auto it = std::next(colors.constBegin()); it != colors.constEnd(); ++it) {
        const double v = vibrance(it.value());
        if (v > bestVibrance) {
            best = it;
            bestVibrance = v;
        }
    }
    return colorFromHexString(best.value());
}

QImage AgentAvatar::menuBarImage(qreal size, const std::optional<QColor>& dot, qreal scale) const {
    QImage image = blankImage(size, size, scale);
    QPainter painter(&image);
    drawCells(painter, size);
    if (dot) {
        // Painted after the cells, so the dot covers whatever they put in that corner.
        const qreal diameter = 0.34 * size;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(*dot);
        painter.drawEllipse(QRectF(size - diameter, 0, diameter, diameter));
    }
    painter.end();
    markTemplateImage(image, false);
    return image;
}

// An image that was never marked has no such text and counts as not a template.
bool isTemplateImage(const QImage& image) { return image.text(kTemplateKey) == QLatin1String("true"); }

void markTemplateImage(QImage& image, bool isTemplate) {
    image.setText(kTemplateKey, isTemplate ? QStringLiteral("true") : QStringLiteral("false"));
}

QImage fallbackMenuBarImage(qreal size, qreal scale) {
    const qreal w = 0.66 * size, gap = 0.16 * size;
    // Size 18 gives w 11.88 and gap 2.88, so 26.64 points across, rounded up to 27.
    QImage image = blankImage(std::ceil(2 * w + gap), std::ceil(size), scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rings;
    rings.setFillRule(Qt::OddEvenFill);
    for (const qreal x : {0.0, w + gap}) {
        const QRectF outer = QRectF(x, 0, w, size).adjusted(0.75, 0.75, -0.75, -0.75);
        // A radius beyond half the shorter side is held to it, which makes the capsule.
        const qreal radius = std::min(0.5 * w, 0.5 * std::min(outer.width(), outer.height()));
        rings.addRoundedRect(outer, radius, radius);
        // The hole overlaps its capsule in the same path, and the odd-even rule leaves it
        // unfilled. The wall is 15% of the size, but at least 1.5 points, which takes over below
        // size 10.
        const qreal holeInset = std::max(0.15 * size, 1.5);
        rings.addEllipse(outer.adjusted(holeInset, holeInset, -holeInset, -holeInset));
    }
    painter.fillPath(rings, Qt::black);
    painter.end();
    markTemplateImage(image, true);
    return image;
}
