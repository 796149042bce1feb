#pragma once
#include "common/Graphemes.h"

#include <QMap>
#include <QString>
#include <QStringList>

// The size beyond which a pixel avatar is not one: no real avatar comes near these, and a bigger
// one would cost every repaint. Shared by the roster's records and the event frames' avatars.
namespace AvatarBounds {

inline constexpr int kMaxGrid = 64;            // cells per side
inline constexpr int kMaxColors = 256;         // entries of the colour map
inline constexpr int kMaxColorTextLength = 32; // characters of one key or value

template <typename ColorMap>
bool within(const QStringList& rows, const ColorMap& colors) {
    if (rows.size() > kMaxGrid || colors.size() > kMaxColors) return false;
    for (auto it = colors.cbegin(); it != colors.cend(); ++it)
        if (it.key().size() > kMaxColorTextLength || it.value().size() > kMaxColorTextLength) return false;
    // A cell is one user-perceived character; a row longer in code units than 64 of those can be
    // is turned away before it is split.
    constexpr qsizetype kMaxRowCodeUnits = qsizetype(kMaxGrid) * 16;
    for (const QString& row : rows) {
        if (row.size() > kMaxRowCodeUnits) return false;
        if (row.size() > kMaxGrid && graphemes(row).size() > kMaxGrid) return false;
    }
    return true;
}

} // namespace AvatarBounds
