// The supervisor against real processes: the engine simulator launched as its engine on a port of
// the test's own, adopted, crashed, stopped and swept.
#include "EngineHostTestSupport.h"
#include "app/EngineRequest.h"
#include "app/KeychainBridge.h"
#include "platform/AppBundle.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

using namespace enginehost;

namespace {

QString restartLine(const char* delay, int attempt) {
    return QStringLiteral("engine exited \u2014 restarting in %1s (attempt %2/5)").arg(delay).arg(attempt);
}

const QString kGaveUpLine = QStringLiteral(
    "engine kept crashing (5 rapid restarts) \u2014 stopped auto-restart. Check the log, then Try again.");

// Every value lastLogLine took, in order.
struct LineRecorder {
    explicit LineRecorder(EngineController& engine) {
        QObject::connect(&engine, &EngineController::lastLogLineChanged, &context,
                         [this, &engine] { lines << engine.lastLogLine(); });
    }
    QStringList restartLines() const { return lines.filter(QStringLiteral("engine exited")); }
    QObject context;
    QStringList lines;
};

// How long each scheduled restart waited: from awaitingRespawn true to the start that cleared it.
struct RespawnClock {
    explicit RespawnClock(EngineController& engine) {
        clock.start();
        QObject::connect(&engine, &EngineController::awaitingRespawnChanged, &context, [this, &engine] {
            if (engine.awaitingRespawn()) {
                since = clock.elapsed();
            } else if (since >= 0) {
                waits << clock.elapsed() - since;
                since = -1;
            }
        });
    }
    QObject context;
    QElapsedTimer clock;
    qint64 since = -1;
    QList<qint64> waits;
};

} // namespace

TEST(EngineController, LaunchesTheEngineWithItsEnvironmentAndBecomesHealthy) {
    const quint16 port = TestEnvironment::reservedPort();
    FakeSidecar sidecar(port);
    Host host;
    EngineController engine(host.config(port, sidecar.dir()));
    LineRecorder recorder(engine);
    QSignalSpy launched(&engine, &EngineController::launched);

    engine.beginStart();
    EXPECT_TRUE(engine.starting());
    EXPECT_EQ(engine.status(), EngineController::Status::starting);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.healthy(); }, 15000));
    EXPECT_TRUE(engine.running());
    EXPECT_TRUE(engine.everHealthy());
    EXPECT_FALSE(engine.starting());
    EXPECT_EQ(engine.status(), EngineController::Status::up);
    ASSERT_EQ(launched.count(), 1);
    EXPECT_TRUE(recorder.lines.contains("using installed system Node: " + realNode()));

    // The engine's output reaches the log and the status line.
    const QString listening = QStringLiteral("engine-sim listening on http://127.0.0.1:%1").arg(port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.logText().contains(listening); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.lastLogLine() == listening; }, 5000));
    const QString marker = QStringLiteral(" \u00B7 launch %1 %2 \u00B7 app %3 \u00B7 agents %4/ondrel =====\n")
                               .arg(realNode(), sidecar.entry(), AppBundle::appVersion(), TestEnvironment::home());
    EXPECT_TRUE(host.logText().contains(marker)) << host.logText().toStdString();

    // What the engine was started with.
    QJsonObject seen;
    ASSERT_EQ(httpStatus(port, "/__sim/process", &seen), 200);
    EXPECT_EQ(seen.value("pid").toInteger(), engine.processId());
    EXPECT_EQ(seen.value("argv").toArray().first().toString(), sidecar.entry());
    EXPECT_EQ(seen.value("cwd").toString(), QDir::currentPath());
    EXPECT_EQ(seen.value("webDist").toString(), sidecar.dir() + "/web-dist");
    EXPECT_EQ(seen.value("appVersion").toString(), AppBundle::appVersion());
    const KeychainBridge::Lookup key = KeychainBridge::lookup("vaultMasterKey");
    ASSERT_EQ(key.kind, KeychainBridge::Lookup::Kind::found);
    EXPECT_EQ(seen.value("masterKeySha256").toString(),
              QCryptographicHash::hash(key.value.toUtf8(), QCryptographicHash::Sha256).toHex());

    // A second start while it runs does nothing.
    engine.beginStart();
    EXPECT_FALSE(engine.starting());
    EXPECT_EQ(launched.count(), 1);
    engine.stop(true);
}

