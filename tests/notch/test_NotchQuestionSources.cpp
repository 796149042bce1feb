/*
 * Feeds question blocks, command line questions and agent lists to a NotchController that talks to
 * a local engine simulator. A question can end as a card in NotchState, as stripped text in the
 * queue, as a system notification or as nothing, depending on preferences, scope and whether a
 * card is already showing. Results are read from the state, from the collected notices and from
 * the requests the simulator recorded. The simulator has to run before the settings are made,
 * since they take its address.
 */
#include "agents/MenuAgentsModel.h"
#include "app/AppNotifications.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"
#include "support/EngineSim.h"
#include "support/TestSettings.h"
#include "StoredDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>

// Where questions reach the card besides the escalations list: question blocks in replies and
// mentions, and the command line's questions with their gates.

namespace {
using Q = NotchAsk::Q;

// A fenced block with the language tag ondrel-ask and a JSON body, here one question with two
// options. Tests put text around it to see what remains after stripping.
const QString kBlock = QStringLiteral("```ondrel-ask\n{\"questions\":[{\"question\":\"Which colour?\","
                                      "\"options\":[\"red\",\"blue\"]}]}\n```");

NotchPresenceItem item(NotchPresenceItem::Kind kind, const QString& text,
                       const std::optional<QString>& sessionId = std::nullopt) {
    // The agent is always "a", and a session left out stays unset, which differs from an empty
    // one.
    NotchPresenceItem made;
    made.agentId = "a";
    made.sessionId = sessionId;
    made.text = text;
    made.kind = kind;
    return made;
}
NotchPresenceItem reply(const QString& text, const std::optional<QString>& sessionId = std::nullopt) {
    return item(NotchPresenceItem::Kind::reply, text, sessionId);
}

// needsAttention is what makes the controller fetch an agent's questions when a list arrives, so
// it is off unless a test asks for it.
MenuAgent agent(const QString& id, const QString& name, bool needsAttention = false) {
    MenuAgent made;
    made.id = id;
    made.displayName = name;
    made.status = "idle";
    made.needsAttention = needsAttention;
    return made;
}

// A windowless controller of its own against the simulator; every posted system notification is kept.
class NotchQuestionSourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first because the address used for the settings exists only once the simulator
        // runs.
        ASSERT_TRUE(sim.start());
        store = std::make_unique<TestSettings>(sim.baseURLString());
        controller = std::make_unique<NotchController>(defaults.get());
        controller->setReplyWatchTimings({50, 8, 240000, 3000});
        // The socket counts as disconnected for the whole test, so the checks can rest on the HTTP
        // requests the simulator records.
        controller->setSocketConnectedSource([] { return false; });
        controller->start(store->settings.get());
        AppNotifications::shared().observe(AppNotificationNames::deliverOsNotification, &context,
                                           [this](const QVariantMap& info) { notices.append(info); });
    }
    void TearDown() override {
        // Destroyed before the shared roster is emptied, so the controller cannot react to that
        // change.
        controller.reset();
        MenuAgentsModel::shared()->setAgents({});
    }
    NotchState& state() { return *controller->state(); }
    // Texts in queue order with the item on show first, so one comparison checks both content and
    // order.
    QStringList queuedTexts() {
        QStringList texts;
        for (const NotchPresenceItem& queued : state().queue()) texts.append(queued.text);
        return texts;
    }

    // Declared first and so destroyed last, after the settings and the controller that point to
    // it.
    EngineSim sim;
    StoredDefaults defaults{QJsonObject{}};
    std::unique_ptr<TestSettings> store;
    std::unique_ptr<NotchController> controller;
    QObject context;
    QList<QVariantMap> notices;
};
} // namespace

// A block is recognised by a key made from its questions. The first sighting opens a card in place
// of a pill; later ones are cut out of the text, and whatever text is left is queued.
TEST_F(NotchQuestionSourcesTest, AReplysQuestionBlockOpensTheCardOnceAndIsStrippedAfter) {
    controller->present(reply("Two choices.\n" + kBlock, QString("web_s1")));
    ASSERT_TRUE(state().ask());
    EXPECT_TRUE(state().queue().isEmpty()) << "a reply whose card opens is not queued";
    EXPECT_TRUE(state().ask()->escalationId.startsWith("reply-ask-a-"));
    // The id is a fixed prefix with the agent, followed by the key of the questions. The text
    // around the block is not part of it, so the same question in another reply gets the same id.
    EXPECT_EQ(state().ask()->escalationId, "reply-ask-a-" + NotchController::askContentKey(state().ask()->questions));
    EXPECT_EQ(state().ask()->cliSessionId, std::optional<QString>("web_s1"));
    ASSERT_EQ(state().ask()->questions.size(), 1);
    EXPECT_EQ(state().ask()->questions[0].options, QStringList({"red", "blue"}));
    EXPECT_FALSE(state().askOtherOpen());
    // Closing the card does not forget the key, which is what the second presentation depends on.
    controller->dismissAsk();

    // The same block again: its key was seen, so the pill shows the text without the block.
    controller->present(reply("Two choices.\n" + kBlock, QString("web_s1")));
    EXPECT_FALSE(state().ask());
    EXPECT_EQ(queuedTexts(), QStringList{"Two choices."});
    EXPECT_EQ(state().presence()->sessionId, std::optional<QString>("web_s1"));
    // Nothing but a known block: nothing to show at all.
    controller->present(reply(kBlock));
    EXPECT_EQ(queuedTexts(), QStringList{"Two choices."});
    // The same stripped text from another wording of the block is not queued twice.
    controller->present(reply("Two choices.\n\n" + kBlock, QString("web_s1")));
    EXPECT_EQ(queuedTexts(), QStringList{"Two choices."});
    // A reply without a block is queued as it is.
    controller->present(reply("Plain."));
    EXPECT_EQ(queuedTexts(), QStringList({"Two choices.", "Plain."}));
}

