/*
 * Turns an engine time stamp into a UTC QDateTime: a regular expression fixes the shape, QDate and
 * QTime check the ranges, and the written offset is then applied.
 */
#include "app/InternetDateTime.h"

#include <QRegularExpression>

namespace InternetDateTime {

std::optional<QDateTime> parse(const QString& text) {
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(?:([Zz])|([+-])(\d{2}):(\d{2}))$)"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Only the milliseconds of a longer fraction count.
    const int ms = m.captured(7).isEmpty() ? 0 : (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    // The pattern counts digits only, so 2025-02-30 or 25:00:00 gets this far and is turned away
    // here.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    int offsetSeconds = 0;
    if (m.captured(8).isEmpty()) {
        const int hours = m.captured(10).toInt(), minutes = m.captured(11).toInt();
        if (hours > 23 || minutes > 59) return std::nullopt;
        // "+02:30" gives 2 * 3600 + 30 * 60 = 9000 seconds and "-02:30" gives -9000; Z skips this
        // block and keeps 0.
        offsetSeconds = (hours * 3600 + minutes * 60) * (m.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    const QDateTime at(date, time, Qt::OffsetFromUTC, offsetSeconds);
    if (!at.isValid()) return std::nullopt;
    return at.toUTC();
}

} // namespace InternetDateTime
