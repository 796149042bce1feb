#pragma once
#include <QString>
#include <QStringList>

// The status screens' fixed texts carry inline bold ("**words**"); they are shown as Qt's styled
// text. Values set into them (a path, a file name) never become markup.
namespace CoverText {
// `pattern` HTML-escaped with each "**…**" pair in bold, then %1…%9 replaced by the escaped
// `values` in one pass (a value holding "%2" or "**" stays as written).
QString formatted(const QString& pattern, const QStringList& values = {});
} // namespace CoverText