// The asks preference holds back blocks in mentions but not in replies, and a card already on show
// is never replaced. A block that may not open is still removed from the text.
TEST_F(NotchQuestionSourcesTest, BlocksOpenTheCardOnlyWhenTheySourceAndTheStateAllow) {
    struct Row {
        const char* name;
        NotchPresenceItem::Kind kind;
        bool asks;
        bool cardShown;
        bool opens;
    };
    const std::vector<Row> rows = {
        {"a reply, questions off", NotchPresenceItem::Kind::reply, false, false, true},
        {"a mention, questions on", NotchPresenceItem::Kind::mention, true, false, true},
        {"a mention, questions off", NotchPresenceItem::Kind::mention, false, false, false},
        {"a reply while another card shows", NotchPresenceItem::Kind::reply, true, true, false},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NotchEventPrefs prefs;
        prefs.asks = row.asks;
        controller->setEventPrefs(prefs);
        // A recognisable card from another agent. Comparing the whole value afterwards shows that
        // the new block neither replaced nor changed it.
        const NotchAsk other{"other", "b", {Q{"Other?", {}, false}}, std::nullopt};
        if (row.cardShown) state().setAsk(other);
        // A block of its own per row, so no row finds its key seen.
        const QString question = QString("Question %1?").arg(++n);
        const QString block = "```ondrel-ask\n{\"questions\":[{\"question\":\"" + question + "\",\"options\":[\"x\"]}]}\n```";
        controller->present(item(row.kind, "Before " + block + " after"));
        if (row.opens) {
            ASSERT_TRUE(state().ask());
            EXPECT_EQ(state().ask()->questions.value(0).question, question);
            // The item has no session of its own, so the card gets this fallback value. In the
            // test above the item's session is kept.
            EXPECT_EQ(state().ask()->cliSessionId, std::optional<QString>("cli-last"));
            EXPECT_TRUE(state().queue().isEmpty());
        } else {
            EXPECT_EQ(state().ask(), row.cardShown ? std::optional<NotchAsk>(other) : std::nullopt);
            ASSERT_EQ(state().queue().size(), 1);
            // The spaces before and after the block both stay, which leaves two in the middle.
            // Only the ends of the remaining text are trimmed.
            EXPECT_EQ(state().presence()->text, "Before  after");
            EXPECT_EQ(state().presence()->kind, row.kind);
        }
        // Card and queue are cleared directly, since either one left over would change what the
        // next row sees.
        state().setAsk(std::nullopt);
        state().setQueue({});
    }
}

// Three outcomes are told apart: out of scope drops the question silently, in scope but not
// allowed on screen makes a notification, and a running watch for the agent opens the card
// regardless.
TEST_F(NotchQuestionSourcesTest, CommandLineQuestionsPassTheScopeGateOrBecomeNotifications) {
    MenuAgentsModel::shared()->setAgents({agent("known", "Builder")});
    const QList<Q> questions{Q{"Run the migration?", {"yes", "no"}, false}};
    NotchEventPrefs prefs;
    prefs.allActivity = false;
    controller->setEventPrefs(prefs);

    // The agent has not been addressed and the session is not remembered. The same key k1 is
    // accepted further down, so a question dropped by the scope gate is not marked as seen.
    controller->handleCliAsk("known", "cli_9_s", "k1", questions);
    EXPECT_FALSE(state().ask()) << "neither its session nor the agent concern the notch user";
    EXPECT_TRUE(notices.isEmpty());

    // Addressed from the notch a moment ago, but the overlay may not show: a notification instead.
    controller->noteAgentAddressed("known", QDateTime::currentDateTimeUtc());
    // Closes the on-screen gate while the scope gate stays open for the addressed agent, so the
    // question has to take the other way out.
    prefs.messages = false;
    controller->setEventPrefs(prefs);
    controller->handleCliAsk("known", "", "k1", questions);
    EXPECT_FALSE(state().ask());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].value("title").toString(), "Builder has a question");
    EXPECT_EQ(notices[0].value("body").toString(), "Run the migration?");
    EXPECT_EQ(notices[0].value("agentId").toString(), "known");
    EXPECT_FALSE(notices[0].contains("sessionId")) << "an empty session is left out";

    controller->noteAgentAddressed("stranger", QDateTime::currentDateTimeUtc());
    controller->handleCliAsk("stranger", "cli_2_u", "k2", questions);
    EXPECT_TRUE(notices.size() == 1) << "a session id is judged alone: this one was not started from the notch";
    // Only the remembered session changes between the two calls; key and agent stay the same. The
    // question that was dropped before now passes.
    controller->rememberNotchSession(QString("cli_2_u"));
    controller->handleCliAsk("stranger", "cli_2_u", "k2", questions);
    ASSERT_EQ(notices.size(), 2);
    // "stranger" is not in the roster, so there is no display name to use and a general title
    // takes its place.
    EXPECT_EQ(notices[1].value("title").toString(), "An agent has a question");
    EXPECT_EQ(notices[1].value("sessionId").toString(), "cli_2_u");
    EXPECT_FALSE(state().ask());

    // While the user waits for this agent's answer the question comes through every gate.
    controller->beginReplyWatch("known");
    controller->handleCliAsk("known", "", "k3", questions);
    ASSERT_TRUE(state().ask());
    EXPECT_EQ(state().ask()->escalationId, "cli-k3");
    EXPECT_EQ(notices.size(), 2);
    controller->stopReplyWatch();
}

