/*
 * Exercises the watch that looks for the end of an agent's turn, either by polling the timeline or
 * through a pushed event. The fixture runs a controller against a local engine simulator with
 * short ticks, a clock the tests set by hand and a switch for the socket state. Tests set the
 * simulator's answer first, begin the watch, then let the event loop run until requests or queue
 * changes show what happened. A reply that ends the watch lands in the queue, and its session is
 * remembered.
 */
#include "agents/MenuAgentsModel.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"
#include "support/EngineSim.h"
#include "support/TestSettings.h"
#include "StoredDefaults.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Absent parts are left out of the object altogether: an undefined detail adds no key, and an
// empty session adds no meta.
QJsonObject event(const QString& type, const QString& ts, const QJsonValue& detail = QJsonValue::Undefined,
                  const QString& sessionId = {}) {
    QJsonObject o{{"type", type}, {"ts", ts}};
    if (!detail.isUndefined()) o.insert("detail", detail);
    if (!sessionId.isEmpty()) o.insert("meta", QJsonObject{{"sessionId", sessionId}});
    return o;
}

class NotchReplyWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The simulator has to be running before its address goes into the settings. Clock,
        // timings and socket source are then put in place before the controller starts.
        ASSERT_TRUE(sim.start());
        store = std::make_unique<TestSettings>(sim.baseURLString());
        controller = std::make_unique<NotchController>(defaults.get());
        // Reads the member on each call, so a test moves time simply by assigning to it. The
        // socket source below works the same way.
        controller->setClock([this] { return clock; });
        controller->setReplyWatchTimings({tickMs, 8, 240000, 3000});
        controller->setSocketConnectedSource([this] { return socketUp; });
        controller->start(store->settings.get());
    }
    void TearDown() override {
        // Destroys the controller while the simulator and settings still exist. The agents model
        // is shared and outlives the test, so it is emptied for the next one.
        controller.reset();
        MenuAgentsModel::shared()->setAgents({});
    }
    void answer(const QString& agentId, const QJsonValue& body) {
        sim.setState({{"timeline", QJsonObject{{agentId, body}}}});
    }
    QString ts(qint64 msAfterStart) const {
        return start.addMSecs(msAfterStart).toString(Qt::ISODateWithMs);
    }
    // Counts the requests the simulator has recorded for this agent's timeline; clearing its
    // requests starts the count again.
    qsizetype polls(const QString& agentId = "a1") { return sim.requests("/api/agents/" + agentId + "/timeline/recent").size(); }
    NotchState& state() { return *controller->state(); }

    static constexpr int tickMs = 60;
    EngineSim sim;
    // Declared before the controller, which is given a pointer from it, so it is destroyed later.
    StoredDefaults defaults{QJsonObject{}};
    std::unique_ptr<TestSettings> store;
    std::unique_ptr<NotchController> controller;
    // Must stay above clock, whose initializer copies it.
    QDateTime start = QDateTime(QDate(2026, 12, 21), QTime(12, 0), Qt::UTC);
    QDateTime clock = start;
    bool socketUp = false;
};

} // namespace

TEST_F(NotchReplyWatchTest, APollFindsTheFirstLaterEndOfTurn) {
    // Going down the list: the first event is not later than the start, the second is no end of
    // turn, and the third has no zone and is passed over. The fourth, one millisecond after the
    // start, is taken, and the error after it is never queued.
    answer("a1", QJsonObject{{"events", QJsonArray{
        event("error", ts(0), "same instant as the start"),
        event("tool.started", ts(5000), "not an end"),
        event("task.completed", "2026-12-21T12:00:09", "no zone"),
        event("task.completed", ts(1), "  the reply  \n", "cli_x_uu1"),
        event("error", ts(2000), "later but second"),
    }}});
    controller->beginReplyWatch("a1");
    EXPECT_TRUE(controller->replyWatchActive());
    QSignalSpy queue(&state(), &NotchState::queueChanged);
    ASSERT_TRUE(queue.wait(5000));
    ASSERT_EQ(state().queue().size(), 1);
    const NotchPresenceItem reply = state().queue().first();
    EXPECT_EQ(reply.text, QString("the reply"));
    EXPECT_EQ(reply.agentId, QString("a1"));
    // The item keeps the full session id, while the remembered set holds only the part after the
    // last underscore: "cli_x_uu1" becomes "uu1".
    EXPECT_EQ(reply.sessionId, QString("cli_x_uu1"));
    EXPECT_EQ(reply.kind, NotchPresenceItem::Kind::reply);
    EXPECT_FALSE(controller->replyWatchActive());
    EXPECT_TRUE(controller->notchSessions().contains("uu1"));
    // Reads the stored value anew, which shows that the session was saved and not just kept in
    // memory.
    EXPECT_TRUE(defaults.reread("notchSessions").toStringList().contains("uu1"));
    const QJsonArray sent = sim.requests("/api/agents/a1/timeline/recent");
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first()["query"].toString(), QString("limit=12"));
}

