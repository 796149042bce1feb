/*
 * Drives the question card of a NotchController against a simulated engine. Questions come in by
 * polling an agent's escalations or through handleCliAsk, are worked through with picks, steps and
 * typed text, and leave as a request that the simulator records. The tests read the card from
 * state() and the sent answer from the simulator. Polls, sends and the step after a pick finish
 * later, so the tests have to keep the event loop running while they wait.
 */
#include "EngineNotchFixture.h"

#include <QJsonDocument>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {
using Q = NotchAsk::Q;

QJsonObject pendingEscalation(const QString& id, const QString& channel, const QJsonArray& asks = {}) {
    QJsonObject e{{"id", id}, {"channel", channel}, {"status", "pending"}, {"question", "Free?"}};
    // Without asks the key is absent, and the card falls back to the single free-text question
    // "Free?".
    if (!asks.isEmpty()) e.insert("asks", asks);
    return e;
}

class NotchAskTest : public EngineNotchTest {
protected:
    void setEscalations(const QString& agentId, const QJsonArray& list) {
        sim.setState({{"escalations", QJsonObject{{agentId, QJsonObject{{"escalations", list}}}}}});
    }
    bool waitForCard() { return QTest::qWaitFor([&] { return state().ask().has_value(); }, 5000); }
    // Fetches the simulator's state afresh on each call, so it can be polled inside qWaitFor until
    // an answer has arrived.
    QJsonArray answers() { return sim.call("GET", "/__sim/state").toObject().value("answers").toArray(); }
};
} // namespace

TEST_F(NotchAskTest, EscalationSteppedAndAnsweredAtItsOwnSegment) {
    const QString agentId = "team/lead";
    // Both ids hold characters that mean something in a URL. The paths checked below expect them
    // percent-encoded, so that each id stays one segment: esc/1#../x becomes esc%2F1%23..%2Fx.
    const QString escalationId = "esc/1#../x";
    // The first entry is pending too, but it is passed over: it has asks and its channel is not
    // operator.
    setEscalations(agentId, {pendingEscalation("other", "slack", {QJsonObject{{"question", "s"}, {"options", QJsonArray{"x"}}}}),
                             pendingEscalation(escalationId, "operator",
                                               {QJsonObject{{"question", "Ship it?"}, {"options", QJsonArray{"yes", "no"}}},
                                                QJsonObject{{"question", "Where?"}, {"options", QJsonArray{"eu", "us", "asia"}},
                                                            {"multi", true}}})});
    controller->pollAsk(agentId);
    ASSERT_TRUE(waitForCard());
    EXPECT_EQ(sim.requests("/api/agents/team%2Flead/escalations").size(), 1);
    EXPECT_EQ(state().ask()->escalationId, escalationId);
    EXPECT_FALSE(state().askOtherOpen());
    ASSERT_EQ(state().ask()->questions.size(), 2);

    // A single-choice pick advances by itself.
    controller->askPick(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().askStep() == 1; }, 3000));
    // Pick numbers count from 1 and stored indices from 0, so askPick(2) is kept as 1, which is
    // "no".
    EXPECT_EQ(state().askPicks().value(0), QSet<int>{1});
    // Multi choice toggles and waits; out-of-range numbers do nothing; one past the end opens the field.
    controller->askPick(3);
    controller->askPick(1);
    controller->askPick(1);
    controller->askPick(1);
    controller->askPick(0);
    controller->askPick(5);
    // Pick 3 added index 2; pick 1, made three times, added, removed and again added index 0. With
    // three options, 0 and 5 are out of range and 4 is the entry that opens the field.
    EXPECT_EQ(state().askPicks().value(1), (QSet<int>{0, 2}));
    EXPECT_FALSE(state().askOtherOpen());
    controller->askPick(4);
    EXPECT_TRUE(state().askOtherOpen());
    // The typed text is trimmed and joins the picks. As this is the last question, the card closes
    // within the call, and the answer is awaited afterwards.
    controller->askSubmitCustom("  japan \n");
    EXPECT_FALSE(state().ask());

    ASSERT_TRUE(QTest::qWaitFor([&] { return answers().size() == 1; }, 5000));
    const QJsonObject answer = answers().at(0).toObject();
    EXPECT_EQ(answer.value("agentId").toString(), agentId);
    EXPECT_EQ(answer.value("escalationId").toString(), escalationId);
    // Picks are written in the order of the options, not of the picking: asia was picked first but
    // follows eu.
    EXPECT_EQ(answer.value("body").toObject().value("answer").toString(),
              "Q: Ship it?\nA: no\n\nQ: Where?\nA: eu, asia, Other: japan");
    EXPECT_EQ(sim.requests("/api/agents/team%2Flead/escalations/esc%2F1%23..%2Fx/answer").size(), 1);
}

TEST_F(NotchAskTest, FreeTextEscalationOpensWithItsField) {
    // The answered entry is skipped for its status. The web entry qualifies although its channel
    // is not operator, because it has no asks.
    setEscalations("a", {QJsonObject{{"id", "done"}, {"channel", "operator"}, {"status", "answered"}, {"question", "Old"}},
                         pendingEscalation("free", "web")});
    controller->pollAsk("a");
    ASSERT_TRUE(waitForCard());
    EXPECT_EQ(state().ask()->escalationId, "free");
    EXPECT_TRUE(state().askOtherOpen());
    controller->askSubmitCustom("tomorrow");
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers().size() == 1; }, 5000));
    // An escalation's answer has no chat heading.
    EXPECT_EQ(answers().at(0).toObject().value("body").toObject().value("answer").toString(), "Q: Free?\nA: tomorrow");
}

