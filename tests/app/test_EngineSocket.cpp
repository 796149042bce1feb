#include "app/AppSettings.h"
#include "app/EngineSocket.h"
#include "app/KeychainBridge.h"
#include "platform/UserDefaults.h"
#include "support/EngineSim.h"
#include "support/EventLoopGaps.h"
#include "support/TestSettings.h"
#include "EngineHostTestSupport.h"
#include "RecordingReceiver.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

EngineSocket::Timings timings(int pingMs, int firstBackoffMs = 100, int maxBackoffMs = 1500) {
    EngineSocket::Timings t = EngineSocket::kDefaultTimings;
    t.pingIntervalMs = pingMs;
    t.firstBackoffMs = firstBackoffMs;
    t.maxBackoffMs = maxBackoffMs;
    return t;
}

class EngineSocketTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.start()); }

    QJsonArray socketRequests() {
        QJsonArray out;
        for (const QJsonValue& r : sim.requests("/ws"))
            if (r.toObject().value("method").toString() == "WS") out.append(r);
        return out;
    }
    int wsCount(const char* key) { return sim.wsStats().value(key).toInt(); }
    int dependencyChecks() { return sim.requests("/api/health/dependencies").size(); }
    static int count(const RecordingReceiver& r, const std::string& call) {
        return int(std::count(r.calls.begin(), r.calls.end(), call));
    }
    // The socket is open on the engine's side once a client is listed.
    bool waitForClients(int n, int timeoutMs = 5000) {
        return QTest::qWaitFor([&] { return wsCount("clients") == n; }, timeoutMs);
    }
    std::unique_ptr<EngineSocket> startSocket(const EngineSocket::Timings& t, AppSettings* settings) {
        auto socket = std::make_unique<EngineSocket>(t);
        socket->setReceiver(&receiver);
        socket->start(settings);
        return socket;
    }
    // Opens a socket and has the engine speak on it, so it counts as connected.
    std::unique_ptr<EngineSocket> connectedSocket(const EngineSocket::Timings& t, AppSettings* settings) {
        auto socket = startSocket(t, settings);
        const bool open = waitForClients(1);
        EXPECT_TRUE(open);
        sim.push(QJsonObject{{"type", "agent.avatar"}});
        const bool spoke = QTest::qWaitFor([&] { return socket->connected(); }, 5000);
        EXPECT_TRUE(spoke);
        return socket;
    }

    EngineSim sim;
    RecordingReceiver receiver;
};

TEST(EngineSocketURL, FollowsTheEngineBaseAndTheRemoteToken) {
    struct Case {
        const char* engineURL;
        const char* remoteURL;
        const char* token;
        const char* expected;
    };
    const Case cases[] = {
        {"", "", "", "ws://127.0.0.1:4600/ws"},
        {"http://127.0.0.1:4600", "", "", "ws://127.0.0.1:4600/ws"},
        {"http://localhost:5000/base/?x=1", "", "", "ws://localhost:5000/ws?x=1"},
        {"", "https://box.example:8443/ui?y=2", "t0k", "wss://box.example:8443/ws?token=t0k"},
        {"", "http://10.0.0.5:4600", "a+b&c=d#e f", "ws://10.0.0.5:4600/ws?token=a%2Bb%26c%3Dd%23e%20f"},
        // Only a complete remote pairing counts: an address without a token stays local.
        {"http://127.0.0.1:4600", "https://box.example", "", "ws://127.0.0.1:4600/ws"},
    };
    const ScopedEnv defaultPort("ONDREL_ENGINE_PORT", ""); // the default local engine's port
    for (const Case& c : cases) {
        TestSettings s(QString::fromUtf8(c.engineURL));
        s.makeRemote(QString::fromUtf8(c.remoteURL), QString::fromUtf8(c.token));
        const auto url = EngineSocket::wsURL(*s.settings);
        ASSERT_TRUE(url.has_value()) << c.expected;
        EXPECT_EQ(url->toString(QUrl::FullyEncoded).toStdString(), c.expected);
    }
}

