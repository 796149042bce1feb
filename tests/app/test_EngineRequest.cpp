/*
 * Checks how engine requests are built from settings, sent, bounded and answered. Apart from the
 * pure path checks, each test starts a simulated engine, points settings kept in a temporary file
 * at it, sends requests and runs the event loop until a callback has stored its reply. Assertions
 * then look at that reply, and often at what the simulator recorded as received. The engine
 * address is put into the defaults before the settings object is built over them. Callbacks write
 * to locals by reference, so the waits must finish before those locals go.
 */
#include "app/AppSettings.h"
#include "app/EngineRequest.h"
#include "app/KeychainBridge.h"
#include "platform/UserDefaults.h"
#include "support/EngineSim.h"
#include "support/WakeUps.h"
#include "EngineHostTestSupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <memory>
#include <optional>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

TEST(EngineRequest, PathsAndSegments) {
    // An empty variable lets the default port 4600 apply, whatever the environment of the test run
    // holds.
    const ScopedEnv defaultPort("ONDREL_ENGINE_PORT", "");
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("s.json"));
    KeychainBridge::removeAll();
    AppSettings settings(&defaults);
    EXPECT_EQ(EngineRequest::apiURL(settings, "agents").toString(), "http://127.0.0.1:4600/api/agents");
    // Unescaped, the "/" would add a segment, the "?" would start a query and the "#" a fragment,
    // and "/dispatch" would no longer be part of the path.
    EXPECT_EQ(EngineRequest::apiURL(settings, "agents/" + EngineRequest::segment("a/b?c#d") + "/dispatch")
                  .toString(QUrl::FullyEncoded),
              "http://127.0.0.1:4600/api/agents/a%2Fb%3Fc%23d/dispatch");
    EXPECT_EQ(EngineRequest::segment("plain-id_1"), "plain-id_1");
    // If ".." were left bare, "agents/../x" would resolve to "/api/x", a different endpoint.
    EXPECT_NE(EngineRequest::apiURL(settings, "agents/" + EngineRequest::segment("..") + "/x").path(), "/api/x");
    EXPECT_EQ(EngineRequest::make(settings, "agents", 3000).transferTimeout(), 3000);
}

TEST(EngineRequest, TheTokenGoesOnlyToARemoteEngine) {
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("s.json"));
    KeychainBridge::removeAll();
    defaults.setValue("engineURL", sim.baseURLString());
    AppSettings settings(&defaults);
    QObject context;

    int done = 0;
    auto fetch = [&](EngineRequest::Token token) {
        EngineRequest::get(&context, EngineRequest::make(settings, "agents", 3000, token),
                           [&](const EngineRequest::Reply&) { ++done; });
    };
    fetch(EngineRequest::Token::whenRemote);
    // The local request must be finished before the settings change, so that it is surely the
    // first one recorded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 1; }, 5000));

    // The address stays the same. What makes the engine remote is the remote address and token in
    // the settings, not where the requests go.
    settings.setRemoteURLString(sim.baseURLString());
    settings.setRemoteToken("t0k");
    fetch(EngineRequest::Token::whenRemote);
    fetch(EngineRequest::Token::never);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 3; }, 5000));

    const QJsonArray seen = sim.requests("/api/agents");
    ASSERT_EQ(seen.size(), 3);
    // An undefined value means the header was not sent at all, which is stricter than an empty
    // one.
    auto token = [&](int i) { return seen.at(i).toObject().value("headers").toObject().value("x-ondrel-token"); };
    EXPECT_TRUE(token(0).isUndefined());
    EXPECT_EQ(token(1).toString(), "t0k");
    EXPECT_TRUE(token(2).isUndefined());
    // Removes the token stored above, so that later tests do not begin with it.
    KeychainBridge::removeAll();
}

