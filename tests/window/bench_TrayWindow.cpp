// The tray window at scale: a roster of 10,000 agents from the simulator, the window open, and 100
// "agent.status" frames a second on the event socket. Measures the longest stall of the GUI thread
// (a 5 ms timer that should fire on time) and the resident memory over the run, prints them with
// their limits, and exits 1 when one is over. A benchmark run by bench/tray-window, not a test.
//   bench_tray_window [--agents N] [--rate R] [--seconds S]
#include "agents/MenuAgentsModel.h"
#include "agents/MenuBarContentModel.h"
#include "app/EngineController.h"
#include "shell/EngineEventRouter.h"
#include "app/EngineSocket.h"
#include "support/BenchProbes.h"
#include "support/EngineSim.h"
#include "support/TestEnvironment.h"
#include "support/TestSettings.h"
#include "window/DarkAppearance.h"
#include "window/MenuBarWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

using BenchProbes::residentMiB;

constexpr double kStallLimitMs = 50;
constexpr double kGrowthLimit = 1.10; // memory at the end over memory at the start of the stream

// The GUI thread's responsiveness: a precise 5 ms timer, and how late its ticks come.
class StallMeter : public QObject {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            const double gapMs = (now - last_) / 1e6 - 5.0;
            last_ = now;
            if (gapMs > worstMs) {
                worstMs = gapMs;
                worstAtS = now / 1e9;
            }
            if (gapMs > kStallLimitMs) ++overLimit;
        });
    }
    void start() {
        worstMs = 0;
        overLimit = 0;
        clock_.start();
        last_ = clock_.nsecsElapsed();
        timer_.start();
    }
    void stop() { timer_.stop(); }
    double worstMs = 0;
    double worstAtS = 0; // seconds after start()
    int overLimit = 0;

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
};

int argument(const QStringList& args, const QString& name, int fallback) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("ondrel"));
    QApplication app(argc, argv);
    TestEnvironment::setUpProcess();
    DarkAppearance::apply();
    const QStringList args = app.arguments();
    const int agentCount = argument(args, "--agents", 10000);
    const int rate = argument(args, "--rate", 100);
    const int seconds = argument(args, "--seconds", 30);

    EngineSim sim;
    if (!sim.start()) {
        std::fprintf(stderr, "the engine simulator did not start\n");
        return 2;
    }
    sim.call("POST", "/__sim/agents/many", QJsonObject{{"count", agentCount}});
    sim.setState(QJsonObject{{"helloFrame", QJsonObject{{"type", "agent.onboarded"}}}}); // a first frame: connected
    TestSettings store(sim.baseURLString());
    EngineController engine(EngineHostConfig{.port = quint16(sim.port())});
    EngineSocket socket;
    MenuAgentsModel::Timings timings;
    MenuAgentsModel agents(timings, &socket, nullptr, &store.defaults);
    EngineEventRouter router(&agents);
    socket.setReceiver(&router);
    int applied = 0;
    QElapsedTimer sinceApplied;
    sinceApplied.start();
    QObject::connect(&agents, &MenuAgentsModel::agentReplaced, [&] {
        ++applied;
        sinceApplied.restart();
    });

    QQmlEngine qml;
    MenuBarWindow menu(qml, *store.settings, engine, agents);
    menu.setClosesOnFocusLoss(false);
    StallMeter meter;
    QElapsedTimer loading;
    loading.start();
    meter.start();
    menu.openAtTopCentre();
    if (!QTest::qWaitForWindowExposed(menu.window()) ||
        !QTest::qWaitFor([&] { return menu.model().rows()->count() == agentCount && socket.connected(); }, 30000) ||
        !QTest::qWaitFor([&] { return sim.wsStats().value("clients").toInt() == 1; }, 5000)) {
        std::fprintf(stderr, "the roster or the socket did not arrive\n");
        return 2;
    }
    meter.stop();
    const double loadMs = loading.elapsed();
    const double loadStallMs = meter.worstMs;
    QTest::qWait(1000); // settle before the stream's baseline

    const double startMiB = residentMiB();
    double peakMiB = startMiB;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peakMiB = std::max(peakMiB, residentMiB()); });
    sampler.start(500);
    meter.start();
    sim.call("POST", "/__sim/agents/status-stream", QJsonObject{{"rate", rate}, {"seconds", seconds}});
    // No call to the simulator while measuring: its control API is synchronous and would stall the
    // GUI thread itself.
    QTest::qWait(seconds * 1000);
    (void)QTest::qWaitFor([&] { return sinceApplied.elapsed() > 500; }, 10000); // the frames still in flight
    meter.stop();
    const int sent = sim.call("GET", "/__sim/agents/status-stream").toObject().value("sent").toInt();
    sampler.stop();
    const double endMiB = residentMiB();

    const bool stallOk = meter.worstMs <= kStallLimitMs;
    const bool memoryOk = endMiB <= startMiB * kGrowthLimit;
    std::printf("tray window, %d agents, %d status frames/s for %d s\n", agentCount, rate, seconds);
    std::printf("  roster shown after           %8.0f ms (longest stall while loading %.0f ms)\n", loadMs, loadStallMs);
    std::printf("  frames sent / applied         %8d / %d (changes of an agent's status)\n", sent, applied);
    std::printf("  longest GUI-thread stall      %8.1f ms   limit %.0f ms  %s (at %.1f s)\n", meter.worstMs,
                kStallLimitMs, stallOk ? "ok" : "OVER", meter.worstAtS);
    std::printf("  stalls over the limit         %8d\n", meter.overLimit);
    std::printf("  resident memory start / end   %8.1f / %.1f MiB (peak %.1f)  limit x%.2f  %s\n", startMiB, endMiB,
                peakMiB, kGrowthLimit, memoryOk ? "ok" : "OVER");
    socket.setReceiver(nullptr);
    return stallOk && memoryOk ? 0 : 1;
}
