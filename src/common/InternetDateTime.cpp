#include "common/InternetDateTime.h"

#include <QRegularExpression>
#include <QTimeZone>

std::optional<QDateTime> parseInternetDateTime(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(?:([Zz])|([+-])(\d{2}):(\d{2}))$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    auto number = [&](int group) { return match.captured(group).toInt(); };

    const QDate date(number(1), number(2), number(3));
    // A leap second (:60) is not kept apart from the next second by anything here: refused.
    const QTime time(number(4), number(5), number(6));
    if (!date.isValid() || !time.isValid()) return std::nullopt;

    int offsetSeconds = 0;
    if (match.captured(8).isEmpty()) {
        const int hours = number(10), minutes = number(11);
        if (hours > 23 || minutes > 59) return std::nullopt;
        offsetSeconds = (hours * 60 + minutes) * 60 * (match.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    QDateTime moment(date, time, QTimeZone(offsetSeconds));
    // Fractions finer than a millisecond are cut off, never rounded into the next second.
    const QString fraction = match.captured(7);
    if (!fraction.isEmpty()) moment = moment.addMSecs((fraction + QStringLiteral("00")).left(3).toInt());
    if (!moment.isValid()) return std::nullopt;
    return moment.toUTC();
}
