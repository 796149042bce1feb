/*
 * Feeds the controller an oversized reply on four request paths and expects it to be ignored, then
 * serves the same content at normal size and expects it to be taken. A table row supplies the
 * simulator state, the request and the check on the notch state, and one loop runs the rows
 * against a single controller. The oversized pass has to come first: once a reply has been taken,
 * its result stays in the state and the negative check would mean nothing.
 */
#include "EngineNotchFixture.h"
#include "app/EngineRequest.h"
#include "support/RosterAgent.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// One reply the controller reads: where the simulator keeps its body, what asks for it and what
// shows that it was taken.
struct Read {
    const char* name;
    // Compared with the path of the reply's URL, which carries no query, so none may be written
    // here.
    QString path;
    std::function<void(EngineSim&, const QJsonObject& extra)> serve;
    std::function<void(NotchController&)> ask;
    std::function<bool(const NotchState&)> taken;
};

// Works on its own copy of the body; a key in extra replaces one of the same name.
QJsonObject with(QJsonObject body, const QJsonObject& extra) {
    for (auto it = extra.begin(); it != extra.end(); ++it) body.insert(it.key(), it.value());
    return body;
}

class NotchReplyBoundsTest : public EngineNotchTest {
protected:
    void SetUp() override {
        // The base fixture's setup runs first because the lines below configure the controller
        // inherited from it.
        EngineNotchTest::SetUp();
        MenuAgentsModel::shared()->setAgents({rosterAgent("a1", "Ada")});
        // The clock stands still at start, so an event stamped five seconds later counts as coming
        // after the watch began.
        controller->setClock([this] { return start; });
        controller->setReplyWatchTimings({60, 8, 240000, 3000});
        controller->setSocketConnectedSource([] { return false; });
    }
    // Asks, then waits until a reply from that path has come back and its answer has run.
    bool askAndWait(const Read& read) {
        bool came = false;
        // Limits the connection's life to this call. The lambda holds references to locals, so it
        // must not run after the return.
        QObject context;
        // Connected before the request goes out, so that its reply cannot slip by unnoticed.
        QObject::connect(&EngineRequest::network(), &QNetworkAccessManager::finished, &context,
                         [&](QNetworkReply* reply) { came = came || reply->url().path() == read.path; });
        read.ask(*controller);
        return QTest::qWaitFor([&] { return came; }, 10000);
    }

    QDateTime start = QDateTime(QDate(2026, 12, 21), QTime(12, 0), Qt::UTC);
};

} // namespace

// A reply far beyond anything the engine sends is cut off and read as no reply; the same reply at
// its ordinary size is taken.
TEST_F(NotchReplyBoundsTest, EveryReplyTheControllerReadsIsBounded) {
    // 5 * 1024 * 1024 is 5,242,880 one-byte characters. The padding sits under a key of its own,
    // so the useful fields stay intact and only the size differs.
    const QJsonObject padding{{"padding", QString(5 * 1024 * 1024, QChar('x'))}};
    const QJsonObject question{{"question", "Ship it?"}, {"options", QJsonArray{"yes", "no"}}};
    const std::vector<Read> reads = {
        {"timeline", "/api/agents/a1/timeline/recent",
         [this](EngineSim& sim, const QJsonObject& extra) {
             const QJsonObject done{{"type", "task.completed"}, {"ts", start.addSecs(5).toString(Qt::ISODate)},
                                    {"detail", "all done"}};
             sim.setState({{"timeline", QJsonObject{{"a1", with({{"events", QJsonArray{done}}}, extra)}}}});
         },
         [](NotchController& c) {
             // The oversized reply leaves the watch running; the second ask then finds it active
             // and lets it go on polling instead of starting another.
             if (!c.replyWatchActive()) c.beginReplyWatch("a1");
         },
         [](const NotchState& s) { return !s.queue().isEmpty(); }},
        {"folders", "/api/agents/a1/folders",
         [](EngineSim& sim, const QJsonObject& extra) {
             sim.setState({{"folders", QJsonObject{{"a1", with({{"folders", QJsonArray{"src"}}}, extra)}}}});
         },
         [](NotchController& c) { c.loadFolderOptions(); },
         [](const NotchState& s) { return !s.folderOptions().isEmpty(); }},
        {"pending questions", "/api/agents/a1/escalations",
         [&](EngineSim& sim, const QJsonObject& extra) {
             const QJsonObject escalation{{"id", "e1"}, {"channel", "operator"}, {"status", "pending"},
                                          {"question", "Free?"}, {"asks", QJsonArray{question}}};
             sim.setState({{"escalations", QJsonObject{{"a1", with({{"escalations", QJsonArray{escalation}}}, extra)}}}});
         },
         [](NotchController& c) { c.pollAsk("a1"); },
         [](const NotchState& s) { return s.ask().has_value(); }},
        {"folder requests", "/api/path-grant-requests",
         [](EngineSim& sim, const QJsonObject& extra) {
             const QJsonObject request{{"id", "g1"}, {"agentId", "a1"}, {"path", "/srv/data"}, {"mode", "read"}};
             sim.setState({{"pathGrantRequests", with({{"requests", QJsonArray{request}}}, extra)}});
         },
         [](NotchController& c) { c.pollPathGrants(); },
         [](const NotchState& s) { return s.pathGrant().has_value(); }},
    };
    for (const Read& read : reads) {
        read.serve(sim, padding);
        ASSERT_TRUE(askAndWait(read)) << read.name;
        EXPECT_FALSE(read.taken(*controller->state())) << read.name << ": a reply of over 5 MB was read";
        // No extra keys this time, so the body has its ordinary size.
        read.serve(sim, {});
        read.ask(*controller);
        // Waits for the state and not for a reply, since the reply watch may need a later tick to
        // fetch the new body.
        EXPECT_TRUE(QTest::qWaitFor([&] { return read.taken(*controller->state()); }, 10000)) << read.name;
    }
}
