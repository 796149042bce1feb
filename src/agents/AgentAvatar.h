#pragma once
#include <QColor>
#include <QImage>
#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

class QPainter;

// An agent's pixel avatar: rows of characters, each user-perceived character one cell, and the
// colour of each character as "#RRGGBB". "." and " " are transparent; a character without a colour
// is white. A gadget, so QML reads `rows` and `colors` by name.
struct AgentAvatar {
    Q_GADGET
    Q_PROPERTY(QStringList rows MEMBER rows)
    Q_PROPERTY(QVariantMap colors READ colorsForQml)
    Q_PROPERTY(QColor accentColor READ accentColor)

public:
    QStringList rows;
    QMap<QString, QString> colors;

    // Within AvatarBounds; a bigger one is not an avatar (the fallback is drawn).
    bool drawable() const;

    // "rows" (strings) and "colors" (string to string) are both required.
    static std::optional<AgentAvatar> fromJson(const QJsonValue& value);

    // Cells per side of the square the picture sits in: the row count or the longest row, whichever is larger.
    int grid() const;
    // Draws the cells into the square of side `side` at the painter's origin.
    void drawCells(QPainter& painter, qreal side) const;
    // The most vibrant colour (saturation times brightness); cyan without colours.
    QColor accentColor() const;

    // A `size` × `size` point picture with an optional dot in the top-right corner. `scale` is the
    // device pixel ratio: the image has ceil(size × scale) pixels per side.
    QImage menuBarImage(qreal size, const std::optional<QColor>& dot = std::nullopt, qreal scale = 1) const;

    QVariantMap colorsForQml() const {
        QVariantMap map;
        for (auto it = colors.begin(); it != colors.end(); ++it) map.insert(it.key(), it.value());
        return map;
    }

    bool operator==(const AgentAvatar&) const = default;
};

// Whether the menu bar should tint the image like its other items (QIcon::setIsMask) rather than
// keep its colours. Read from the image's text key "template".
bool isTemplateImage(const QImage& image);
void markTemplateImage(QImage& image, bool isTemplate);

// The glyph shown in the menu bar without an avatar: two upright capsule rings, black, a template image.
QImage fallbackMenuBarImage(qreal size, qreal scale = 1);