// Runs an engine that crashes at every start until the supervisor gives up, and checks each
// restart's status line and delay, the give-up line and its run marker.
static void expectBurstUntilGivingUp(EngineController& engine, Host& host, const QStringList& delayTexts,
                              const QList<qint64>& delaysMs) {
    LineRecorder recorder(engine);
    RespawnClock respawns(engine);
    engine.beginStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.gaveUp(); }, 60000));
    QStringList lines;
    for (int i = 0; i < delayTexts.size(); ++i) lines << restartLine(delayTexts[i].toUtf8().constData(), i + 1);
    EXPECT_EQ(recorder.restartLines(), lines);
    ASSERT_EQ(respawns.waits.size(), delaysMs.size());
    for (int i = 0; i < delaysMs.size(); ++i) {
        EXPECT_GE(respawns.waits[i], delaysMs[i] - 5) << "restart " << i + 1;
        EXPECT_LT(respawns.waits[i], delaysMs[i] + 300) << "restart " << i + 1;
    }
    EXPECT_EQ(engine.lastLogLine(), kGaveUpLine);
    EXPECT_FALSE(engine.running());
    EXPECT_FALSE(engine.awaitingRespawn());
    EXPECT_EQ(engine.status(), EngineController::Status::down);
    const QString log = host.logText();
    EXPECT_EQ(log.count(QStringLiteral(" \u00B7 launch ")), 6);
    EXPECT_TRUE(log.contains(QStringLiteral(" \u00B7 GAVE UP after 5 rapid restarts =====\n")));
    EXPECT_TRUE(log.contains("engine-sim: crashing on start"));
}

TEST(EngineController, RestartsACrashingEngineWithDoublingDelaysThenGivesUp) {
    const quint16 port = TestEnvironment::reservedPort();
    FakeSidecar sidecar(port, {"--crash-on-start"});
    Host host;
    EngineController engine(host.config(port, sidecar.dir()));
    expectBurstUntilGivingUp(engine, host, {"0.1", "0.2", "0.4", "0.8", "1.6"}, {100, 200, 400, 800, 1600});
    EXPECT_EQ(sidecar.launches(), 6);

    // Given up, further starts are refused until the user starts it again.
    engine.beginStart();
    EXPECT_EQ(sidecar.launches(), 6);
    engine.startOnUsersBehalf();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidecar.launches() == 7; }, 10000));
    engine.stop(true);
}

// The same burst at the real delays: 0.8, 1.6, 3.2, 6.4 and 12.8 s.
TEST(EngineController, RestartDelaysAtTheRealTimings) {
    const quint16 port = TestEnvironment::reservedPort();
    FakeSidecar sidecar(port, {"--crash-on-start"});
    Host host;
    EngineController engine(host.config(port, sidecar.dir(), EngineTimings()));
    expectBurstUntilGivingUp(engine, host, {"0.8", "1.6", "3.2", "6.4", "12.8"}, {800, 1600, 3200, 6400, 12800});
}

// Up longer than the uptime reset since its launch: the next failure starts a new burst.
TEST(EngineController, AFailureAfterEnoughUptimeCountsAsTheFirstAgain) {
    const quint16 port = TestEnvironment::reservedPort();
    FakeSidecar sidecar(QList<quint16>{port},
                        QList<QStringList>{{"--crash-on-start"}, {"--crash-on-start"}, {"--crash-after=3"}});
    Host host;
    EngineTimings timings = quickTimings();
    // Well apart from both lives, so a slow start under load still counts as short.
    timings.uptimeResetMs = 1500;
    EngineController engine(host.config(port, sidecar.dir(), timings));
    LineRecorder recorder(engine);

    engine.beginStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.restartLines().size() == 4; }, 25000));
    engine.stop(true);
    EXPECT_EQ(recorder.restartLines(),
              (QStringList{restartLine("0.1", 1), restartLine("0.2", 2), restartLine("0.1", 1), restartLine("0.1", 1)}));
    EXPECT_FALSE(engine.gaveUp());
}

