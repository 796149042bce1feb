/*
 * Works through the text by code point, so a character stored as a surrogate pair is copied whole.
 * Controls, bidirectional controls and the backslash are swapped for their escapes, and everything
 * else is copied.
 */
#include "common/VisibleText.h"

#include <QList>
#include <QStringView>

namespace {

bool isBidiControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// C0 and C1 controls, DEL, and the line and paragraph separators, which break a line as a newline does.
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

QString escapeOf(char32_t c) {
    switch (c) {
    case '\\': return QStringLiteral("\\\\");
    case '\n': return QStringLiteral("\\n");
    case '\r': return QStringLiteral("\\r");
    case '\t': return QStringLiteral("\\t");
    default: return QStringLiteral("\\u") + QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    }
}

} // namespace

QString visibleText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const uint code : QStringView(text).toUcs4()) {
        const char32_t c = code;
        if (c == '\\' || isControl(c) || isBidiControl(c)) out += escapeOf(c);
        else out += QString::fromUcs4(&c, 1);
    }
    return out;
}