TEST_F(NotchReplyWatchTest, RepliesThatEndNothingLeaveTheWatchPolling) {
    struct Row {
        const char* name;
        QJsonValue body;
    };
    // Bodies that must neither end the watch nor queue anything. In the white space row the blank
    // error at 10 ms is the first end of turn, and the completed event at 20 ms behind it must not
    // be picked instead.
    const QList<Row> rows = {
        {"no events", QJsonObject{{"events", QJsonArray{}}}},
        {"an event without a type", QJsonObject{{"events", QJsonArray{QJsonObject{{"ts", ts(10)}, {"detail", "x"}}}}}},
        {"a mistyped detail", QJsonObject{{"events", QJsonArray{event("error", ts(10), 5)}}}},
        {"only white space", QJsonObject{{"events", QJsonArray{event("error", ts(10), " \n\t"), event("task.completed", ts(20), "hidden")}}}},
        {"a date without a time", QJsonObject{{"events", QJsonArray{event("error", "2026-12-22", "x")}}}},
        {"not an object", QJsonArray{}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        answer("a1", row.body);
        // Starts the count at zero for this row; the new watch then takes the place of the one
        // left by the row before.
        sim.clearRequests();
        controller->beginReplyWatch("a1");
        // Waiting for a third poll leaves time for earlier replies to be read and shows that they
        // did not stop the polling.
        ASSERT_TRUE(QTest::qWaitFor([&] { return polls() >= 3; }, 5000));
        EXPECT_TRUE(controller->replyWatchActive());
        EXPECT_TRUE(state().queue().isEmpty());
    }
    controller->stopReplyWatch();
}

TEST_F(NotchReplyWatchTest, ThePollCadenceFollowsTheSocketAndTheWatchGivesUp) {
    answer("a1", QJsonObject{{"events", QJsonArray{}}});
    socketUp = true;
    QElapsedTimer elapsed;
    elapsed.start();
    controller->beginReplyWatch("a1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return polls() >= 1; }, 5000));
    // Eight ticks of 60 ms are 480 ms; the 30 ms taken off allow for timer inaccuracy.
    EXPECT_GE(elapsed.elapsed(), 8 * tickMs - 30) << "with the socket up only every eighth tick polls";

    // A question card holds the watch past the give-up time.
    NotchAsk ask;
    ask.agentId = "a1";
    state().setAsk(ask);
    clock = start.addSecs(300);
    // With the socket down, polling no longer waits for every eighth tick, so the next two polls
    // come quickly.
    socketUp = false;
    const qsizetype before = polls();
    // Two further polls after the clock jumped by 300 seconds prove that the watch is still
    // working, not merely still marked active.
    ASSERT_TRUE(QTest::qWaitFor([&] { return polls() >= before + 2; }, 5000));
    EXPECT_TRUE(controller->replyWatchActive());
    state().setAsk(std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller->replyWatchActive(); }, 5000))
        << "timed out at the first poll after the card closed";
}

TEST_F(NotchReplyWatchTest, AReplacedWatchDropsTheOldReplyAndAPushEndsTheWatch) {
    // The delay keeps the first watch's reply on its way long enough for the watch to be replaced.
    sim.override(QJsonObject{{"path", "/api/agents/a1/timeline/recent"}, {"delayMs", 400},
                             {"json", QJsonObject{{"events", QJsonArray{event("task.completed", ts(5), "old")}}}}});
    controller->beginReplyWatch("a1");
    // The request must have reached the simulator before the switch, or there would be no old
    // reply to drop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return polls("a1") >= 1; }, 5000));
    controller->beginReplyWatch("b2");
    // 700 ms outlasts the 400 ms delay, so the old reply has had time to arrive.
    QTest::qWait(700);
    EXPECT_TRUE(state().queue().isEmpty()) << "the first watch's reply came after it was replaced";
    EXPECT_TRUE(controller->replyWatchActive());

    struct Row {
        const char* name;
        QString agent;
        QString type;
        std::optional<QString> ts;
        std::optional<QString> detail;
        bool ends;
    };
    // One watch on b2 serves the whole table, so the row that ends it has to be last. A missing
    // time does not rule an event out, and neither does an unreadable one, whereas polling passes
    // over a date without a time.
    const QList<Row> rows = {
        {"another agent", "a1", "task.completed", std::nullopt, QString("x"), false},
        {"another type", "b2", "chat.done", std::nullopt, QString("x"), false},
        {"before the start", "b2", "error", ts(-1), QString("x"), false},
        {"at the start", "b2", "error", ts(0), QString("x"), false},
        {"white space", "b2", "error", std::nullopt, QString("  \n"), false},
        {"no detail", "b2", "error", std::nullopt, std::nullopt, false},
        {"unreadable time", "b2", "error", QString("yesterday"), QString("pushed"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        controller->handleTimelineEvent(row.agent, row.type, row.ts, row.detail, QString("sess_9"));
        EXPECT_EQ(controller->replyWatchActive(), !row.ends);
    }
    // A single entry shows that neither the late reply nor the rows before the last one queued
    // anything.
    ASSERT_EQ(state().queue().size(), 1);
    EXPECT_EQ(state().queue().first().text, QString("pushed"));
    EXPECT_TRUE(controller->notchSessions().contains("9"));
}
