#pragma once
#include <QColor>
#include <QString>

// "#RRGGBB" (the "#" optional, blanks and tabs around it ignored) as an opaque sRGB colour. Any
// other length gives white; six characters that do not start with a hex digit give black.
QColor colorFromHexString(const QString& text);

// The standard named colours the agents' views use (the dark appearance's values).
namespace NamedColor {
QColor green();
QColor cyan();
QColor yellow();
QColor pink();
QColor red();
QColor secondary(); // the secondary foreground colour
} // namespace NamedColor