TEST(EngineController, AdoptsAnEngineAlreadyAnswering) {
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    Host host;
    FakeSidecar sidecar(sim.port());

    // At a start: adopted, nothing swept or launched.
    {
        EngineController engine(host.config(sim.port(), sidecar.dir()));
        QSignalSpy launched(&engine, &EngineController::launched);
        engine.setRespawnAttempts(3);
        engine.beginStart();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.starting(); }, 5000));
        EXPECT_EQ(engine.lastLogLine(), QStringLiteral("adopted an engine already listening on :%1").arg(sim.port()));
        EXPECT_TRUE(engine.running());
        EXPECT_TRUE(engine.healthy());
        EXPECT_EQ(engine.respawnAttempts(), 0);
        EXPECT_EQ(launched.count(), 0);
        EXPECT_EQ(sidecar.launches(), 0);
        EXPECT_EQ(sim.process().state(), QProcess::Running);
    }
    // Idle, the next health tick adopts it.
    {
        EngineTimings timings = quickTimings();
        timings.healthIntervalMs = 100;
        EngineController engine(host.config(sim.port(), sidecar.dir(), timings));
        engine.setRespawnAttempts(2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine.running() && engine.healthy(); }, 5000));
        EXPECT_EQ(engine.respawnAttempts(), 0);
        EXPECT_EQ(engine.status(), EngineController::Status::up);
        EXPECT_EQ(sidecar.launches(), 0);
        engine.setGaveUp(true); // healthy wins over every other flag
        EXPECT_EQ(engine.status(), EngineController::Status::up);
    }
}

TEST(EngineController, AfterAStopAnEngineThatStillAnswersIsNotAdopted) {
    EngineSim sim({"--ignore-sigterm"}); // survives the stop's sweep
    ASSERT_TRUE(sim.start());
    Host host;
    EngineTimings timings = quickTimings();
    timings.healthIntervalMs = 100;
    EngineController engine(host.config(sim.port(), QString(), timings));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.healthy(); }, 5000));
    engine.stop(false);
    EXPECT_FALSE(engine.running());
    EXPECT_FALSE(engine.healthy());
    const int probesBefore = sim.requests("/health").size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requests("/health").size() >= probesBefore + 3; }, 5000));
    EXPECT_FALSE(engine.running());
    EXPECT_FALSE(engine.healthy());
    EXPECT_EQ(engine.status(), EngineController::Status::down);
    sim.process().kill();
}

TEST(EngineController, HealthMonitorNeedsTwoFailuresThenRestartsWithTheAppsOwnEngine) {
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    FakeSidecar sidecar(sim.port());
    Host host;
    EngineTimings timings = quickTimings();
    timings.healthIntervalMs = 150;
    EngineController engine(host.config(sim.port(), sidecar.dir(), timings));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.running() && engine.healthy(); }, 5000));

    // One failed probe changes nothing.
    sim.override(QJsonObject{{"path", "/health"}, {"status", 503}, {"times", 1}});
    const int before = sim.requests("/health").size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requests("/health").size() >= before + 2; }, 5000));
    EXPECT_TRUE(engine.running());
    EXPECT_TRUE(engine.healthy());
    EXPECT_FALSE(engine.awaitingRespawn());

    // Two in a row: not running, not healthy, a restart as the first of a burst (nothing was
    // launched yet), which sweeps the adopted engine and launches the app's own.
    sim.override(QJsonObject{{"path", "/health"}, {"status", 503}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.awaitingRespawn(); }, 5000));
    EXPECT_FALSE(engine.running());
    EXPECT_FALSE(engine.healthy());
    EXPECT_EQ(engine.lastLogLine(), restartLine("0.1", 1));
    EXPECT_EQ(engine.status(), EngineController::Status::starting);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.process().state() == QProcess::NotRunning; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.healthy() && engine.hasProcess(); }, 15000));
    EXPECT_EQ(sidecar.launches(), 1);
    engine.stop(true);
}

