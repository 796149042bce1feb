// The health probe against the simulator: an answer, a refusal, another status, silence and a
// drip each give the right result within the deadline, exactly once.
#include "app/HealthProbe.h"
#include "support/EngineSim.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>

namespace {

struct Outcome {
    std::optional<bool> healthy;
    int calls = 0;
    qint64 afterMs = -1;
};

Outcome probe(quint16 port, int deadlineMs) {
    Outcome outcome;
    QObject context;
    QElapsedTimer clock;
    clock.start();
    HealthProbe::run(&context, port, deadlineMs, [&](bool healthy) {
        outcome.healthy = healthy;
        ++outcome.calls;
        outcome.afterMs = clock.elapsed();
    });
    (void)QTest::qWaitFor([&] { return outcome.healthy.has_value(); }, deadlineMs + 5000);
    QTest::qWait(50); // a second call would come now
    return outcome;
}

} // namespace

TEST(HealthProbe, AnswersRefusalsStatusesAndSilence) {
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    const quint16 port = quint16(sim.port());

    const Outcome up = probe(port, 1500);
    EXPECT_EQ(up.healthy, true);
    EXPECT_EQ(up.calls, 1);
    EXPECT_EQ(sim.requests("/health").size(), 1);

    const Outcome refused = probe(TestEnvironment::reservedPort(), 1500);
    EXPECT_EQ(refused.healthy, false);
    EXPECT_EQ(refused.calls, 1);

    sim.override(QJsonObject{{"path", "/health"}, {"status", 503}, {"json", QJsonObject{{"ok", false}}}, {"times", 1}});
    const Outcome unavailable = probe(port, 1500);
    EXPECT_EQ(unavailable.healthy, false);
    EXPECT_EQ(unavailable.calls, 1);

    // Silent past the deadline: false at the deadline, not before and not much after.
    sim.override(QJsonObject{{"path", "/health"}, {"stall", true}, {"times", 1}});
    const Outcome silent = probe(port, 600);
    EXPECT_EQ(silent.healthy, false);
    EXPECT_EQ(silent.calls, 1);
    EXPECT_GE(silent.afterMs, 550);
    EXPECT_LT(silent.afterMs, 3000);

    // A late answer is no answer, and the engine is answered normally afterwards.
    sim.override(QJsonObject{{"path", "/health"}, {"delayMs", 1500}, {"times", 1}});
    const Outcome late = probe(port, 400);
    EXPECT_EQ(late.healthy, false);
    EXPECT_LT(late.afterMs, 1400);
    EXPECT_EQ(probe(port, 1500).healthy, true);
}

TEST(HealthProbe, NothingIsCalledOnceTheContextIsGone) {
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    bool called = false;
    {
        QObject context;
        HealthProbe::run(&context, quint16(sim.port()), 1500, [&](bool) { called = true; });
    }
    QTest::qWait(300);
    EXPECT_FALSE(called);
}

// A GUI thread held up past the deadline (a start-up on a loaded machine) finds the deadline due
// beside the engine's answer, which came in time: the answer counts, the stall is not the engine's.
TEST(HealthProbe, AThreadHeldUpPastTheDeadlineStillTakesTheAnswerThatCameInTime) {
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    const quint16 port = quint16(sim.port());
    struct Case {
        const char* name;
        int settleMs; // how long the loop runs before the stall: 0 stalls before the connection is seen
    };
    for (const Case& c : {Case{"stalled while connecting", 0}, Case{"stalled while the answer comes", 150}}) {
        SCOPED_TRACE(c.name);
        std::optional<bool> healthy;
        QObject context;
        HealthProbe::run(&context, port, 300, [&](bool ok) { healthy = ok; });
        if (c.settleMs > 0)
            ASSERT_TRUE(QTest::qWaitFor([&] { return !sim.requests("/health").isEmpty(); }, 5000));
        QThread::msleep(900); // the stall itself: the loop sees neither the timer nor the socket
        ASSERT_TRUE(QTest::qWaitFor([&] { return healthy.has_value(); }, 5000));
        EXPECT_EQ(healthy, true);
        sim.clearRequests();
    }
    // A silent engine still fails once the answer's own deadline has passed.
    sim.override(QJsonObject{{"path", "/health"}, {"stall", true}, {"times", 1}});
    std::optional<bool> healthy;
    QObject context;
    HealthProbe::run(&context, port, 300, [&](bool ok) { healthy = ok; });
    QThread::msleep(900);
    ASSERT_TRUE(QTest::qWaitFor([&] { return healthy.has_value(); }, 5000));
    EXPECT_EQ(healthy, false);
}
