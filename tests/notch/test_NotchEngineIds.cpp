/*
 * Runs the notch controller against a simulated engine and checks what becomes of the ids that
 * held messages, questions and folder requests arrive with. An id made of dots has to come out
 * percent-encoded in the request path, and an item lacking an id has to be passed over. Held
 * messages are handed straight to the controller, while questions and folder requests are put into
 * the simulator's state and polled from there.
 */
#include "EngineNotchFixture.h"

#include <QJsonArray>
#include <QTest>
#include <gtest/gtest.h>

// Ids the engine names items with, in the notch's requests: each one the path segment it is,
// dots too; an empty one is no item at all.
namespace {

QJsonObject heldMessage(const QString& id, const QString& agentId) {
    return {{"id", id}, {"agentId", agentId}, {"status", "pending"}, {"channel", "email"}, {"body", "hi"}};
}

class NotchEngineIdsTest : public EngineNotchTest {
protected:
    // Requests made during the base set-up are dropped, so the single request counted later is the
    // approval itself.
    void SetUp() override {
        EngineNotchTest::SetUp();
        sim.clearRequests();
    }
};

} // namespace

TEST_F(NotchEngineIdsTest, AHeldMessageOfDotsIsAnsweredAtItsOwnSegments) {
    // Unescaped, "." and ".." would be resolved as path steps and the approval would land on
    // another address.
    controller->handleQuarantine(heldMessage("..", "."));
    ASSERT_TRUE(state().approval());
    controller->decideApproval(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sim.requestsWithPrefix("/api/").isEmpty(); }, 5000));
    const QJsonArray sent = sim.requestsWithPrefix("/api/");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0)["path"].toString(), "/api/agents/%2E/quarantine/%2E%2E/approve");
}

TEST_F(NotchEngineIdsTest, AnEmptyIdIsNoItem) {
    controller->handleQuarantine(heldMessage("", "a"));
    controller->handleQuarantine(heldMessage("m1", ""));
    EXPECT_FALSE(state().approval()) << "a held message without its ids";

    const auto escalation = [](const QString& id, const QString& question) {
        return QJsonObject{{"id", id}, {"channel", "operator"}, {"status", "pending"}, {"question", question}};
    };
    // The item without an id stands first, so taking simply the first pending question would show
    // "Ghost?".
    sim.setState({{"escalations", QJsonObject{{"a", QJsonObject{{"escalations",
        QJsonArray{escalation("", "Ghost?"), escalation("e2", "Real?")}}}}}}});
    controller->pollAsk("a");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().ask().has_value(); }, 5000));
    EXPECT_EQ(state().ask()->escalationId, "e2");

    const auto folderRequest = [](const QString& id, const QString& agentId, const QString& path) {
        return QJsonObject{{"id", id}, {"agentId", agentId}, {"path", path}, {"mode", "read"}};
    };
    // The first request lacks its own id and the second its agent's, which leaves f2.
    sim.setState({{"pathGrantRequests", QJsonObject{{"requests", QJsonArray{folderRequest("", "a", "/x"),
        folderRequest("f1", "", "/y"), folderRequest("f2", "a", "/z")}}}}});
    controller->pollPathGrants();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().pathGrant().has_value(); }, 5000));
    EXPECT_EQ(state().pathGrant()->id, "f2");
}
