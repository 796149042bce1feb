/*
 * Strips secrets from addresses in two ways: parsed URLs through QUrl, free text through a
 * pattern.
 */
#include "app/UrlRedaction.h"

#include <QRegularExpression>

namespace UrlRedaction {

QString schemeHostPortPath(const QUrl& url) {
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded);
}

QString withoutQuery(const QString& text) {
    static const QRegularExpression urlQuery(QStringLiteral(R"(((?:https?|wss?)://[^\s?#"'<>]*)\?[^\s"'<>]*)"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(urlQuery, QStringLiteral("\\1?…"));
    return out;
}

} // namespace UrlRedaction
