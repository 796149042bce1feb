#pragma once
#include <QDateTime>
#include <QString>
#include <optional>

// Internet date-time ("2026-12-21T10:11:12Z", "2026-12-21T10:11:12.345+01:00"): a full date, "T",
// a full time, optional fractional seconds and a required zone designator ("Z" or ±hh:mm).
// Anything else, a bare clock time or a date without a zone included, reads as nothing.
std::optional<QDateTime> parseInternetDateTime(const QString& text);