TEST(EngineRequest, FailuresAndStatusesReachTheCallback) {
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    sim.override(QJsonObject{{"path", "/api/agents"}, {"status", 409}, {"json", QJsonObject{{"error", "busy"}}}, {"times", 1}});
    sim.override(QJsonObject{{"path", "/api/slow"}, {"stall", true}});
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("s.json"));
    defaults.setValue("engineURL", sim.baseURLString());
    AppSettings settings(&defaults);
    QObject context;
    EngineRequest::Reply conflict, stalled;
    bool gotConflict = false, gotStalled = false;
    EngineRequest::get(&context, EngineRequest::make(settings, "agents", 3000), [&](const auto& r) { conflict = r; gotConflict = true; });
    EngineRequest::get(&context, EngineRequest::make(settings, "slow", 300), [&](const auto& r) { stalled = r; gotStalled = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return gotConflict && gotStalled; }, 5000));
    EXPECT_EQ(conflict.status, 409);
    EXPECT_FALSE(conflict.ok());
    // An error status still delivers its body, so a caller can read the engine's reason even
    // though ok() is false.
    EXPECT_EQ(conflict.json().object().value("error").toString(), "busy");
    EXPECT_TRUE(stalled.networkError);
    EXPECT_FALSE(stalled.ok());

    // A context gone before the answer: the callback never runs.
    bool ran = false;
    {
        // Destroyed at the end of the block, before the event loop has had a chance to deliver the
        // answer.
        QObject shortLived;
        EngineRequest::get(&shortLived, EngineRequest::make(settings, "agents", 3000), [&](const auto&) { ran = true; });
    }
    // Runs the event loop for a while, so that a callback wrongly kept alive would have time to
    // fire.
    QTest::qWait(300);
    EXPECT_FALSE(ran);
}

// A request's deadline goes with its reply: once answered, nothing wakes the thread when the
// deadline would have come (each poll round of an idle app paid a wake-up for that).
TEST(EngineRequest, AnAnsweredRequestWakesNobodyAtItsDeadline) {
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("s.json"));
    defaults.setValue("engineURL", sim.baseURLString());
    AppSettings settings(&defaults);
    QObject context;
    int answered = 0;
    // Deadlines apart enough that each would be a wake-up of its own.
    for (int deadlineMs : {300, 450, 600, 750, 900})
        EngineRequest::get(&context, EngineRequest::make(settings, "agents", deadlineMs), [&](const auto& r) {
            EXPECT_TRUE(r.ok());
            ++answered;
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered == 5; }, 5000));
    WakeUps::runEventLoopFor(50); // the replies' own clean-up
    const long before = WakeUps::ofThisThread();
    // Longer than the last deadline of 900 ms, so a timer left behind by an answered request would
    // go off inside the measured span.
    WakeUps::runEventLoopFor(1100);
    // Five leftover deadlines would show as about five wake-ups; the allowance of 2 leaves room
    // for unrelated ones.
    EXPECT_LE(WakeUps::ofThisThread() - before, 2) << "the deadlines of answered requests woke the thread";
}

// A reply that drips a byte at a time restarts the transfer time-out with every byte; the overall
// deadline still ends it. A reply longer than the request allows is cut off and fails.
TEST(EngineRequest, ADrippingReplyEndsAtItsDeadlineAndALongOneAtItsLimit) {
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    // A byte every 50 ms never leaves the 400 ms gap that a transfer time-out needs, so only the
    // overall deadline can end this reply.
    sim.override(QJsonObject{{"path", "/api/drip"}, {"drip", true}, {"dripMs", 50}});
    sim.override(QJsonObject{{"path", "/api/long"}, {"rawBytes", 2 * 1024 * 1024}});
    sim.override(QJsonObject{{"path", "/api/short"}, {"rawBytes", 1000}});
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("s.json"));
    defaults.setValue("engineURL", sim.baseURLString());
    AppSettings settings(&defaults);
    QObject context;

    std::optional<EngineRequest::Reply> dripped, longer, shorter;
    QElapsedTimer clock;
    clock.start();
    qint64 drippedAfter = 0;
    EngineRequest::get(&context, EngineRequest::make(settings, "drip", 400), [&](const auto& r) {
        dripped = r;
        // Taken inside the callback, because the wait below ends only with the slowest of the
        // three requests.
        drippedAfter = clock.elapsed();
    });
    QNetworkRequest limited = EngineRequest::make(settings, "long", 5000);
    // 2 MiB against a limit of 64 KiB. The failed reply carries an empty body, not the part
    // received before the cut.
    EngineRequest::setMaxReplyBytes(limited, 64 * 1024);
    EngineRequest::get(&context, limited, [&](const auto& r) { longer = r; });
    QNetworkRequest fits = EngineRequest::make(settings, "short", 5000);
    // The same limit with a reply of 1000 bytes: setting a limit must not disturb a reply that
    // fits.
    EngineRequest::setMaxReplyBytes(fits, 64 * 1024);
    EngineRequest::get(&context, fits, [&](const auto& r) { shorter = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return dripped && longer && shorter; }, 10000));
    EXPECT_TRUE(dripped->networkError);
    EXPECT_LT(drippedAfter, 3000);
    EXPECT_TRUE(longer->networkError);
    EXPECT_TRUE(longer->body.isEmpty());
    EXPECT_FALSE(shorter->networkError);
    EXPECT_EQ(shorter->body.size(), 1000);
}

