/*
 * Checks the rules that turn agent and activity data into what the notch shows: colours, a face
 * size, the right wing's item, an indicator, an engine badge and tooltips. The rules are called as
 * static functions, so a case builds its input, calls one and compares the result, with no window,
 * engine or saved settings. Where several inputs compete or one is missing, a table of rows fixes
 * which input wins and what the fallback is. Rules that take a QVariant are also given an invalid
 * one, which stands for no agent or no value.
 */
#include "agents/HexColor.h"
#include "notch/NotchChromeRules.h"

#include <gtest/gtest.h>

namespace {
// The generated ids differ (t0, t1, s0, s1), so the sets end up with exactly the requested sizes;
// equal ids would collapse into one entry.
WingActivity activity(int tools, int subs, int done = 0, int total = 0) {
    WingActivity made;
    for (int i = 0; i < tools; ++i) made.tools.insert(QString("t%1").arg(i));
    for (int i = 0; i < subs; ++i) made.subs.insert(QString("s%1").arg(i));
    made.todosDone = done;
    made.todosTotal = total;
    return made;
}

// The avatar is set even when the map is empty, which keeps "no colours" a different input from
// the "no avatar" case.
MenuAgent withColours(const QMap<QString, QString>& colours) {
    MenuAgent agent;
    agent.id = "a";
    agent.displayName = "Ada";
    AgentAvatar avatar;
    avatar.rows = {"ab"};
    avatar.colors = colours;
    agent.avatar = avatar;
    return agent;
}
} // namespace

TEST(NotchChromeRules, ThePaletteHasOneColourPerAvatarColourElseCyan) {
    const QList<QColor> cyan{NamedColor::cyan()};
    EXPECT_EQ(NotchChromeRules::palette(std::nullopt), cyan) << "no agent";
    MenuAgent plain;
    plain.id = "p";
    EXPECT_EQ(NotchChromeRules::palette(plain), cyan) << "no avatar";
    EXPECT_EQ(NotchChromeRules::palette(withColours({})), cyan) << "no colours";
    // The lists are compared in order. QMap iterates by key, so the red under a comes before the
    // white that replaces the unreadable value under b; a bad value keeps its slot instead of
    // being dropped.
    const QList<QColor> mixed = NotchChromeRules::palette(withColours({{"a", "#FF0000"}, {"b", "nope"}}));
    EXPECT_EQ(mixed, QList<QColor>({QColor(255, 0, 0), QColor(Qt::white)})) << "an invalid value is white";
    // Both spellings parse to the same green, yet the size stays 2: the palette is per key, not
    // per distinct colour.
    EXPECT_EQ(NotchChromeRules::palette(withColours({{"a", "#00ff00"}, {"b", "#00FF00"}})).size(), 2)
        << "repeated values repeat";
    // The view hands the agent over as the gadget it reads.
    EXPECT_EQ(NotchChromeRules::paletteFor(QVariant::fromValue(withColours({{"a", "#0000ff"}}))),
              QVariantList{QColor(0, 0, 255)});
    // An invalid QVariant gives the same single cyan as std::nullopt, so the view is never handed
    // an empty list here.
    EXPECT_EQ(NotchChromeRules::paletteFor(QVariant()), QVariantList{NamedColor::cyan()});
}

TEST(NotchChromeRules, TheFaceFitsTheBand) {
    // The face is not a fixed share of the band: 32 gives 18, while 24 gives 16. A band of 10
    // still gets 12, larger than the band itself.
    EXPECT_EQ(NotchChromeRules::faceSize(32), 18);
    EXPECT_EQ(NotchChromeRules::faceSize(24), 16);
    EXPECT_EQ(NotchChromeRules::faceSize(10), 12);
}

