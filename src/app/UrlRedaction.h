#pragma once
#include <QString>
#include <QUrl>

// Addresses that reach a log line, a status line or the diagnostics report carry no query: the
// remote token travels there.
namespace UrlRedaction {
QString schemeHostPortPath(const QUrl& url); // "http://host:port/path"
QString withoutQuery(const QString& text);   // every URL-like run in free text loses its query
} // namespace UrlRedaction