namespace {
// Settings of their own pointed at the simulator.
struct SimSettings {
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("s.json")};
    std::unique_ptr<AppSettings> settings;
    explicit SimSettings(const EngineSim& sim) {
        KeychainBridge::removeAll();
        defaults.setValue("engineURL", sim.baseURLString());
        // Built here and not in an initializer, because the engine address has to be in the
        // defaults first.
        settings = std::make_unique<AppSettings>(&defaults);
    }
    ~SimSettings() { KeychainBridge::removeAll(); }
};
} // namespace

// Qt's HTTP client decodes "%2E" and removes dot segments; an id "." or ".." must still reach the
// engine as the one segment it is, never name another endpoint.
TEST(EngineRequest, EveryIdReachesTheEngineAsTheOneSegmentItIs) {
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    SimSettings local(sim);
    AppSettings& settings = *local.settings;
    // Only "." and ".." are dot segments, so "..." goes out unchanged. The id "%2E" has its
    // percent sign escaped to "%252E"; otherwise the engine would decode it to ".".
    struct Row {
        QString id;
        QString onTheWire;
    };
    const std::vector<Row> rows = {
        {".", "%2E"}, {"..", "%2E%2E"}, {"...", "..."}, {"a.b", "a.b"}, {"a/b", "a%2Fb"}, {"%2E", "%252E"},
        {QString::fromUtf8("ü x"), "%C3%BC%20x"},
    };
    // Local has to come first, because the remote address and token stay set once the second pass
    // has stored them.
    for (bool remote : {false, true}) {
        if (remote) {
            settings.setRemoteURLString(sim.baseURLString());
            settings.setRemoteToken("t0k");
        }
        for (const Row& row : rows) {
            SCOPED_TRACE((row.id + (remote ? " remote" : " local")).toStdString());
            // Each row must find exactly one request below, so those of the row before are
            // cleared.
            sim.clearRequests();
            const QString segment = EngineRequest::segment(row.id);
            QObject context;
            std::optional<EngineRequest::Reply> reply;
            EngineRequest::postJson(&context,
                                    EngineRequest::make(settings, "agents/" + segment + "/quarantine/" + segment + "/approve", 3000),
                                    QJsonDocument(QJsonObject{{"n", 1}}), [&](const EngineRequest::Reply& r) { reply = r; });
            ASSERT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, 5000));
            EXPECT_EQ(reply->status, 200) << "the path named no route";
            const QJsonObject params = reply->json().object().value("params").toObject();
            // The engine's decoded parameters must equal the original id, which proves the whole
            // round trip and not only the escaping.
            EXPECT_EQ(params.value("agent").toString(), row.id);
            EXPECT_EQ(params.value("item").toString(), row.id);
            // Searched by prefix and not by the expected path, so a request that went to another
            // endpoint is seen as well.
            const QJsonArray seen = sim.requestsWithPrefix("/api/");
            ASSERT_EQ(seen.size(), 1);
            const QJsonObject request = seen.at(0).toObject();
            // Compared in upper case because the hex digits of an escape may be written either
            // way: "%2f" and "%2F" mean the same.
            EXPECT_EQ(request.value("path").toString().toUpper(),
                      ("/api/agents/" + row.onTheWire + "/quarantine/" + row.onTheWire + "/approve").toUpper());
            EXPECT_EQ(request.value("body").toString(), R"({"n":1})");
            EXPECT_EQ(request.value("headers").toObject().value("content-type").toString(), "application/json");
            // A missing header also reads as an empty string here, which is what the local pass
            // expects.
            EXPECT_EQ(request.value("headers").toObject().value("x-ondrel-token").toString(), remote ? "t0k" : "");
        }
    }
}

