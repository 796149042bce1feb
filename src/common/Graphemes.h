#pragma once
#include <QString>
#include <QStringList>
#include <QTextBoundaryFinder>

// The user-perceived characters of a text, in order: "e" with a combining accent, or a flag, is one.
inline QStringList graphemes(const QString& text) {
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start) out.append(text.mid(start, end - start));
        start = end;
    }
    return out;
}