TEST_F(EngineSocketTest, LocalEngineGetsNoTokenAndFramesArriveInOrder) {
    sim.setState(QJsonObject{{"dependencies", QJsonObject{{"problems", QJsonArray{
        QJsonObject{{"title", "Node too old"}, {"agentId", "a1"}}, QJsonObject{}}}}}});
    TestSettings s(sim.baseURLString());
    auto socket = startSocket(timings(60000), s.settings.get());
    ASSERT_TRUE(waitForClients(1));
    EXPECT_FALSE(socket->connected());

    sim.push(QJsonObject{{"type", "chat.done"}, {"agentId", "a1"}});
    sim.push(QJsonObject{{"type", "agent.avatar"}});
    sim.push(QJsonObject{{"type", "agent.status"}, {"agentId", "a2"}, {"status", "thinking"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return count(receiver, "handleHealthProblems(2, Node too old, a1)") == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return count(receiver, "applyStatus(a2, thinking)") == 1; }, 5000));
    EXPECT_TRUE(socket->connected());
    std::vector<std::string> frames;
    for (const auto& call : receiver.calls)
        if (call.rfind("handleHealthProblems", 0) != 0) frames.push_back(call);
    EXPECT_EQ(frames, (std::vector<std::string>{"turnSettled(a1)", "requestRefresh()", "applyStatus(a2, thinking)"}));

    const QJsonArray opened = socketRequests();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).toObject().value("query").toString(), "");
    const QJsonArray checks = sim.requests("/api/health/dependencies");
    ASSERT_EQ(checks.size(), 1);
    EXPECT_TRUE(checks.at(0).toObject().value("headers").toObject().value("x-ondrel-token").isUndefined());
}

TEST_F(EngineSocketTest, RemoteEngineGetsItsTokenAndATokenChangeReconnectsAtTheNextTick) {
    TestSettings s;
    s.makeRemote(sim.baseURLString(), "s3cret+1/=");
    auto socket = connectedSocket(timings(150), s.settings.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dependencyChecks() == 1; }, 5000));

    auto tokenOf = [](const QJsonValue& request) {
        return QUrlQuery(request.toObject().value("query").toString()).queryItemValue("token", QUrl::FullyDecoded);
    };
    QJsonArray opened = socketRequests();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QUrlQuery(opened.at(0).toObject().value("query").toString()).queryItems().size(), 1);
    EXPECT_EQ(tokenOf(opened.at(0)), "s3cret+1/=");
    EXPECT_EQ(sim.requests("/api/health/dependencies").at(0).toObject().value("headers").toObject()
                  .value("x-ondrel-token").toString(), "s3cret+1/=");

    s.settings->setRemoteToken("fresh");
    ASSERT_TRUE(QTest::qWaitFor([&] { return socketRequests().size() == 2; }, 5000));
    EXPECT_EQ(tokenOf(socketRequests().at(1)), "fresh");
    ASSERT_TRUE(waitForClients(1));
    // A URL change goes through a real reconnection: the flag drops and the first frame checks again.
    EXPECT_FALSE(socket->connected());
    sim.push(QJsonObject{{"type", "agent.onboarded"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return dependencyChecks() == 2; }, 5000));
    EXPECT_EQ(sim.requests("/api/health/dependencies").at(1).toObject().value("headers").toObject()
                  .value("x-ondrel-token").toString(), "fresh");
}

TEST_F(EngineSocketTest, RefusedConnectionsAreRetriedWithDoublingDelaysUpToTheCap) {
    sim.setState(QJsonObject{{"refuseSockets", true}});
    TestSettings s(sim.baseURLString());
    auto socket = startSocket(timings(60000, 100, 1500), s.settings.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return socketRequests().size() >= 7; }, 15000));
    const QJsonArray attempts = socketRequests();
    const double expected[] = {100, 200, 400, 800, 1500, 1500};
    for (int i = 0; i < 6; ++i) {
        const double gap = attempts.at(i + 1).toObject().value("at").toDouble() - attempts.at(i).toObject().value("at").toDouble();
        EXPECT_GE(gap, expected[i] * 0.9) << "attempt " << i + 2;
        EXPECT_LE(gap, expected[i] + 400) << "attempt " << i + 2;
    }
    EXPECT_FALSE(socket->connected());
    EXPECT_EQ(wsCount("connections"), 0);

    // Once the engine lets it in and speaks, the delay starts again from the first step.
    sim.setState(QJsonObject{{"refuseSockets", false}});
    ASSERT_TRUE(waitForClients(1, 5000));
    sim.push(QJsonObject{{"type", "agent.avatar"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket->connected(); }, 5000));
    const int before = socketRequests().size();
    const double closedAt = sim.call("POST", "/__sim/ws/close", QJsonObject{{"code", 1011}}).toObject().value("at").toDouble();
    ASSERT_TRUE(QTest::qWaitFor([&] { return socketRequests().size() == before + 1; }, 5000));
    EXPECT_FALSE(socket->connected());
    const double gap = socketRequests().at(before).toObject().value("at").toDouble() - closedAt;
    EXPECT_GE(gap, 90);
    EXPECT_LE(gap, 500);
}