// What a request whose path goes out as it is meets on the way: the same answers, limits and
// failures as any other request.
TEST(EngineRequest, ADotSegmentPathMeetsTheSameLimitsAndFailures) {
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    SimSettings local(sim);
    const QString dots = "agents/" + EngineRequest::segment("..") + "/";
    // The path as the simulator receives it, still escaped; the overrides below are keyed by this
    // form.
    const QString wire = "/api/agents/%2E%2E/";
    sim.override(QJsonObject{{"path", wire + "conflict"}, {"status", 409}, {"json", QJsonObject{{"error", "busy"}}}});
    sim.override(QJsonObject{{"path", wire + "chunked"}, {"chunks", QJsonArray{R"({"a":)", "1", "}"}}});
    sim.override(QJsonObject{{"path", wire + "stall"}, {"stall", true}});
    sim.override(QJsonObject{{"path", wire + "drip"}, {"drip", true}, {"dripMs", 50}});
    sim.override(QJsonObject{{"path", wire + "long"}, {"rawBytes", 2 * 1024 * 1024}});
    sim.override(QJsonObject{{"path", wire + "drop"}, {"drop", true}});
    struct Row {
        const char* name;
        int timeoutMs;
        int status;
        bool networkError;
        bool tooLong;
        QByteArray body;
    };
    // A failed request reports status 0 and no body. The three chunks join to {"a":1}, and a reply
    // over the limit sets tooLong as well as networkError.
    const std::vector<Row> rows = {
        {"conflict", 3000, 409, false, false, R"({"error":"busy"})"},
        {"chunked", 3000, 200, false, false, R"({"a":1})"},
        {"stall", 300, 0, true, false, {}},
        {"drip", 400, 0, true, false, {}},
        {"long", 3000, 0, true, true, {}},
        {"drop", 3000, 0, true, false, {}},
    };
    QObject context;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QNetworkRequest request = EngineRequest::make(*local.settings, dots + row.name, row.timeoutMs);
        // 1 MiB: half of what "long" sends and far above the other replies.
        EngineRequest::setMaxReplyBytes(request, 1024 * 1024);
        std::optional<EngineRequest::Reply> reply;
        QElapsedTimer clock;
        clock.start();
        EngineRequest::get(&context, request, [&](const EngineRequest::Reply& r) { reply = r; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, 5000));
        EXPECT_EQ(reply->status, row.status);
        EXPECT_EQ(reply->networkError, row.networkError);
        EXPECT_EQ(reply->tooLong, row.tooLong);
        EXPECT_EQ(reply->body, row.body);
        // Below the 3000 ms time-out of the "long" and "drop" rows, so these must fail for their
        // own reason and not by running out of time.
        EXPECT_LT(clock.elapsed(), 2500);
    }
    // Aborted, it ends at once as a failure; an engine that is not there is one too.
    std::optional<EngineRequest::Reply> aborted;
    // Uses send instead of get because the test needs the returned reply object to abort it.
    QNetworkReply* inFlight = EngineRequest::send(&context, "GET", EngineRequest::make(*local.settings, dots + "stall", 3000),
                                                  QByteArray(), [&](const EngineRequest::Reply& r) { aborted = r; });
    ASSERT_NE(inFlight, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sim.requests(wire + "stall").isEmpty(); }, 5000));
    inFlight->abort();
    // Checked without running the event loop: abort() itself has to call the callback before it
    // returns.
    ASSERT_TRUE(aborted.has_value());
    EXPECT_TRUE(aborted->networkError);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requests(wire + "stall").last()["closedEarly"].toBool(); }, 3000));
    // The settings keep the old address, where nothing listens any more, so the next request
    // cannot connect.
    sim.stop();
    std::optional<EngineRequest::Reply> refused;
    EngineRequest::get(&context, EngineRequest::make(*local.settings, dots + "x", 3000), [&](const auto& r) { refused = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return refused.has_value(); }, 5000));
    EXPECT_TRUE(refused->networkError);
}
