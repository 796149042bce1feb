/*
 * Tests the static text functions of NotchController, which need no running engine. They read
 * question blocks from JSON, find and strip them in a chat reply, derive a key from the questions'
 * content, choose an escalation from a reply body and write the answer text. Where question lists
 * are compared, both sides first go through describe, so a failing row prints two readable lines
 * instead of raw objects.
 */
#include "notch/NotchController.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {
using Q = NotchAsk::Q;
using Questions = std::optional<QList<Q>>;

// No value gives "none" and an empty list gives an empty text, so the two can't pass for each
// other. Angle brackets keep an option that is only a space visible: options x and a space on
// question q give [q: <x> < >].
std::string describe(const Questions& questions) {
    if (!questions) return "none";
    std::string out;
    for (const Q& q : *questions) {
        out += "[" + q.question.toStdString() + (q.multi ? " multi" : "") + ":";
        for (const QString& option : q.options) out += " <" + option.toStdString() + ">";
        out += "]";
    }
    return out;
}
} // namespace

TEST(NotchAskText, QuestionBlockGrammar) {
    struct Row {
        const char* name;
        QString json;
        Questions expected;
    };
    // Joins an option's label and description: A with "first" becomes one option text. An option
    // with an empty or missing label is dropped, and an empty description leaves the label alone.
    const QString dash = QStringLiteral(" \u2014 ");
    // Faults weigh differently. An element that is not an object voids the whole block, while an
    // object without a usable text is only skipped, and the result is none if no question remains.
    // Mixed option kinds cost a question its options but not its place. A prompt wins over the
    // question when it is a string, and multiSelect, when present, wins over kind.
    const std::vector<Row> rows = {
        {"not JSON", "{questions: [", std::nullopt},
        {"a top-level list", R"([{"question":"a"}])", std::nullopt},
        {"no questions key", R"({"asks":[{"question":"a"}]})", std::nullopt},
        {"questions not a list", R"({"questions":{"question":"a"}})", std::nullopt},
        {"a non-object element spoils the block", R"({"questions":[{"question":"a"}, "b"]})", std::nullopt},
        {"no element with a text", R"({"questions":[{"prompt":3}, {"question":"   "}]})", std::nullopt},
        {"prompt trimmed, kind multi, object options",
         R"({"questions":[{"prompt":"  Pick one  ","question":"ignored","kind":"multi",
             "options":[{"label":"A","description":"first"},{"label":""},{"description":"no label"}]}]})",
         QList<Q>{Q{"Pick one", {QStringLiteral("A") + dash + "first"}, true}}},
        {"a prompt that is a number falls back to the question", R"({"questions":[{"prompt":7,"question":"Why?"}]})",
         QList<Q>{Q{"Why?", {}, false}}},
        {"empty option texts left out, a space kept", R"({"questions":[{"question":"q","options":["x",""," "]}]})",
         QList<Q>{Q{"q", {"x", " "}, false}}},
        {"multiSelect decides over kind", R"({"questions":[{"question":"q","multiSelect":false,"kind":"multi"}]})",
         QList<Q>{Q{"q", {}, false}}},
        {"multiSelect true", R"({"questions":[{"question":"q","multiSelect":true}]})", QList<Q>{Q{"q", {}, true}}},
        {"mixed option kinds give none", R"({"questions":[{"question":"q","options":["x",{"label":"y"}]}]})",
         QList<Q>{Q{"q", {}, false}}},
        {"an option label without description", R"({"questions":[{"question":"q","options":[{"label":"y","description":""}]}]})",
         QList<Q>{Q{"q", {"y"}, false}}},
        {"elements skipped, others kept in order",
         R"({"questions":[{"question":"one"},{"nothing":1},{"prompt":"two","options":["a","b"]}]})",
         QList<Q>{Q{"one", {}, false}, Q{"two", {"a", "b"}, false}}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(describe(NotchController::questionsFromJson(row.json)), describe(row.expected)) << row.name;
    }
}