TEST_F(EngineSocketTest, OnlyASocketThatHasSpokenIsJudgedSilent) {
    TestSettings s(sim.baseURLString());
    EngineSocket::Timings t = timings(100);
    t.silenceLimitMs = 500;
    t.silenceReconnectDelayMs = 50;
    auto socket = startSocket(t, s.settings.get());

    // Before its first frame a quiet socket only gets pings, well past the limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wsCount("textPings") >= 9; }, 5000));
    EXPECT_EQ(wsCount("connections"), 1);
    EXPECT_EQ(wsCount("pings"), 0);
    const QJsonObject stats = sim.wsStats();
    for (const QJsonValue& m : stats.value("messages").toArray()) EXPECT_EQ(m.toString(), R"({"type":"ping"})");

    QSignalSpy flag(socket.get(), &EngineSocket::connectedChanged);
    sim.push(QJsonObject{{"type", "agent.avatar"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket->connected(); }, 5000));
    QElapsedTimer sinceFrame;
    sinceFrame.start();
    sim.call("POST", "/__sim/ws/stall", QJsonObject{{"stall", true}});

    ASSERT_TRUE(QTest::qWaitFor([&] { return !socket->connected(); }, 5000));
    EXPECT_GE(sinceFrame.elapsed(), 500);
    EXPECT_LE(sinceFrame.elapsed(), 500 + 100 + 400);
    EXPECT_EQ(flag.count(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wsCount("connections") == 2; }, 5000));
    EXPECT_GE(sinceFrame.elapsed(), 550);
}

// One connection per engine: a start for the engine and token already connected (each opening of
// the tray window, each showing of the main window) keeps the connection and the frames in flight;
// a start for another address reconnects at once, still connected, without a second dependency check.
TEST_F(EngineSocketTest, AStartForTheSameEngineKeepsTheConnectionAnotherAddressReconnects) {
    TestSettings s(sim.baseURLString());
    auto socket = connectedSocket(timings(60000), s.settings.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return count(receiver, "handleHealthProblems(0, nil, nil)") == 1; }, 5000));
    QSignalSpy flag(socket.get(), &EngineSocket::connectedChanged);

    socket->start(s.settings.get());
    socket->start(s.settings.get());
    EXPECT_EQ(sim.push(QJsonObject{{"type", "agent.avatar"}}), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return count(receiver, "requestRefresh()") == 2; }, 5000));
    EXPECT_EQ(wsCount("connections"), 1);
    EXPECT_TRUE(sim.wsStats().value("closeCodes").toArray().isEmpty());

    // The same engine under another address is another engine address: reconnect.
    s.settings->setEngineURLString(QStringLiteral("http://localhost:%1").arg(sim.port()));
    socket->start(s.settings.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return wsCount("connections") == 2 && wsCount("clients") == 1; }, 5000));
    EXPECT_EQ(sim.wsStats().value("closeCodes").toArray(), (QJsonArray{1001}));
    EXPECT_TRUE(socket->connected());
    EXPECT_EQ(sim.push(QJsonObject{{"type", "agent.avatar"}}), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return count(receiver, "requestRefresh()") == 3; }, 5000));
    EXPECT_EQ(dependencyChecks(), 1);
    EXPECT_EQ(flag.count(), 0);
}

// The dependency check's reply belongs to the connection that asked: one that comes back after the
// app moved to another engine does not set that engine's health pill.
TEST_F(EngineSocketTest, ALateDependencyReplyFromAnEngineLeftBehindIsDropped) {
    constexpr int kReplyDelayMs = 800;
    sim.setState(QJsonObject{{"dependencies", QJsonObject{{"problems", QJsonArray{QJsonObject{{"title", "old engine"}}}}}}});
    sim.override(QJsonObject{{"path", "/api/health/dependencies"}, {"delayMs", kReplyDelayMs},
                             {"json", QJsonObject{{"problems", QJsonArray{QJsonObject{{"title", "old engine"}}}}}}});
    EngineSim other;
    ASSERT_TRUE(other.start());
    TestSettings s(sim.baseURLString());
    auto socket = connectedSocket(timings(60000), s.settings.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dependencyChecks() == 1; }, 5000));

    s.settings->setEngineURLString(other.baseURLString());
    socket->start(s.settings.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.wsStats().value("clients").toInt() == 1; }, 5000));
    QTest::qWait(kReplyDelayMs + 700); // the old engine's reply has come and gone
    EXPECT_EQ(count(receiver, "handleHealthProblems(1, old engine, nil)"), 0);
    EXPECT_TRUE(std::none_of(receiver.calls.begin(), receiver.calls.end(),
                             [](const std::string& c) { return c.rfind("handleHealthProblems", 0) == 0; }));
}

