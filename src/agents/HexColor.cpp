/*
 * Turns colour text into a QColor and supplies the fixed named colours. colorFromHexString() trims
 * blanks, drops one "#", checks the length and reads the digits; bad text still yields an opaque
 * colour, so callers have no failure to handle.
 */
#include "agents/HexColor.h"
#include "common/Graphemes.h"

namespace {

// Spaces of every kind and tabs; line breaks are not blanks.
bool isBlank(QChar c) { return c == '\t' || c.category() == QChar::Separator_Space; }

// Line breaks stay in the text and so count towards the length that colorFromHexString() checks.
QString trimBlanks(const QString& text) {
    qsizetype start = 0, end = text.size();
    while (start < end && isBlank(text.at(start))) ++start;
    while (end > start && isBlank(text.at(end - 1))) --end;
    return text.mid(start, end - start);
}

// The leading hex digits as a number; 0 when there are none.
quint64 leadingHex(const QString& text) {
    quint64 value = 0;
    for (QChar c : text) {
        const int digit = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
                          : (c >= 'a' && c <= 'f')          ? c.unicode() - 'a' + 10
                          : (c >= 'A' && c <= 'F')          ? c.unicode() - 'A' + 10
                                                            : -1;
        // Reading stops at the first character that is no ASCII hex digit, and what was read keeps
        // its low position: "12ZZZZ" gives 0x12, which becomes red 0, green 0, blue 18.
        if (digit < 0) break;
        value = (value << 4) | quint64(digit);
    }
    return value;
}

} // namespace

QColor colorFromHexString(const QString& text) {
    QString hex = trimBlanks(text);
    if (hex.startsWith('#')) hex.remove(0, 1);
    // The length is counted in graphemes, so six visible characters pass even when they take more
    // than six UTF-16 units.
    if (graphemes(hex).size() != 6) return QColor(255, 255, 255);
    const quint64 value = leadingHex(hex);
    return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

namespace NamedColor {
QColor green() { return QColor(48, 209, 88); }
QColor cyan() { return QColor(100, 210, 255); }
QColor yellow() { return QColor(255, 214, 10); }
QColor pink() { return QColor(255, 55, 95); }
QColor red() { return QColor(255, 69, 58); }
QColor secondary() { return QColor(235, 235, 245, 153); }
} // namespace NamedColor