TEST(NotchChromeRules, TheRightWingShowsTheFirstItemThatApplies) {
    struct Row {
        const char* name;
        bool engine, recording, wingFlash, activity, top;
        const char* item;
    };
    // The flags are tried in the order engine, recording, activity, top. The wing flash is the
    // exception: it makes recording give way, but only when there is activity to show instead.
    // With just an agent on top the item is "record", and with no flag set it is an empty string.
    const std::vector<Row> rows = {
        {"an engine flash covers everything", true, true, true, true, true, "engine"},
        {"recording", false, true, false, true, true, "recording"},
        {"recording during a wing flash with activity", false, true, true, true, true, "activity"},
        {"recording during a wing flash without activity", false, true, true, false, true, "recording"},
        {"activity", false, false, false, true, true, "activity"},
        {"an agent and nothing going on", false, false, false, false, true, "record"},
        {"no agent", false, false, false, false, false, ""},
        {"no agent, an engine flash", true, false, false, false, false, "engine"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(NotchChromeRules::rightWingItem(row.engine, row.recording, row.wingFlash, row.activity, row.top),
                  QString(row.item))
            << row.name;
    }
}

TEST(NotchChromeRules, TheActivityIndicatorCountsSubagentsThenTasksThenTools) {
    struct Row {
        const char* name;
        WingActivity activity;
        const char* kind;
        const char* text;
        const char* tip;
        bool complete;
    };
    // Sub-agents win over tasks and tasks over tools, whatever the counts: three tools beside one
    // sub-agent still show "1". Tasks are complete when done equals total, as in 4 of 4. A single
    // tool gives an empty text although its tip still counts it.
    const std::vector<Row> rows = {
        {"one sub-agent and three tools", activity(3, 1), "subs", "1", "1 subagent running", false},
        {"two sub-agents", activity(0, 2), "subs", "2", "2 subagents running", false},
        {"all tasks done", activity(2, 0, 4, 4), "todos", "4/4", "tasks: 4 of 4 done", true},
        {"tasks under way", activity(0, 0, 1, 3), "todos", "1/3", "tasks: 1 of 3 done", false},
        {"one tool: no number", activity(1, 0), "tools", "", "1 tool call running", false},
        {"three tools", activity(3, 0), "tools", "3", "3 tool calls running", false},
        {"nothing", activity(0, 0), "", "", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A missing key reads as an empty string or false through QVariantMap::value, so the
        // "nothing" row accepts an empty map as well as blank entries.
        const QVariantMap shown = NotchChromeRules::indicator(row.activity);
        EXPECT_EQ(shown.value("kind").toString(), QString(row.kind));
        EXPECT_EQ(shown.value("text").toString(), QString(row.text));
        EXPECT_EQ(shown.value("tip").toString(), QString(row.tip));
        EXPECT_EQ(shown.value("complete").toBool(), row.complete);
    }
    EXPECT_FALSE(NotchChromeRules::hasActivity(activity(0, 0))) << "empty sets and no tasks are no activity";
    // A task list counts as activity through its total alone, even with 0 of 2 done.
    EXPECT_TRUE(NotchChromeRules::hasActivity(activity(0, 0, 0, 2)));
    EXPECT_FALSE(NotchChromeRules::hasActivityFor(QVariant())) << "no entry for the agent";
}

TEST(NotchChromeRules, EngineBadgesByExactKind) {
    struct Row {
        const char* kind;
        const char* label;
        const char* tip;
        bool api;
    };
    // Matching is case-sensitive: "Claude-CLI" falls through to the direct API badge, just as an
    // empty kind does.
    const std::vector<Row> rows = {
        {"claude-cli", "Claude Code", "brain: Claude Code (terminal)", false},
        {"codex-cli", "Codex", "brain: Codex (terminal, OpenAI)", false},
        {"gemini-cli", "Gemini", "brain: Gemini CLI (terminal, Google)", false},
        {"Claude-CLI", "API", "brain: direct model API", true},
        {"", "API", "brain: direct model API", true},
    };
    for (const Row& row : rows) {
        const QVariantMap badge = NotchChromeRules::engineBadge(row.kind);
        EXPECT_EQ(badge.value("label").toString(), QString(row.label)) << row.kind;
        EXPECT_EQ(badge.value("tip").toString(), QString(row.tip)) << row.kind;
        EXPECT_EQ(badge.value("api").toBool(), row.api) << row.kind;
    }
    // QColor keeps more than 8 bits per channel, so the expected colour is built from the same
    // fractions; one rounded to 0–255 would compare unequal.
    EXPECT_EQ(NotchChromeRules::engineBadge("codex-cli").value("color").value<QColor>(),
              QColor::fromRgbF(0.06, 0.64, 0.5));
}

TEST(NotchChromeRules, TooltipTexts) {
    MenuAgent away = withColours({});
    away.host = "studio";
    EXPECT_EQ(NotchChromeRules::offlineTip(QVariant::fromValue(away)),
              "Ada is offline — its computer (studio) is unreachable");
    away.host.reset();
    EXPECT_EQ(NotchChromeRules::offlineTip(QVariant::fromValue(away)),
              "Ada is offline — its computer (peer) is unreachable");
    // With no agent both parts fall back: "agent" for the name and "peer" for the host.
    EXPECT_EQ(NotchChromeRules::offlineTip(QVariant()), "agent is offline — its computer (peer) is unreachable");
    EXPECT_EQ(NotchChromeRules::stickyTip(3), "3 message(s) waiting — the stack shows under the input");
    EXPECT_EQ(NotchChromeRules::healthTip(QString("git is missing")), "git is missing");
    EXPECT_EQ(NotchChromeRules::healthTip(QVariant()), "an agent needs attention — open ondrel to fix it");
}