// A route of the engine that answers a byte at a time, asked again and again, holds every
// connection the shared network manager has for the engine; the health probe goes on its own and
// the healthy engine is neither written off nor swept.
TEST(EngineController, ADrippingRouteDoesNotStarveTheHealthProbe) {
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    Host host;
    EngineTimings timings = quickTimings();
    timings.healthIntervalMs = 150;
    timings.probeTimeoutMs = 400;
    EngineController engine(host.config(sim.port(), QString(), timings));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.running() && engine.healthy(); }, 5000));

    sim.override(QJsonObject{{"path", "/api/agents"}, {"drip", true}, {"dripMs", 1000}});
    QObject context;
    for (int i = 0; i < 12; ++i) {
        EngineRequest::get(&context, EngineRequest::makeAbsolute(sim.baseURL().resolved(QUrl("/api/agents")), 60000),
                           [](const EngineRequest::Reply&) {});
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requests("/api/agents").size() >= 6; }, 5000));
    const int probes = sim.requests("/health").size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requests("/health").size() >= probes + 8; }, 10000));
    EXPECT_TRUE(engine.healthy());
    EXPECT_TRUE(engine.running());
    EXPECT_FALSE(engine.awaitingRespawn());
    EXPECT_EQ(engine.healthFailures(), 0);
    EXPECT_EQ(sim.process().state(), QProcess::Running);
    engine.stop(false);
    sim.clearOverrides();
}

// Our own engine accepts connections but never answers: the supervisor stops it (it ignores the
// polite request, so it is killed after the stop deadline) and launches a fresh one, which answers.
TEST(EngineController, AHungEngineOfOurOwnIsStoppedAndRelaunched) {
    const quint16 port = TestEnvironment::reservedPort();
    FakeSidecar sidecar(QList<quint16>{port}, QList<QStringList>{{"--no-health", "--ignore-sigterm"}, {}});
    Host host;
    EngineTimings timings = quickTimings();
    timings.healthIntervalMs = 150;
    timings.probeTimeoutMs = 300;
    timings.stopWaitMs = 500;
    timings.firstHealthWindowMs = 3000; // a new engine's grace before the monitor judges it
    EngineController engine(host.config(port, sidecar.dir(), timings));
    QSignalSpy launched(&engine, &EngineController::launched);
    engine.beginStart();
    ASSERT_TRUE(launched.wait(15000));
    const qint64 hung = engine.processId();
    ASSERT_TRUE(QTest::qWaitFor([&] { return httpStatus(port, "/__sim/process") == 200; }, 10000));

    // Two failed probes: written off, stopped, and restarted once it is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.awaitingRespawn(); }, 10000));
    EXPECT_EQ(engine.lastLogLine(), restartLine("0.1", 1));
    EXPECT_EQ(engine.status(), EngineController::Status::starting);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !processAlive(hung); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.healthy(); }, 15000));
    EXPECT_EQ(launched.count(), 2);
    EXPECT_NE(engine.processId(), hung);
    EXPECT_EQ(sidecar.launches(), 2);
    EXPECT_FALSE(engine.gaveUp());
    engine.stop(true);
}

// An engine that never answers lives on past the uptime reset (its first-health grace, then two
// failed probes) but was never up: each restart counts, and it reaches the give-up as a crashing
// one does.
TEST(EngineController, AHungEngineReachesTheGiveUpLikeACrashingOne) {
    const quint16 port = TestEnvironment::reservedPort();
    FakeSidecar sidecar(port, {"--no-health"});
    Host host;
    EngineTimings timings = quickTimings();
    timings.healthIntervalMs = 100;
    timings.probeTimeoutMs = 200;
    timings.stopWaitMs = 500;
    timings.respawnBaseDelayMs = 20;
    timings.firstHealthWindowMs = 1000;
    timings.uptimeResetMs = 500; // each hung engine lives well past it
    EngineController engine(host.config(port, sidecar.dir(), timings));
    LineRecorder recorder(engine);
    engine.beginStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.gaveUp(); }, 60000))
        << recorder.restartLines().join('\n').toStdString();
    EXPECT_EQ(recorder.restartLines(), (QStringList{restartLine("0.0", 1), restartLine("0.0", 2), restartLine("0.1", 3),
                                                    restartLine("0.2", 4), restartLine("0.3", 5)}));
    EXPECT_EQ(engine.lastLogLine(), kGaveUpLine);
    EXPECT_EQ(sidecar.launches(), 6);
    EXPECT_TRUE(host.logText().contains(QStringLiteral(" \u00B7 GAVE UP after 5 rapid restarts =====\n")));
    engine.stop(true);
}

