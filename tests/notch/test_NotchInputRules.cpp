/*
 * Checks the wording, widths, colours and list filtering behind the quick input by calling static
 * rule functions and comparing plain return values. No window, controller or stored state is
 * involved, so the tests do not depend on each other or on their order. Optional inputs travel as
 * QVariant, and several cases pin down what an unset variant or an empty string falls back to.
 */
#include "notch/NotchInputRules.h"
#include "notch/NotchRecords.h"

#include <QColor>
#include <gtest/gtest.h>

// The quick input's rules as tables of cases.

TEST(NotchInputRules, PlaceholderAndInertText) {
    struct Row {
        bool inert, offline, replying;
        QString name;
        QVariant resumeWhen;
        QString expected;
    };
    const std::vector<Row> rows = {
        {false, false, false, "Scout", {}, "message Scout…"},
        {false, false, false, "", {}, "message …"},
        {false, false, true, "Scout", {}, "reply…"},
        {true, true, true, "Scout", {}, "Scout is offline…"},
        {true, true, false, "", {}, "agent is offline…"},
        {true, false, false, "Scout", QString("at 14:00"), "Scout's offline model is paused — back at 14:00…"},
        {true, false, false, "Scout", {}, "Scout's offline model is paused…"},
    };
    // The inert text is built for every row but may show only when the row is inert. The fourth
    // row is both inert and replying and expects the offline text, so inert outranks replying.
    for (const Row& row : rows) {
        const QString inert = NotchInputRules::inertPlaceholder(row.name, row.offline, row.resumeWhen);
        EXPECT_EQ(NotchInputRules::placeholder(row.inert, inert, row.replying, row.name), row.expected)
            << row.expected.toStdString();
    }
}

TEST(NotchInputRules, ReplyChipLabelAndRoom) {
    // The channel wins over the agent's name. An empty channel counts as none, and with no name
    // either the label is plain "reply".
    EXPECT_EQ(NotchInputRules::replyChipLabel(QString("slack"), "Scout"), "reply on slack");
    EXPECT_EQ(NotchInputRules::replyChipLabel(QString(""), "Scout"), "Scout");
    EXPECT_EQ(NotchInputRules::replyChipLabel(QVariant(), ""), "reply");
    EXPECT_EQ(NotchInputRules::replyChipWidth(false, "Scout"), 0);
    // The widths fit 44 plus 6 a character: "Bob" gives 44 + 18 = 62. Twenty characters would give
    // 164, but 128 is expected, which is the width of 14.
    EXPECT_EQ(NotchInputRules::replyChipWidth(true, QString(20, 'x')), 128);
    EXPECT_EQ(NotchInputRules::replyChipWidth(true, "Bob"), 62);
    EXPECT_EQ(NotchInputRules::replyChipWidth(true, ""), 74) << "\"reply\" when no agent matches";
    EXPECT_EQ(NotchInputRules::replyChipWidth(true, "🇫🇷é\u0301"), 56) << "counted in user-perceived characters";
}

TEST(NotchInputRules, SendSymbolAndFolderColour) {
    EXPECT_EQ(NotchInputRules::sendSymbol(true, true), "wifi.slash");
    EXPECT_EQ(NotchInputRules::sendSymbol(false, true), "hourglass");
    EXPECT_EQ(NotchInputRules::sendSymbol(false, false), "arrow.up");
    // An unset folder gets half-transparent white and a plain local folder solid white, so the two
    // stay distinguishable.
    EXPECT_EQ(NotchInputRules::folderColor(QVariant()), QColor::fromRgbF(1, 1, 1, 0.5));
    EXPECT_EQ(NotchInputRules::folderColor(QString("remote:h1:")), QColor::fromRgbF(0.22f, 0.82f, 1.0f, 1));
    EXPECT_EQ(NotchInputRules::folderColor(QString("src")), QColor(Qt::white));
    EXPECT_EQ(NotchInputRules::folderTooltip(""),
              "Work folder for this task — pick a workspace folder or a ⇅ remote server");
    EXPECT_EQ(NotchInputRules::folderTooltip("src"), "Work folder: src");
}

TEST(NotchInputRules, FolderRowsFilterByLabelAndKeepTheCurrentFolderFirst) {
    const QList<NotchFolderOption> options = {{"src", "src", false}, {"", "/ (root)", false},
                                              {"remote:h1:/srv", "⇅ Build Box", true}};
    // Returns the labels in row order, so one comparison checks both the filter and the sequence.
    auto labels = [&](const QString& query) {
        QStringList out;
        for (const QVariant& row : NotchInputRules::folderRows(query, options)) out.append(row.toMap().value("label").toString());
        return out;
    };
    EXPECT_EQ(labels(""), (QStringList{"(agent's current folder)", "src", "/ (root)", "⇅ Build Box"}));
    // Spaces and tabs around the query are dropped and case is ignored. The current-folder row
    // stays whatever the query is.
    EXPECT_EQ(labels(" \tBOX\t"), (QStringList{"(agent's current folder)", "⇅ Build Box"}));
    EXPECT_EQ(labels("h1"), QStringList{"(agent's current folder)"}) << "the id is not searched";
    EXPECT_EQ(labels("src\n"), QStringList{"(agent's current folder)"}) << "line breaks are not trimmed";
    const QVariantMap current = NotchInputRules::folderRows("", options).first().toMap();
    // The id must be an invalid variant, not an empty string, because the root option already uses
    // the empty string as its id.
    EXPECT_FALSE(current.value("id").isValid());
    EXPECT_EQ(current.value("rowId").toString(), "__current");

    // The highlight stops at both ends instead of wrapping: from row 2 of 3 a step down stays at
    // 2. An empty list gives 0.
    EXPECT_EQ(NotchInputRules::folderHighlightAfter(0, 1, 3), 1);
    EXPECT_EQ(NotchInputRules::folderHighlightAfter(2, 1, 3), 2);
    EXPECT_EQ(NotchInputRules::folderHighlightAfter(0, 1, 0), 0);
    EXPECT_EQ(NotchInputRules::folderHighlightAfter(0, -1, 3), 0);
}

TEST(NotchInputRules, PickerHintAndTileHelp) {
    EXPECT_EQ(NotchInputRules::pickerHint(0), "Ctrl+Alt+A to cycle");
    EXPECT_EQ(NotchInputRules::pickerHint(1), "Ctrl+Alt+A to cycle");
    // The digit range follows the number of agents but ends at 9, so twelve agents still read 1–9.
    EXPECT_EQ(NotchInputRules::pickerHint(3), "Ctrl+Alt+1–3 pick · Ctrl+Alt+A cycle");
    EXPECT_EQ(NotchInputRules::pickerHint(12), "Ctrl+Alt+1–9 pick · Ctrl+Alt+A cycle");
    EXPECT_EQ(NotchInputRules::remoteHelp("Scout", 2, false, QString("studio")), "Scout — Ctrl+Alt+2 · on studio");
    EXPECT_EQ(NotchInputRules::remoteHelp("Scout", 2, true, QString("studio")), "Scout — Ctrl+Alt+2 · offline (studio unreachable)");
    // Position 0 means no shortcut and leaves that part out. Without a host name the offline text
    // says "peer".
    EXPECT_EQ(NotchInputRules::remoteHelp("Scout", 0, true, QVariant()), "Scout · offline (peer unreachable)");
    EXPECT_EQ(NotchInputRules::remoteHelp("Scout", 0, false, QVariant()), "Scout");
}