TEST_F(NotchAskTest, DismissedEscalationStaysClosedAnsweredOneReopens) {
    setEscalations("a", {pendingEscalation("e1", "operator")});
    controller->pollAsk("a");
    ASSERT_TRUE(waitForCard());
    controller->dismissAsk();
    EXPECT_FALSE(state().ask());
    controller->pollAsk("a");
    // Waiting for the second request proves that the poll went out; otherwise the missing card
    // could merely mean that nothing had been fetched yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requests("/api/agents/a/escalations").size() == 2; }, 5000));
    // Its reply comes a moment after the request is seen.
    QTest::qWait(400);
    EXPECT_FALSE(state().ask());
    EXPECT_TRUE(sim.requests("/api/agents/a/escalations/e1/answer").isEmpty());

    setEscalations("b", {pendingEscalation("e2", "operator")});
    controller->pollAsk("b");
    ASSERT_TRUE(waitForCard());
    // Stepping on from the last question sends the card, even with nothing picked or typed.
    controller->askAdvance();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers().size() == 1; }, 5000));
    controller->pollAsk("b");
    EXPECT_TRUE(waitForCard()) << "an answered escalation still listed as pending opens again";
}

TEST_F(NotchAskTest, CommandLineQuestionsShownOnceAndAnsweredInTheirSession) {
    const QList<Q> questions{Q{"Run tests?", {"yes", "no"}, false}};
    NotchEventPrefs prefs;
    prefs.asks = false;
    controller->setEventPrefs(prefs);
    // The same key and texts open a card further down, so a call refused by the preferences must
    // not count as having been asked.
    controller->handleCliAsk("a", "s1", "k1", questions);
    EXPECT_FALSE(state().ask()) << "questions are switched off";
    controller->setEventPrefs(NotchEventPrefs{});
    controller->handleCliAsk("a", "", "k1", {});
    EXPECT_FALSE(state().ask()) << "no questions";

    // An empty session id is replaced by "cli-last", and the card's id is the key with "cli-" in
    // front.
    controller->handleCliAsk("a", "", "k1", questions);
    ASSERT_TRUE(state().ask());
    EXPECT_EQ(state().ask()->escalationId, "cli-k1");
    EXPECT_EQ(state().ask()->cliSessionId, std::optional<QString>("cli-last"));
    // Dropped while a card is on show, and not queued.
    controller->handleCliAsk("b", "s2", "k2", {Q{"Other?", {}, false}});
    EXPECT_EQ(state().ask()->escalationId, "cli-k1");

    // With one question, the advance that follows the pick completes the card and sends it. A
    // command-line answer goes out as a dispatch to the agent, with a heading line and the session
    // kept on the card.
    controller->askPick(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().ask(); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requests("/api/agents/a/dispatch").size() == 1; }, 5000));
    // The request log holds the body as text, so it needs parsing of its own.
    const QJsonObject body = QJsonDocument::fromJson(
        sim.requests("/api/agents/a/dispatch").at(0).toObject().value("body").toString().toUtf8()).object();
    EXPECT_EQ(body.value("text").toString(), "My answers to your questions:\n\nQ: Run tests?\nA: yes");
    EXPECT_EQ(body.value("sessionId").toString(), "cli-last");

    // The same texts under a new id are not asked again; other texts are.
    controller->handleCliAsk("a", "s1", "k3", {Q{"Run tests?", {"yes", "no"}, true}});
    // The multi flag differs from the first card, yet the questions count as the same.
    EXPECT_FALSE(state().ask());
    controller->handleCliAsk("a", "s1", "k4", {Q{"Deploy?", {}, false}});
    ASSERT_TRUE(state().ask());
    EXPECT_EQ(state().ask()->cliSessionId, std::optional<QString>("s1"));
    controller->dismissAsk();
    EXPECT_FALSE(state().ask());
}

TEST_F(NotchAskTest, AnyExplicitStepCancelsTheAdvancePendingAfterAPick) {
    const QList<Q> two{Q{"Colour?", {"red", "blue"}, false}, Q{"Size?", {"S", "M"}, false}};
    struct Row {
        const char* name;
        std::function<void()> after;
        int step;      // where the card stands once the pick's moment has passed
        bool otherOpen;
    };
    // Each action runs before the pick's delayed advance is due. If that advance survived, the
    // first row would step twice and send the card, and the second would leave the question whose
    // field was just opened. With two options, askPick(3) is the one past the end.
    const std::vector<Row> rows = {
        {"Return right after the pick steps once", [&] { controller->askAdvance(); }, 1, false},
        {"Other… right after the pick keeps its field on the question", [&] { controller->askPick(3); }, 0, true},
        {"another pick starts the moment again", [&] { controller->askPick(2); }, 1, false},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new first question in each row gives the card texts not asked before. The second can
        // repeat, since the texts count as a whole.
        controller->handleCliAsk("a", "s1", QString("k%1").arg(n), {Q{QString("Colour %1?").arg(n++), {"red", "blue"}, false}, two[1]});
        ASSERT_TRUE(state().ask());
        controller->askPick(1);
        row.after();
        // Gives an advance that is still pending time to run before the step is read.
        QTest::qWait(400);
        ASSERT_TRUE(state().ask()) << "the two-question card was sent";
        EXPECT_EQ(state().askStep(), row.step);
        EXPECT_EQ(state().askOtherOpen(), row.otherOpen);
        controller->dismissAsk();
    }
    // With a single question the pending advance would be the send itself, so dismissing the card
    // has to stop it.
    controller->handleCliAsk("a", "s1", "k9", {Q{"Last?", {"yes"}, false}});
    controller->askPick(1);
    controller->dismissAsk();
    QTest::qWait(400);
    EXPECT_TRUE(sim.requests("/api/agents/a/dispatch").isEmpty()) << "a dismissed card sent its answers";
}
