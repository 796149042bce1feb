/*
 * Checks the JavaScript text that PageScript builds for a web page. String literals are run
 * through a real QJSEngine and must come back as the same string, while the globals and the page
 * calls are compared with their exact text. The calls built from a QVariantMap give an optional,
 * which is empty when a required value is missing or is not a string.
 */
#include "window/PageScript.h"

#include <QJSEngine>
#include <gtest/gtest.h>

namespace {
// What a JavaScript engine makes of the literal.
QString evaluated(const QString& literal) {
    // A new engine for each literal, so nothing one script leaves behind can change the result of
    // the next.
    QJSEngine js;
    const QJSValue v = js.evaluate(literal);
    // A literal that does not parse comes back as a marked error text, so the comparison fails
    // with the engine's own message in it.
    return v.isError() ? QStringLiteral("<error: %1>").arg(v.toString()) : v.toString();
}
} // namespace

TEST(PageScript, LiteralCarriesEveryStringExactly) {
    const QString cases[] = {
        QString(),
        QStringLiteral("plain-id_42"),
        QStringLiteral("it's \"quoted\""),
        QStringLiteral("back\\slash\\"),
        QStringLiteral("\\'); alert(1); ('"),
        QStringLiteral("line\nfeed\rreturn\r\n"),
        QString::fromUtf16(u"para\u2028line\u2029sep"),
        QString::fromUtf16(u"nul\u0000tab\tbell\u0007del\u007fnel\u0085"),
        QString::fromUtf16(u"</script><!-- é ✓ 🙂"),
        QString(QChar(0xD800)) + QStringLiteral("lone surrogate"),
    };
    for (const QString& value : cases) {
        SCOPED_TRACE(value.toStdString());
        const QString literal = PageScript::literal(value);
        // Comparing the evaluated value rather than the escaped text leaves the choice of escapes
        // open: any spelling passes if the engine reads back the same UTF-16 units, the unpaired
        // surrogate 0xD800 included.
        EXPECT_EQ(evaluated(literal), value);
        // Nothing in the literal can end the line or the script around it.
        for (const QChar c : literal) EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() < 0x7f) << int(c.unicode());
    }
}

TEST(PageScript, GlobalsAreOneLineOfThreeStatements) {
    EXPECT_EQ(PageScript::globals(false),
              "window.__ondrel_native = true; window.__ondrel_platform = \"linux\"; window.__ondrel_hasNotch = false;");
    EXPECT_TRUE(PageScript::globals(true).endsWith("window.__ondrel_hasNotch = true;"));
}

TEST(PageScript, PageFunctionsAreCalledOnlyWhenDefinedAndOnlyWithStringArguments) {
    // The && guard makes the script evaluate to undefined instead of throwing while the page has
    // not defined the function.
    EXPECT_EQ(PageScript::openSettings(), "window.__ondrel_openSettings && window.__ondrel_openSettings()");
    EXPECT_EQ(PageScript::focusMainInput(), "window.__ondrel_focusMainInput && window.__ondrel_focusMainInput()");
    EXPECT_EQ(PageScript::openHealthProblems(),
              "window.__ondrel_openHealthProblems && window.__ondrel_openHealthProblems()");

    struct Case {
        const char* name;
        QVariantMap info;
        std::optional<QString> expected;
    } sessions[] = {
        {"both", {{"agentId", "a1"}, {"sessionId", "s1"}},
         "window.__ondrel_openAgentSession && window.__ondrel_openAgentSession(\"a1\", \"s1\")"},
        {"no session", {{"agentId", "a1"}},
         "window.__ondrel_openAgentSession && window.__ondrel_openAgentSession(\"a1\", \"\")"},
        {"session not a string", {{"agentId", "a1"}, {"sessionId", 7}},
         "window.__ondrel_openAgentSession && window.__ondrel_openAgentSession(\"a1\", \"\")"},
        {"no agent", {{"sessionId", "s1"}}, std::nullopt},
        {"agent not a string", {{"agentId", 3}}, std::nullopt},
    };
    // The agent is required and the session is not. A missing session, or the number 7 in its
    // place, becomes an empty string argument, while a missing or numeric agentId gives no script
    // at all.
    for (const auto& c : sessions) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PageScript::openAgentSession(c.info), c.expected);
    }
    EXPECT_EQ(PageScript::installSkill({{"slug", "abc"}, {"url", "https://x/s"}}),
              "window.__ondrel_installSkill && window.__ondrel_installSkill(\"abc\", \"https://x/s\")");
    // Both values are required here: without either one, or with the number 1 as the slug, there
    // is no script rather than a call with an empty argument.
    EXPECT_EQ(PageScript::installSkill({{"slug", "abc"}}), std::nullopt);
    EXPECT_EQ(PageScript::installSkill({{"url", "https://x/s"}}), std::nullopt);
    EXPECT_EQ(PageScript::installSkill({{"slug", 1}, {"url", "https://x/s"}}), std::nullopt);
}
