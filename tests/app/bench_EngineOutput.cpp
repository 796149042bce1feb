// The engine floods its output: the log keeps up on its own thread and the GUI thread never
// waits on it. Reports the log's throughput and the GUI thread's longest stall, and fails when
// that stall reaches 50 ms.
#include "EngineHostTestSupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <iostream>

using namespace enginehost;

namespace {
constexpr qint64 kOutputBytes = 50LL * 1024 * 1024;
constexpr qint64 kStallLimitMs = 50;

// Ticks as often as the event loop lets it and keeps the longest gap between two ticks.
class StallMeter : public QObject {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ >= 0) longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void start() {
        clock_.start();
        last_ = -1;
        longest_ = 0;
        timer_.start();
    }
    void stop() { timer_.stop(); }
    double longestMs() const { return longest_ / 1e6; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    qint64 longest_ = 0;
};
} // namespace

TEST(EngineOutputBenchmark, FiftyMegabytesOfOutputNeverStallTheGuiThread) {
    ScopedHome home;
    const quint16 port = TestEnvironment::reservedPort();
    FakeSidecar sidecar(port, {QStringLiteral("--write-output=%1").arg(kOutputBytes)});
    Host host;
    EngineTimings timings; // the real ones
    EngineController engine(host.config(port, sidecar.dir(), timings));
    QSignalSpy launched(&engine, &EngineController::launched);
    int statusLines = 0;
    QObject::connect(&engine, &EngineController::lastLogLineChanged, &engine, [&] { ++statusLines; });

    StallMeter meter;
    QElapsedTimer clock;
    engine.beginStart();
    ASSERT_TRUE(launched.wait(15000));
    meter.start();
    clock.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.log->bytesWritten() >= kOutputBytes; }, 120000));
    const qint64 elapsedMs = std::max<qint64>(1, clock.elapsed());
    meter.stop();
    engine.stop(true);

    const double megabytesPerSecond = (kOutputBytes / 1048576.0) / (elapsedMs / 1000.0);
    std::cout << "engine output: " << kOutputBytes / 1048576 << " MiB logged in " << elapsedMs << " ms ("
              << megabytesPerSecond << " MiB/s), " << statusLines << " status-line updates, longest GUI-thread stall "
              << meter.longestMs() << " ms" << std::endl;
    RecordProperty("throughput_MiB_per_s", std::to_string(megabytesPerSecond));
    RecordProperty("longest_stall_ms", std::to_string(meter.longestMs()));
    EXPECT_LT(meter.longestMs(), kStallLimitMs);
    // Rotated along the way: the current log and one previous generation, each under the limit.
    EXPECT_TRUE(QFileInfo::exists(host.log->previousPath()));
    EXPECT_LT(QFileInfo(host.log->currentPath()).size(), EngineLog::kRotationThreshold);
}
