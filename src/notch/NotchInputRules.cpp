/*
 * Turns plain values into the texts, symbols, colours and rows of the quick input, keeping nothing
 * between calls. Optional values arrive as QVariant, so most functions first settle whether one is
 * present and then take the first case that applies. The host being offline outranks a paused
 * model in both the placeholder and the send symbol, so the two agree when given the same flags.
 * Folder rows from the view are converted to typed options before the shared filter runs.
 */
#include "notch/NotchInputRules.h"
#include "common/KeyNames.h"
#include "common/AgentStatus.h"
#include "common/Graphemes.h"
#include "notch/NotchRecords.h"

#include <QImage>
#include <algorithm>

namespace {
// An invalid or null variant becomes an empty string, so callers treat an absent value and an
// empty one alike with a single isEmpty test.
QString presentString(const QVariant& value) {
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}
} // namespace

// With name "Ada" and resumeWhen "14:00" a paused model reads "Ada's offline model is paused —
// back 14:00…"; without a time the "back" part is left out.
QString NotchInputRules::inertPlaceholder(const QString& name, bool hostOffline, const QVariant& resumeWhen) {
    const QString who = name.isEmpty() ? QStringLiteral("agent") : name;
    if (hostOffline) return who + QStringLiteral(" is offline…");
    QString text = who + QStringLiteral("'s offline model is paused");
    const QString when = presentString(resumeWhen);
    if (!when.isEmpty()) text += QStringLiteral(" — back ") + when;
    return text + QStringLiteral("…");
}

QString NotchInputRules::placeholder(bool inert, const QString& inertText, bool replying, const QString& name) {
    if (inert) return inertText;
    if (replying) return QStringLiteral("reply…");
    return QStringLiteral("message ") + name + QStringLiteral("…");
}

// The channel wins over the agent's name, and bare "reply" is the last resort.
QString NotchInputRules::replyChipLabel(const QVariant& channel, const QString& agentName) {
    const QString onChannel = presentString(channel);
    if (!onChannel.isEmpty()) return QStringLiteral("reply on ") + onChannel;
    return agentName.isEmpty() ? QStringLiteral("reply") : agentName;
}

// Estimated at 6 per grapheme plus 44, counting at most 14: an empty name is measured as "reply"
// and gives 74, and no name gives more than 128.
qreal NotchInputRules::replyChipWidth(bool replying, const QString& agentName) {
    if (!replying) return 0;
    const QString name = agentName.isEmpty() ? QStringLiteral("reply") : agentName;
    return std::min<qreal>(graphemes(name).size(), 14) * 6 + 44;
}

QString NotchInputRules::sendSymbol(bool hostOffline, bool brainPaused) {
    if (hostOffline) return QStringLiteral("wifi.slash");
    if (brainPaused) return QStringLiteral("hourglass");
    return QStringLiteral("arrow.up");
}

// An absent folder is half-transparent white, while a present one is opaque: blue for the
// case-sensitive "remote:" prefix, white otherwise.
QColor NotchInputRules::folderColor(const QVariant& inputFolder) {
    if (!inputFolder.isValid() || inputFolder.isNull()) return QColor::fromRgbF(1, 1, 1, 0.5);
    if (inputFolder.toString().startsWith(QLatin1String("remote:"))) return QColor::fromRgbF(0.22f, 0.82f, 1.0f, 1);
    return QColor(Qt::white);
}

QString NotchInputRules::folderTooltip(const QString& label) {
    if (!label.isEmpty()) return QStringLiteral("Work folder: ") + label;
    return QStringLiteral("Work folder for this task — pick a workspace folder or a ⇅ remote server");
}

bool NotchInputRules::busy(const QString& status) { return agentIsBusy(status); }

namespace {
// Line breaks and other white space stay. Text of blanks only ends with start equal to end, which
// yields an empty string.
QString trimmedOfSpacesAndTabs(const QString& text) {
    qsizetype start = 0, end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    return text.mid(start, end - start);
}
} // namespace

QVariantList NotchInputRules::folderRows(const QString& query, const QList<NotchFolderOption>& options) {
    const QString needle = trimmedOfSpacesAndTabs(query).toLower();
    // The current-folder row is added before the filter, so it stays first even when no option
    // matches. Its invalid id marks it as no chosen folder.
    QVariantList rows{QVariantMap{{"rowId", "__current"}, {"id", QVariant()}, {"label", "(agent's current folder)"},
                                  {"remote", false}}};
    for (const NotchFolderOption& option : options) {
        if (!needle.isEmpty() && !option.label.toLower().contains(needle)) continue;
        rows.append(QVariantMap{{"rowId", option.id}, {"id", option.id}, {"label", option.label}, {"remote", option.remote}});
    }
    return rows;
}

// Entries that don't hold a folder option are skipped, so the view's untyped list can't add blank
// rows.
QVariantList NotchInputRules::folderRowsFor(const QString& query, const QVariantList& options) {
    QList<NotchFolderOption> typed;
    for (const QVariant& option : options) {
        if (option.canConvert<NotchFolderOption>()) typed.append(option.value<NotchFolderOption>());
    }
    return folderRows(query, typed);
}

// A positive step moves down one row, any other moves up one, whatever its size. With 3 rows, down
// from 2 stays at 2; with no rows it gives 0.
int NotchInputRules::folderHighlightAfter(int highlight, int step, int rowCount) {
    if (step > 0) return std::min(highlight + 1, std::max(rowCount - 1, 0));
    return std::max(highlight - 1, 0);
}

QString NotchInputRules::pickerHint(int agentCount) {
    const QString cycle = KeyNames::hot(QStringLiteral("A"));
    if (agentCount < 2) return cycle + QStringLiteral(" to cycle");
    // The range stops at 9 because each pick is a single digit key: 12 agents still show the hint
    // for nine.
    return KeyNames::hotDigitRange(std::min(agentCount, 9)) + QStringLiteral(" pick · ") + cycle + QStringLiteral(" cycle");
}

QString NotchInputRules::remoteHelp(const QString& name, int number, bool offline, const QVariant& host) {
    QString text = name;
    if (number > 0) text += QStringLiteral(" — ") + KeyNames::hot(QString::number(number));
    const QString on = presentString(host);
    // Being offline is told even without a host name, with "peer" in its place; an online agent
    // gets a suffix only when a host is present.
    if (offline) text += QStringLiteral(" · offline (") + (on.isEmpty() ? QStringLiteral("peer") : on) + QStringLiteral(" unreachable)");
    else if (host.isValid() && !host.isNull()) text += QStringLiteral(" · on ") + on;
    return text;
}
