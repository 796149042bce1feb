// The health probe read at the next tick: the same verdicts as the waiting probe (an answer, a
// refusal, another status, silence, an answer later than the deadline), and a steady engine's
// health tick that costs one wake-up instead of two.
#include "EngineHostTestSupport.h"
#include "app/DeferredHealthProbe.h"
#include "app/EngineController.h"
#include "support/EngineSim.h"
#include "support/TestEnvironment.h"
#include "support/WakeUps.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace enginehost;

namespace {
// The verdict once `afterMs` have passed since the sending, without the test thread waiting on
// the socket (the verdict is read, never waited for).
std::optional<bool> verdictAfter(quint16 port, int deadlineMs, int afterMs, bool* sent = nullptr) {
    const auto probe = DeferredHealthProbe::send(port, deadlineMs);
    if (sent) *sent = probe != nullptr;
    if (!probe) return std::nullopt;
    if (const auto early = probe->verdictAtSending()) return early;
    QTest::qWait(afterMs);
    return probe->verdict();
}

} // namespace

TEST(DeferredHealthProbe, GivesTheWaitingProbesVerdicts) {
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    const quint16 port = quint16(sim.port());
    bool sent = false;

    EXPECT_EQ(verdictAfter(port, 300, 350, &sent), true);
    EXPECT_TRUE(sent);
    EXPECT_EQ(sim.requests("/health").size(), 1);

    const auto refused = DeferredHealthProbe::send(TestEnvironment::reservedPort(), 300);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->verdictAtSending(), false) << "a refusal is known at once";

    sim.override(QJsonObject{{"path", "/health"}, {"status", 503}, {"json", QJsonObject{{"ok", false}}}, {"times", 1}});
    EXPECT_EQ(verdictAfter(port, 300, 350), false);

    // Silent: undecided within the deadline, failed after it.
    sim.override(QJsonObject{{"path", "/health"}, {"stall", true}, {"times", 1}});
    const auto silent = DeferredHealthProbe::send(port, 400);
    ASSERT_TRUE(silent);
    QTest::qWait(100);
    EXPECT_EQ(silent->verdict(), std::nullopt);
    QTest::qWait(400);
    EXPECT_EQ(silent->verdict(), false);

    // An answer that came, but later than the deadline, fails as the waiting probe's time-out would.
    sim.override(QJsonObject{{"path", "/health"}, {"delayMs", 500}, {"times", 1}});
    EXPECT_EQ(verdictAfter(port, 200, 900), false);
    sim.override(QJsonObject{{"path", "/health"}, {"delayMs", 100}, {"times", 1}});
    const auto inTime = DeferredHealthProbe::send(port, 400);
    ASSERT_TRUE(inTime);
    QTest::qWait(700);
    EXPECT_EQ(inTime->verdict(), true);
    EXPECT_EQ(inTime->verdict(), true) << "a second look sees the same answer";
}

// Steady, each tick reads the last tick's answer and sends the next: one wake-up a tick. The
// engine stalling is still noticed within two ticks and the deadline, as with the waiting probe.
TEST(DeferredHealthProbe, ASteadyEnginesTickCostsOneWakeUpAndAStallIsStillNoticed) {
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    Host host;
    EngineTimings timings = quickTimings();
    timings.healthIntervalMs = 400;
    timings.probeTimeoutMs = 150;
    EngineController engine(host.config(sim.port(), QString(), timings));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.running() && engine.healthy(); }, 5000));

    const int probesBefore = int(sim.requests("/health").size());
    const long switchesBefore = WakeUps::ofThisThread();
    WakeUps::runEventLoopFor(10 * 400 + 100);
    const long switches = WakeUps::ofThisThread() - switchesBefore;
    const int probes = int(sim.requests("/health").size()) - probesBefore;
    EXPECT_GE(probes, 9);
    EXPECT_TRUE(engine.healthy());
    // The waiting probe costs two a tick (its timer and its answer); this one, the timer alone. A
    // few more for the test's own waiting.
    EXPECT_LE(switches, probes + 4) << switches << " wake-ups for " << probes << " probes";

    sim.override(QJsonObject{{"path", "/health"}, {"stall", true}});
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.healthy(); }, 5000));
    EXPECT_LE(clock.elapsed(), 2 * 400 + 150 + 300) << "two ticks and the deadline, as before";
    EXPECT_FALSE(engine.running());
}
