#pragma once
#include <QString>
#include <QUrl>

// A value for a deep-link query: the URL-query characters less "&=?#" stay (letters, digits,
// -._~ and these), everything else is percent-encoded as UTF-8, so a value can never end itself.
inline QString deepLinkQueryValue(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("!$'()*+,;:@/")));
}
