#include "app/AppSettings.h"
#include "app/EngineRequest.h"
#include "app/KeychainBridge.h"
#include "platform/UserDefaults.h"
#include "support/EngineSim.h"
#include "support/WakeUps.h"
#include "EngineHostTestSupport.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <optional>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

TEST(EngineRequest, PathsAndSegments) {
    const ScopedEnv defaultPort("ONDREL_ENGINE_PORT", "");
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("s.json"));
    KeychainBridge::removeAll();
    AppSettings settings(&defaults);
    EXPECT_EQ(EngineRequest::apiURL(settings, "agents").toString(), "http://127.0.0.1:4600/api/agents");
    EXPECT_EQ(EngineRequest::apiURL(settings, "agents/" + EngineRequest::segment("a/b?c#d") + "/dispatch")
                  .toString(QUrl::FullyEncoded),
              "http://127.0.0.1:4600/api/agents/a%2Fb%3Fc%23d/dispatch");
    EXPECT_EQ(EngineRequest::segment("plain-id_1"), "plain-id_1");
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 1; }, 5000));

    settings.setRemoteURLString(sim.baseURLString());
    settings.setRemoteToken("t0k");
    fetch(EngineRequest::Token::whenRemote);
    fetch(EngineRequest::Token::never);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 3; }, 5000));

    const QJsonArray seen = sim.requests("/api/agents");
    ASSERT_EQ(seen.size(), 3);
    auto token = [&](int i) { return seen.at(i).toObject().value("headers").toObject().value("x-ondrel-token"); };
    EXPECT_TRUE(token(0).isUndefined());
    EXPECT_EQ(token(1).toString(), "t0k");
    EXPECT_TRUE(token(2).isUndefined());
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
    EXPECT_EQ(conflict.json().object().value("error").toString(), "busy");
    EXPECT_TRUE(stalled.networkError);
    EXPECT_FALSE(stalled.ok());

    // A context gone before the answer: the callback never runs.
    bool ran = false;
    {
        QObject shortLived;
        EngineRequest::get(&shortLived, EngineRequest::make(settings, "agents", 3000), [&](const auto&) { ran = true; });
    }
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
    WakeUps::runEventLoopFor(1100);
    EXPECT_LE(WakeUps::ofThisThread() - before, 2) << "the deadlines of answered requests woke the thread";
}

// A reply that drips a byte at a time restarts the transfer time-out with every byte; the overall
// deadline still ends it. A reply longer than the request allows is cut off and fails.
TEST(EngineRequest, ADrippingReplyEndsAtItsDeadlineAndALongOneAtItsLimit) {
    EngineSim sim;
    ASSERT_TRUE(sim.start());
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
        drippedAfter = clock.elapsed();
    });
    QNetworkRequest limited = EngineRequest::make(settings, "long", 5000);
    EngineRequest::setMaxReplyBytes(limited, 64 * 1024);
    EngineRequest::get(&context, limited, [&](const auto& r) { longer = r; });
    QNetworkRequest fits = EngineRequest::make(settings, "short", 5000);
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