TEST(NotchAskText, RepliesParseAndStrip) {
    struct Row {
        const char* name;
        QString reply;
        Questions expected;
        QString stripped;
    };
    const QString block = R"({"questions":[{"question":"Which?","options":["red","blue"]}]})";
    const QList<Q> which{Q{"Which?", {"red", "blue"}, false}};
    // A closed fence is cut together with its marks, even if its body can't be parsed. With no
    // closing fence, or with the tag in capitals, the bare form applies: the braces and what they
    // hold go, and the fence marks stay. Stripping doesn't depend on parsing, so {are} disappears
    // although it yields no questions. The result is trimmed at both ends only, which is why two
    // spaces remain in "See  ok".
    const std::vector<Row> rows = {
        {"fenced on its own lines", "Before.\n```ondrel-ask\n" + block + "\n```\nAfter.", which, "Before.\n\nAfter."},
        {"fence in the middle of a line", "See ```ondrel-ask " + block + "``` ok", which, "See  ok"},
        {"fenced body broken, bare form finds nothing either", "```ondrel-ask\n{\"questions\": [oops}\n```",
         std::nullopt, ""},
        {"no closing fence: the bare form", "Hi\n```ondrel-ask\n" + block, which, "Hi\n```ondrel-ask"},
        {"bare form", "Please answer " + block + " thanks", which, "Please answer  thanks"},
        {"last brace before the first", "} \"questions\" {", std::nullopt, "} \"questions\" {"},
        {"questions in prose around unrelated braces", "the \"questions\" {are} many", std::nullopt, "the \"questions\"  many"},
        {"no block at all", "  just text \n", std::nullopt, "just text"},
        {"the tag is case-sensitive", "```ONDREL-ASK\n" + block + "\n```", which, "```ONDREL-ASK\n\n```"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(describe(NotchController::parseAskFromReply(row.reply)), describe(row.expected)) << row.name;
        EXPECT_EQ(NotchController::stripAskBlock(row.reply), row.stripped) << row.name;
    }
}

TEST(NotchAskText, ContentKeyFollowsTextsOnly) {
    const QList<Q> a{Q{"q", {"x", "y"}, false}};
    // Differs from the first list in the multi flag alone, which must not change the key.
    const QList<Q> multi{Q{"q", {"x", "y"}, true}};
    const QList<Q> other{Q{"q", {"x", "z"}, false}};
    // Holds the same letters as the first list, but as one option instead of two. Joining the
    // texts without marking where each ends would give both the same key.
    const QList<Q> regrouped{Q{"q", {"xy"}, false}};
    const QString key = NotchController::askContentKey(a);
    EXPECT_EQ(key, NotchController::askContentKey(multi));
    EXPECT_NE(key, NotchController::askContentKey(other));
    EXPECT_NE(key, NotchController::askContentKey(regrouped));
    // Base 36 in lower case, a minus sign for a negative value.
    EXPECT_TRUE(QRegularExpression("^-?[0-9a-z]+$").match(key).hasMatch()) << key.toStdString();
}

TEST(NotchAskText, EscalationReplyChoice) {
    struct Row {
        const char* name;
        QByteArray body;
        std::optional<QString> chosenId;
        bool otherOpen;
        std::string questions;
    };
    // Has asks on the operator channel, so the asks become the questions and its own question text
    // "Q" is not shown.
    const QByteArray opAsks =
        R"({"id":"op","channel":"operator","status":"pending","question":"Q","asks":[{"question":"a1","options":["x","y"],"multi":true},{"question":"a2","options":[]}]})";
    const QByteArray otherAsks =
        R"({"id":"oa","channel":"slack","status":"pending","question":"Q","asks":[{"question":"s","options":["x"]}]})";
    // This entry is chosen in the second row. It also stands first in the two spoiled replies,
    // where getting nothing shows that one malformed entry voids the whole list and not just
    // itself.
    const QByteArray otherBare = R"({"id":"ob","channel":"slack","status":"pending","question":"Free?"})";
    // Builds the body from raw JSON pieces, so that a row can include entries with wrong types or
    // missing keys.
    const auto list = [](std::initializer_list<QByteArray> items) {
        QByteArrayList parts(items);
        return "{\"escalations\":[" + parts.join(',') + "]}";
    };
    // The field starts open only where an escalation has no asks, because its question text then
    // becomes a single question without options. An empty asks array is treated like a missing
    // one. The status comparison is exact, so "Pending" with a capital is not taken.
    const std::vector<Row> rows = {
        {"operator with asks first", list({opAsks, otherAsks, otherBare}), "op", false, "[a1 multi: <x> <y>][a2:]"},
        {"other channel with asks passed over", list({otherAsks, otherBare}), "ob", true, "[Free?:]"},
        {"status must be exactly pending",
         list({R"({"id":"d","channel":"operator","status":"Pending","question":"Q"})",
               R"({"id":"e","channel":"operator","status":"done","question":"Q"})"}),
         std::nullopt, false, ""},
        {"empty asks count as none",
         list({R"({"id":"f","channel":"web","status":"pending","question":"Q","asks":[]})"}), "f", true, "[Q:]"},
        {"multi missing is single",
         list({R"({"id":"g","channel":"operator","status":"pending","question":"Q","asks":[{"question":"a","options":["x"]}]})"}),
         "g", false, "[a: <x>]"},
        {"a wrong type anywhere spoils the reply",
         list({otherBare, R"({"id":"h","channel":"operator","status":"pending","question":"Q","asks":[{"question":"a","options":[1]}]})"}),
         std::nullopt, false, ""},
        {"a missing required key spoils the reply", list({otherBare, R"({"id":"i","channel":"operator","status":"pending"})"}),
         std::nullopt, false, ""},
        {"not JSON", "<html>", std::nullopt, false, ""},
        {"no body", "", std::nullopt, false, ""},
        {"no escalations key", "{}", std::nullopt, false, ""},
    };
    for (const Row& row : rows) {
        const auto chosen = NotchController::escalationAskFromReply(row.body, "agent-1");
        // Fatal, because the expected id is dereferenced below once an escalation was chosen.
        ASSERT_EQ(chosen.has_value(), row.chosenId.has_value()) << row.name;
        // Rows that expect nothing end here, so their last two columns are not compared.
        if (!chosen) continue;
        EXPECT_EQ(chosen->ask.escalationId, *row.chosenId) << row.name;
        EXPECT_EQ(chosen->ask.agentId, "agent-1") << row.name;
        // Cards from the command line carry a session id; one made from an escalation must leave
        // it unset.
        EXPECT_FALSE(chosen->ask.cliSessionId) << row.name;
        EXPECT_EQ(chosen->otherOpen, row.otherOpen) << row.name;
        EXPECT_EQ(describe(chosen->ask.questions), row.questions) << row.name;
    }
}

TEST(NotchAskText, AnswerLines) {
    const NotchAsk ask{"e", "a", {Q{"Colours?", {"A", "B", "C"}, true}, Q{"When?", {}, false}, Q{"Size?", {"S"}, false}}, {}};
    // The picks 1 and 0 come out in option order as A, B, and typed text joins them after
    // "Other:". For a question with neither options nor picks the text stands alone, as with
    // "tomorrow". With no pick and an empty text the line reads "(no selection)".
    EXPECT_EQ(NotchController::askAnswers(ask, {{1, 0}, {}, {}}, {"maybe D", "tomorrow", ""}),
              "Q: Colours?\nA: A, B, Other: maybe D\n\nQ: When?\nA: tomorrow\n\nQ: Size?\nA: (no selection)");
    // Free text missing for a question counts as none.
    EXPECT_EQ(NotchController::askAnswers(ask, {{2}}, {}),
              "Q: Colours?\nA: C\n\nQ: When?\nA: (no selection)\n\nQ: Size?\nA: (no selection)");
}