// After a give-up an engine that answers again (the user started one by hand) clears the down
// state: the screens do not keep saying "stopped auto-restart" while the engine is up.
TEST(EngineController, AHealthAnswerAfterAGiveUpClearsIt) {
    const quint16 port = TestEnvironment::reservedPort();
    FakeSidecar sidecar(port, {"--crash-on-start"});
    Host host;
    EngineTimings timings = quickTimings();
    timings.healthIntervalMs = 150; // failures while nothing runs are only counted
    EngineController engine(host.config(port, sidecar.dir(), timings));
    engine.beginStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.gaveUp(); }, 20000));
    EXPECT_EQ(engine.status(), EngineController::Status::down);

    QSignalSpy gaveUpChanged(&engine, &EngineController::gaveUpChanged);
    EngineSim byHand({"--port", QString::number(port)});
    ASSERT_TRUE(byHand.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.healthy(); }, 5000));
    EXPECT_FALSE(engine.gaveUp());
    EXPECT_EQ(gaveUpChanged.count(), 1);
    EXPECT_TRUE(engine.running());
    EXPECT_EQ(engine.status(), EngineController::Status::up);
    engine.stop(true);
}

TEST(EngineController, WaitsForTheFirstHealthWithReprobesUntilItsDeadline) {
    struct Case {
        const char* name;
        int healthAfterMs;
        int windowMs;
        bool healthyInWindow;
    } cases[] = {{"answers late", 700, 60000, true}, {"answers after the window", 1500, 300, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quint16 port = TestEnvironment::reservedPort();
        FakeSidecar sidecar(port, {QStringLiteral("--health-after=%1").arg(c.healthAfterMs)});
        Host host;
        EngineTimings timings = quickTimings();
        timings.firstHealthWindowMs = c.windowMs;
        EngineController engine(host.config(port, sidecar.dir(), timings));
        QElapsedTimer clock;
        clock.start();
        engine.beginStart();
        const bool healthy = QTest::qWaitFor([&] { return engine.healthy(); }, c.healthAfterMs + 2500);
        EXPECT_EQ(healthy, c.healthyInWindow);
        if (c.healthyInWindow) {
            EXPECT_GE(clock.elapsed(), c.healthAfterMs);
        } else {
            // Gave up probing when the window closed: the engine answers now, but nobody asked.
            EXPECT_EQ(httpStatus(port, "/health"), 200);
            EXPECT_TRUE(engine.running());
        }
        engine.stop(true);
    }
}

TEST(EngineController, StopWaitsForTheEngineAndSweepsItsPortOnly) {
    const quint16 port = TestEnvironment::reservedPort();
    FakeSidecar sidecar(port);
    Host host;
    EngineController engine(host.config(port, sidecar.dir()));
    engine.beginStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.healthy(); }, 15000));
    const qint64 pid = engine.processId();
    EngineSim elsewhere;
    ASSERT_TRUE(elsewhere.start());

    QElapsedTimer clock;
    clock.start();
    engine.stop(true);
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_FALSE(processAlive(pid));
    EXPECT_FALSE(engine.running());
    EXPECT_FALSE(engine.healthy());
    EXPECT_FALSE(engine.hasProcess());
    EXPECT_TRUE(engine.intentionalStop());
    EXPECT_EQ(httpStatus(port, "/health"), 0);
    EXPECT_EQ(elsewhere.process().state(), QProcess::Running);
    EXPECT_EQ(httpStatus(elsewhere.port(), "/health"), 200);
    // The exit that follows restarts nothing.
    QTest::qWait(300);
    EXPECT_FALSE(engine.awaitingRespawn());
    EXPECT_EQ(sidecar.launches(), 1);
}

TEST(EngineController, StopEndsAListenerItDidNotLaunch) {
    EngineSim adopted;
    ASSERT_TRUE(adopted.start());
    EngineSim elsewhere;
    ASSERT_TRUE(elsewhere.start());
    Host host;
    EngineController engine(host.config(adopted.port(), QString()));
    engine.beginStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.healthy(); }, 5000));
    engine.stop(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return adopted.process().state() == QProcess::NotRunning; }, 5000));
    EXPECT_EQ(elsewhere.process().state(), QProcess::Running);
}

