#pragma once
#include <QDateTime>
#include <QString>
#include <optional>

// Engine time stamps: the internet date-time form only ("2025-03-14T09:26:53Z",
// "2025-03-14T09:26:53.589+02:30"). A zone is required and fractional seconds are optional; a date
// alone or a time without a zone never reads, though Qt's own ISO reader would take both.
namespace InternetDateTime {
std::optional<QDateTime> parse(const QString& text);
}
