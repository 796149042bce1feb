/*
 * Splits a message into words, looks up the risk text for a capability key, and removes an entry
 * from a list of parked items. The three functions do not depend on each other and change none of
 * their inputs. The only lasting data is the risk table, which is built on the first lookup and
 * only read after that.
 */
#include "notch/NotchRecords.h"

#include <QHash>
#include "common/Graphemes.h"

namespace {
// Compares the whole character, so a lone carriage return or a no-break space does not split
// words.
bool isWordSeparator(QStringView character) {
    return character == u" " || character == u"\n" || character == u"\t";
}
} // namespace

QStringList NotchPresenceItem::words() const {
    // Walk whole user-perceived characters, so "\r\n" (one character) never reads as a line feed and
    // a space carrying a combining mark stays inside its word.
    QStringList out;
    QString current;
    for (const QString& character : graphemes(text)) {
        if (!isWordSeparator(character)) {
            current += character;
        } else if (!current.isEmpty()) {
            // Only a non-empty word is added, so runs of separators leave no empty entries: "a",
            // two spaces, "b" gives two words.
            out.append(current);
            current.clear();
        }
    }
    // The last word has no separator after it to close it.
    if (!current.isEmpty()) out.append(current);
    return out;
}

std::optional<QString> notchCapabilityRisk(const QString& key) {
    static const QHash<QString, QString> risks{
        {QStringLiteral("shell"), QStringLiteral("run any command on this computer — and load its own custom tools")},
        {QStringLiteral("computer"), QStringLiteral("control this computer (mouse, keyboard, screen)")},
        {QStringLiteral("coding"), QStringLiteral("run a coding CLI over your project folders")},
        {QStringLiteral("internet"), QStringLiteral("reach the internet")},
        {QStringLiteral("comms"), QStringLiteral("send messages out (still quarantined)")},
        {QStringLiteral("schedule"), QStringLiteral("run itself on a schedule, unattended")},
        {QStringLiteral("media"), QStringLiteral("generate media with your provider keys")},
        {QStringLiteral("search"), QStringLiteral("search the web with your provider keys")},
        {QStringLiteral("files"), QStringLiteral("read and write files in its workspace")},
    };
    // The match is exact and case-sensitive: "shell" is found, "Shell" is not.
    const auto it = risks.constFind(key);
    if (it == risks.constEnd()) return std::nullopt;
    return *it;
}

QList<StickyItem> withoutSticky(const QList<StickyItem>& items, const QString& id) {
    QList<StickyItem> kept;
    for (const StickyItem& item : items) {
        // Drops every item with this id and keeps the order of the rest; an unknown id gives back
        // an equal list.
        if (item.id != id) kept.append(item);
    }
    return kept;
}
