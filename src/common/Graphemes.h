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

// The text cut after its first `max` user-perceived characters, never inside one; only the start of
// a long text is looked at, so a flood costs what a short text does.
inline QString leadingGraphemes(const QString& text, qsizetype max) {
    if (text.size() <= max) return text;
    // No grapheme of real text is anywhere near 32 code units.
    const QString head = text.left(max * 32);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head);
    for (qsizetype count = 0; finder.toNextBoundary() != -1;)
        if (++count == max) return text.left(finder.position());
    return head;
}
