/*
 * Turns a fixed text with bold marks and numbered places into styled text, inserting the values
 * last so that their contents are never read as markup.
 */
#include "window/CoverText.h"

namespace {
QString boldPairs(const QString& escaped) {
    QString out;
    out.reserve(escaped.size() + 16);
    qsizetype at = 0;
    while (at < escaped.size()) {
        const qsizetype open = escaped.indexOf(QLatin1String("**"), at);
        const qsizetype close = open < 0 ? -1 : escaped.indexOf(QLatin1String("**"), open + 2);
        // An opening mark with no partner is kept as written, along with the rest of the text.
        if (close < 0) {
            out += escaped.mid(at);
            break;
        }
        out += escaped.mid(at, open - at);
        out += QLatin1String("<b>") + escaped.mid(open + 2, close - open - 2) + QLatin1String("</b>");
        at = close + 2;
    }
    return out;
}
} // namespace

QString CoverText::formatted(const QString& pattern, const QStringList& values) {
    const QString markup = boldPairs(pattern.toHtmlEscaped());
    QString out;
    out.reserve(markup.size());
    for (qsizetype i = 0; i < markup.size(); ++i) {
        const QChar c = markup[i];
        // Only one digit is read, so "%10" is value 1 followed by "0". A number with no matching
        // value stays in the text.
        if (c == QLatin1Char('%') && i + 1 < markup.size() && markup[i + 1] >= QLatin1Char('1') &&
            markup[i + 1] <= QLatin1Char('9')) {
            const int index = markup[i + 1].digitValue() - 1;
            if (index < values.size()) {
                out += values[index].toHtmlEscaped();
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}