TEST_F(EngineSocketTest, AHandshakeThatNeverCompletesCountsAsAFailure) {
    sim.setState(QJsonObject{{"stallHandshakes", true}});
    TestSettings s(sim.baseURLString());
    EngineSocket::Timings t = timings(60000, 100);
    t.handshakeTimeoutMs = 300;
    auto socket = startSocket(t, s.settings.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return socketRequests().size() >= 2; }, 5000));
    sim.setState(QJsonObject{{"stallHandshakes", false}});
    const QJsonArray attempts = socketRequests();
    const double gap = attempts.at(1).toObject().value("at").toDouble() - attempts.at(0).toObject().value("at").toDouble();
    // 300 ms of handshake and 100 ms of back-off, seen from the engine's side: the first
    // connection's own set-up can make it look a little shorter, a loaded machine longer.
    EXPECT_GE(gap, 340);
    EXPECT_LE(gap, 2000);

    ASSERT_TRUE(waitForClients(1, 5000));
    sim.push(QJsonObject{{"type", "agent.onboarded"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket->connected(); }, 5000));
}

TEST_F(EngineSocketTest, ABinaryFrameMarksTheSocketAliveAndIsOtherwiseIgnored) {
    TestSettings s(sim.baseURLString());
    auto socket = startSocket(timings(60000), s.settings.get());
    ASSERT_TRUE(waitForClients(1));
    sim.call("POST", "/__sim/ws/binary", QJsonObject{{"base64", QString::fromLatin1(QByteArray(R"({"type":"agent.avatar"})").toBase64())}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket->connected(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !receiver.calls.empty(); }, 5000));
    EXPECT_EQ(receiver.calls, (std::vector<std::string>{"handleHealthProblems(0, nil, nil)"}));
}

TEST_F(EngineSocketTest, TheDependencyReplyIsReadWhateverItsStatus) {
    sim.override(QJsonObject{{"path", "/api/health/dependencies"}, {"status", 503},
                             {"json", QJsonObject{{"problems", QJsonArray{QJsonObject{{"title", "Disk full"}}}}}}});
    TestSettings s(sim.baseURLString());
    auto socket = connectedSocket(timings(60000), s.settings.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return count(receiver, "handleHealthProblems(1, Disk full, nil)") == 1; }, 5000));
}

} // namespace

// A text frame over 16 MB closes the connection as too big, counts as a drop and is followed by a
// reconnection; one of a megabyte is an ordinary frame.
TEST_F(EngineSocketTest, AFrameOverTheLimitClosesTheConnectionAsADrop) {
    TestSettings s(sim.baseURLString());
    auto socket = connectedSocket(timings(60000), s.settings.get());
    ASSERT_EQ(sim.call("POST", "/__sim/ws/huge", QJsonObject{{"bytes", 1024 * 1024}}).toObject().value("delivered").toInt(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return count(receiver, "requestRefresh()") == 2; }, 10000));
    EXPECT_TRUE(socket->connected());

    QSignalSpy flag(socket.get(), &EngineSocket::connectedChanged);
    ASSERT_EQ(sim.call("POST", "/__sim/ws/huge", QJsonObject{{"bytes", 17 * 1024 * 1024}}).toObject().value("delivered").toInt(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !socket->connected(); }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return wsCount("connections") == 2 && wsCount("clients") == 1; }, 10000));
    EXPECT_EQ(count(receiver, "requestRefresh()"), 2); // the big frame never reached the dispatcher
    // Closed as too big; while the engine is still sending, the link may be cut before that close
    // frame is read, which the engine sees as an abnormal close. Never a "going away" of our own.
    const int code = sim.wsStats().value("closeCodes").toArray().first().toInt();
    EXPECT_TRUE(code == 1009 || code == 1006) << code;
}

// A "files.show" of four million empty items, 12 MB and so under the 16 MB cap: it is read off the
// GUI thread, which goes on turning while the frame is parsed, and its one real item still reaches
// the files box.
TEST_F(EngineSocketTest, ABigFrameUnderTheCapIsReadWithoutStallingTheGuiThread) {
    TestSettings s(sim.baseURLString());
    auto socket = connectedSocket(timings(60000), s.settings.get());
    EventLoopGaps gaps;
    gaps.start();
    const QJsonObject sent =
        sim.call("POST", "/__sim/ws/empty-files", QJsonObject{{"agentId", "a1"}, {"items", 4000000}}).toObject();
    ASSERT_EQ(sent.value("delivered").toInt(), 1);
    EXPECT_GT(sent.value("bytes").toInt(), 12000000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.fileBoxes.size() == 1; }, 60000));
    gaps.stop();
    ASSERT_EQ(receiver.fileBoxes.at(0).size(), 1);
    EXPECT_EQ(receiver.fileBoxes.at(0).at(0).relPath, "out/last.txt");
    // Parsed on the GUI thread the frame held it for half a second; what is left (taking the
    // frame off the connection) is a small part of that.
    EXPECT_LT(gaps.longestMs(), 250);
    EXPECT_TRUE(socket->connected());
}