TEST_F(NotchQuestionSourcesTest, AnAnswerStartsAWatchForTheReplyWhenNoneRuns) {
    EXPECT_FALSE(controller->replyWatchActive());
    controller->handleCliAsk("a", "cli_1_s", "k1", {Q{"Go on?", {"yes", "no"}, false}});
    ASSERT_TRUE(state().ask());
    controller->askPick(1);
    // The card closes some time after the pick, so the event loop has to run before the watch is
    // checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().ask(); }, 3000));
    EXPECT_EQ(controller->replyWatchAgent(), std::optional<QString>("a"));
    // The watch polls the agent's timeline and asks for its questions on each poll.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sim.requests("/api/agents/a/timeline/recent").isEmpty(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sim.requests("/api/agents/a/escalations").isEmpty(); }, 5000));
    controller->stopReplyWatch();
}

// Questions are fetched for an agent that both needs attention and is in scope. Of the three
// agents in the first list one meets both conditions, and the other two each miss a different one.
TEST_F(NotchQuestionSourcesTest, TheAgentsListAsksAgentsThatNeedAttentionForTheirQuestions) {
    NotchEventPrefs prefs;
    prefs.allActivity = false;
    controller->setEventPrefs(prefs);
    controller->noteAgentAddressed("asking", QDateTime::currentDateTimeUtc());
    controller->onAgents({agent("asking", "A", true), agent("quiet", "Q", false), agent("unaddressed", "U", true)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sim.requests("/api/agents/asking/escalations").isEmpty(); }, 5000));
    // The expected request has already arrived. The extra wait gives unwanted ones time to show up
    // before their absence is checked.
    QTest::qWait(200);
    EXPECT_TRUE(sim.requests("/api/agents/quiet/escalations").isEmpty()) << "needs no attention";
    EXPECT_TRUE(sim.requests("/api/agents/unaddressed/escalations").isEmpty()) << "not in the notch's scope";

    prefs.allActivity = true;
    controller->setEventPrefs(prefs);
    // The same agent with the same flags is now asked, so the scope alone had held it back.
    controller->onAgents({agent("unaddressed", "U", true)});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sim.requests("/api/agents/unaddressed/escalations").isEmpty(); }, 5000));
}

TEST_F(NotchQuestionSourcesTest, StrippingABlockChangesOnlyTheTextSoAThreadReplyStaysInItsThread) {
    NotchEventPrefs prefs;
    prefs.asks = false; // a mention's block then never opens a card: it is stripped
    controller->setEventPrefs(prefs);
    // Every optional field used here is given a value, so the comparison with the whole item
    // notices if rebuilding it loses one.
    NotchPresenceItem mention = item(NotchPresenceItem::Kind::mention, "Pick one: " + kBlock, QString("web_s9"));
    mention.highlight = QString("Pick");
    mention.channel = QString("slack");
    mention.threadId = QString("t-42");
    mention.transient = true;
    mention.notice = NotchNotice::health;
    controller->present(mention);
    ASSERT_EQ(state().queue().size(), 1);
    NotchPresenceItem expected = mention;
    // The space before the block is now at the end of the text, and it goes along with the block.
    expected.text = "Pick one:";
    EXPECT_EQ(state().queue().first(), expected);

    // Takes the stripped item from the queue as the target, so the thread id has to have survived
    // the stripping to reach the request.
    state().setReplyTo(state().presence());
    controller->dispatch("on it");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requests("/api/conversations/send").size() == 1; }, 5000))
        << "the reply to a thread mention left its thread";
    const QJsonObject body =
        QJsonDocument::fromJson(sim.requests("/api/conversations/send").at(0)["body"].toString().toUtf8()).object();
    EXPECT_EQ(body.value("threadId").toString(), "t-42");
    // The reply goes out once, through the conversation. A request here would mean it had also
    // been sent to the agent outside the thread.
    EXPECT_TRUE(sim.requests("/api/agents/a/dispatch").isEmpty());
}
