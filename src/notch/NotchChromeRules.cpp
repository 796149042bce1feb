/*
 * Works out what the notch shows for an agent or its activity: colours, sizes, short texts and
 * tips. The functions keep no state, so a result depends on the arguments alone. Those that take a
 * QVariant unpack it and pass the record to the typed rule, with a fallback for a value of another
 * type. Results made of several parts are maps read by key, so the key names are part of the
 * contract.
 */
#include "notch/NotchChromeRules.h"
#include "agents/HexColor.h"

#include <algorithm>

namespace {
QString plural(qsizetype count, const QString& noun) {
    return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

// Tested first because qvariant_cast gives a default-constructed MenuAgent when it cannot convert,
// and that would pass for a real agent with blank fields.
std::optional<MenuAgent> agentFrom(const QVariant& value) {
    if (!value.canConvert<MenuAgent>()) return std::nullopt;
    return qvariant_cast<MenuAgent>(value);
}
} // namespace

// The list is never empty: a missing agent, a missing avatar or an avatar without colours gives
// the single colour cyan.
QList<QColor> NotchChromeRules::palette(const std::optional<MenuAgent>& agent) {
    if (!agent || !agent->avatar || agent->avatar->colors.isEmpty()) return {NamedColor::cyan()};
    QList<QColor> colours;
    for (const QString& value : agent->avatar->colors) colours.append(colorFromHexString(value));
    return colours;
}

QVariantList NotchChromeRules::paletteFor(const QVariant& agent) {
    QVariantList out;
    for (const QColor& colour : palette(agentFrom(agent))) out.append(colour);
    return out;
}

// Eight less than the notch height, held between 12 and 18: a height of 32 gives 18, 22 gives 14
// and 10 gives 12.
qreal NotchChromeRules::faceSize(qreal notchH) { return std::min(std::max(notchH - 8, qreal(12)), qreal(18)); }

// A finished task list still counts, because the total is tested and not what remains: 3 of 3 done
// is activity.
bool NotchChromeRules::hasActivity(const WingActivity& activity) {
    return !activity.tools.isEmpty() || !activity.subs.isEmpty() || activity.todosTotal != 0;
}

bool NotchChromeRules::hasActivityFor(const QVariant& activity) {
    return activity.canConvert<WingActivity>() && hasActivity(qvariant_cast<WingActivity>(activity));
}

// The order of the tests is the order of priority, and an empty string means the wing shows
// nothing. wingFlash matters only during a recording, and without activity to show the recording
// stays.
QString NotchChromeRules::rightWingItem(bool engineFlash, bool recording, bool wingFlash, bool activity,
                                        bool topAgent) {
    if (engineFlash) return QStringLiteral("engine");
    // A wing flash lets the activity through over a recording.
    if (recording && !(wingFlash && activity)) return QStringLiteral("recording");
    if (activity) return QStringLiteral("activity");
    if (topAgent) return QStringLiteral("record");
    return {};
}

// One kind is shown at a time: subagents before tasks, tasks before tool calls. Two subagents
// beside tasks at 1 of 3 give "2" with the tip "2 subagents running". Only the tasks map has a
// "complete" key, while "kind" is in every result and is empty when there is nothing to show.
QVariantMap NotchChromeRules::indicator(const WingActivity& activity) {
    if (!activity.subs.isEmpty()) {
        const qsizetype n = activity.subs.size();
        return {{"kind", "subs"}, {"text", QString::number(n)}, {"tip", plural(n, "subagent") + " running"}};
    }
    if (activity.todosTotal >= 1) {
        const QString done = QString::number(activity.todosDone), total = QString::number(activity.todosTotal);
        return {{"kind", "todos"},
                {"text", done + '/' + total},
                {"tip", "tasks: " + done + " of " + total + " done"},
                {"complete", activity.todosDone >= activity.todosTotal}};
    }
    if (!activity.tools.isEmpty()) {
        const qsizetype n = activity.tools.size();
        // A single tool call has no number beside it, only the tip "1 tool call running"; three
        // give "3".
        return {{"kind", "tools"},
                {"text", n >= 2 ? QString::number(n) : QString()},
                {"tip", plural(n, "tool call") + " running"}};
    }
    return {{"kind", QString()}};
}

QVariantMap NotchChromeRules::indicatorFor(const QVariant& activity) {
    return indicator(activity.canConvert<WingActivity>() ? qvariant_cast<WingActivity>(activity) : WingActivity{});
}

// The kind must match exactly, and any other value, an empty one included, gets the API badge, the
// only one with "api" true. The symbol is a character to draw for claude-cli, a word for the other
// two terminal kinds and empty for the API.
QVariantMap NotchChromeRules::engineBadge(const QString& kind) {
    const auto badge = [](const QString& label, const QString& symbol, const QColor& colour, const QString& tip) {
        return QVariantMap{{"label", label}, {"symbol", symbol}, {"color", colour}, {"tip", tip}, {"api", false}};
    };
    if (kind == QLatin1String("claude-cli"))
        return badge("Claude Code", "✳", QColor::fromRgbF(0.85, 0.47, 0.34), "brain: Claude Code (terminal)");
    if (kind == QLatin1String("codex-cli"))
        return badge("Codex", "hexagon", QColor::fromRgbF(0.06, 0.64, 0.5), "brain: Codex (terminal, OpenAI)");
    if (kind == QLatin1String("gemini-cli"))
        return badge("Gemini", "sparkle", QColor::fromRgbF(0.26, 0.52, 0.96), "brain: Gemini CLI (terminal, Google)");
    return {{"label", "API"}, {"symbol", QString()}, {"color", QColor::fromRgbF(1, 1, 1, 0.75)},
            {"tip", "brain: direct model API"}, {"api", true}};
}

QString NotchChromeRules::offlineTip(const QVariant& agent) {
    const auto found = agentFrom(agent);
    const QString name = found ? found->displayName : QStringLiteral("agent");
    // The agent and its host fall back separately: a known agent without a host keeps its name and
    // shows "peer" as the computer.
    const QString host = found && found->host ? *found->host : QStringLiteral("peer");
    return name + QStringLiteral(" is offline — its computer (") + host + QStringLiteral(") is unreachable");
}

QString NotchChromeRules::stickyTip(int count) {
    return QString::number(count) + QStringLiteral(" message(s) waiting — the stack shows under the input");
}

QString NotchChromeRules::healthTip(const QVariant& title) {
    // The exact type is tested because many other types convert to a string, and a number would
    // then appear as the tip. An empty string is returned as it is, without the general sentence.
    if (title.typeId() == QMetaType::QString) return title.toString();
    return QStringLiteral("an agent needs attention — open ondrel to fix it");
}