TEST(EngineController, StopGivesUpWaitingOnAnEngineThatIgnoresTermination) {
    const quint16 port = TestEnvironment::reservedPort();
    FakeSidecar sidecar(port, {"--ignore-sigterm"});
    Host host;
    EngineTimings timings = quickTimings();
    timings.stopWaitMs = 600;
    EngineController engine(host.config(port, sidecar.dir(), timings));
    engine.beginStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.healthy(); }, 15000));
    const qint64 pid = engine.processId();
    QElapsedTimer clock;
    clock.start();
    engine.stop(true);
    EXPECT_GE(clock.elapsed(), 600);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(processAlive(pid));
    EXPECT_FALSE(engine.running());
    ::kill(pid_t(pid), SIGKILL);
}

TEST(EngineController, ARestartDueAfterAStopDoesNothing) {
    const quint16 port = TestEnvironment::reservedPort();
    FakeSidecar sidecar(port, {"--crash-on-start"});
    Host host;
    EngineTimings timings = quickTimings();
    timings.respawnBaseDelayMs = 300;
    EngineController engine(host.config(port, sidecar.dir(), timings));
    engine.beginStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.awaitingRespawn(); }, 10000));
    engine.stop(false);
    QSignalSpy launched(&engine, &EngineController::launched);
    EXPECT_FALSE(launched.wait(800));
    EXPECT_EQ(sidecar.launches(), 1);
    EXPECT_FALSE(engine.starting());
    EXPECT_FALSE(engine.running());
    EXPECT_EQ(engine.status(), EngineController::Status::down);
}

// A stop that comes while the start still probes the port: the start launches nothing.
TEST(EngineController, AStopDuringTheStartProbeLaunchesNothing) {
    QTcpServer silent; // accepts, never answers; this process is never swept
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    FakeSidecar sidecar(silent.serverPort());
    Host host;
    EngineTimings timings = quickTimings();
    timings.probeTimeoutMs = 300;
    EngineController engine(host.config(silent.serverPort(), sidecar.dir(), timings));
    QSignalSpy launched(&engine, &EngineController::launched);
    engine.beginStart();
    ASSERT_TRUE(engine.starting());
    engine.stop(false);
    EXPECT_FALSE(launched.wait(900));
    EXPECT_EQ(sidecar.launches(), 0);
    EXPECT_FALSE(engine.starting());
    EXPECT_TRUE(silent.isListening());
}

// An engine left over from before a stop exits while its successor runs: the successor keeps
// its flags and its handle.
TEST(EngineController, AnOlderEnginesExitLeavesItsSuccessorAlone) {
    const quint16 port = TestEnvironment::reservedPort();
    const quint16 successorPort = TestEnvironment::reservedPort();
    FakeSidecar sidecar(QList<quint16>{port, successorPort}, QList<QStringList>{{"--ignore-sigterm", "--no-health"}, {}});
    Host host;
    EngineTimings timings = quickTimings();
    timings.probeTimeoutMs = 300;
    timings.stopWaitMs = 100;
    EngineController engine(host.config(port, sidecar.dir(), timings));
    engine.beginStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.hasProcess(); }, 15000));
    const qint64 older = engine.processId();
    ASSERT_TRUE(QTest::qWaitFor([&] { return httpStatus(port, "/__sim/process") == 200; }, 10000));

    engine.stop(true); // the older engine ignores it
    ASSERT_TRUE(processAlive(older));
    engine.beginStart(); // its health probe hangs: not adopted, a successor is launched
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.hasProcess(); }, 15000));
    const qint64 successor = engine.processId();
    ASSERT_NE(successor, older);

    ::kill(pid_t(older), SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !processAlive(older); }, 5000));
    QTest::qWait(300);
    EXPECT_TRUE(engine.running());
    EXPECT_TRUE(engine.hasProcess());
    EXPECT_EQ(engine.processId(), successor);
    EXPECT_FALSE(engine.awaitingRespawn());
    engine.stop(true);
}
