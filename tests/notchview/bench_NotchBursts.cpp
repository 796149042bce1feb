// Bursts at the notch: the meeting teleprompter shown while 1,000 transcript lines a second arrive,
// then 10,000 "cli.activity" starts a second, each with a new tool id and no end, both over the
// real event socket from the simulator. For each burst it prints the longest stall of the GUI
// thread (a 20 ms probe that should fire on time) and the resident memory before, at the peak and
// 30 s after; then the share of a core the teleprompter takes at 10 lines a second. Each figure
// stands beside its limit; the exit code is 1 when one is over. A benchmark run by
// bench/notch-bursts, not a test.
//   bench_notch_bursts [--seconds S] [--settle S] [--meeting-rate R] [--activity-rate R]
//                      [--apply-wait S] [--phases cpu,meeting,activity]
// A burst whose frames are not all applied within --apply-wait seconds (300) after it counts as over.
#include "agents/MenuAgentsModel.h"
#include "shell/EngineEventRouter.h"
#include "app/EngineSocket.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"
#include "notchview/NotchPanelHost.h"
#include "platform/QuickRendering.h"
#include "support/BenchProbes.h"
#include "support/EngineSim.h"
#include "support/EventLoopGaps.h"
#include "support/RosterAgent.h"
#include "support/TestEnvironment.h"
#include "support/TestSettings.h"
#include "support/WakeUps.h"
#include "window/DarkAppearance.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

using BenchProbes::cpuSeconds;
using BenchProbes::residentMiB;

constexpr double kStallLimitMs = 50;
constexpr double kRssReturnLimitMiB = 20;
constexpr double kTeleprompterCpuLimit = 10; // per cent of one core
constexpr int kProbeMs = 20;

int argument(const QStringList& args, const QString& name, int fallback) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
}

struct Burst {
    const char* title;
    double stallMs = 0;
    double beforeMiB = 0, peakMiB = 0, afterMiB = 0;
    double appliedAfterS = 0; // from the stream's start until its last frame was applied
    bool complete = false;
    bool stallOk() const { return complete && stallMs < kStallLimitMs; }
    bool memoryOk() const { return afterMiB - beforeMiB <= kRssReturnLimitMiB; }
};

class Bench {
public:
    explicit Bench(const QStringList& args)
        : seconds_(argument(args, "--seconds", 10)), settleS_(argument(args, "--settle", 30)),
          meetingRate_(argument(args, "--meeting-rate", 1000)), activityRate_(argument(args, "--activity-rate", 10000)),
          applyWaitS_(argument(args, "--apply-wait", 300)) {
        const qsizetype at = args.indexOf("--phases");
        if (at >= 0 && at + 1 < args.size()) phases_ = args.at(at + 1).split(',');
    }

    int run() {
        if (!setUp()) return 2;
        std::optional<std::pair<Share, Share>> teleprompter;
        if (phases_.contains("cpu")) teleprompter = std::make_pair(cpuShare(0), cpuShare(10));
        std::vector<Burst> bursts;
        if (phases_.contains("meeting"))
            bursts.push_back(burst("meeting lines", "meeting", meetingRate_, [this](int sent) { return lastLineIs(sent - 1); }));
        if (phases_.contains("activity"))
            bursts.push_back(burst("activity starts", "activity", activityRate_, [this](int sent) {
                return controller_->state()->wing().value("a1").tools.contains(QString("tool-%1").arg(sent - 1));
            }));
        return report(bursts, teleprompter);
    }

private:
    bool setUp() {
        if (!sim_.start()) return fail("the engine simulator did not start");
        store_ = std::make_unique<TestSettings>(sim_.baseURLString());
        MenuAgentsModel::shared()->setAgents({rosterAgent("a1", "Ada")});
        NotchController::setPanelFactory([this](NotchController& controller, AppSettings* settings) {
            auto made = std::make_unique<NotchPanelHost>(qml_, controller, settings, MenuAgentsModel::shared());
            host_ = made.get();
            return made;
        });
        controller_ = std::make_unique<NotchController>(&store_->defaults);
        controller_->setMeetingTimings({.expiryMs = 3600000, .reconcileMs = 3600000});
        controller_->start(store_->settings.get());
        router_ = std::make_unique<EngineEventRouter>(MenuAgentsModel::shared(), controller_.get());
        socket_.setReceiver(router_.get());
        socket_.start(store_->settings.get());
        if (!QTest::qWaitFor([&] { return sim_.wsStats().value("clients").toInt() == 1; }, 10000))
            return fail("the event socket did not connect");
        // A meeting of 200 lines already, so every new line drops the oldest, and its teleprompter open.
        for (int n = 0; n < 200; ++n)
            controller_->meetingLine("a1", QString("bench"), std::nullopt, QString("earlier line %1").arg(n), true);
        controller_->toggleMeeting();
        if (!host_ || !QTest::qWaitFor([&] { return panelShows() && host_->root()->findChild<QQuickItem*>("meetingTranscript"); }, 10000))
            return fail("the meeting teleprompter did not show");
        QTest::qWait(2000);
        return true;
    }

    const char* rendererName() const {
        auto* window = qobject_cast<QQuickWindow*>(host_->window());
        const bool software = window && window->rendererInterface() &&
                              window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
        return software ? "software" : "OpenGL";
    }
    bool panelShows() const { return host_->window() && host_->window()->isExposed(); }
    bool lastLineIs(int n) const {
        const auto& lines = controller_->state()->meetingLines();
        return !lines.isEmpty() && lines.last().text.startsWith(QString("Ada: line %1:").arg(n));
    }
    static bool fail(const char* why) {
        std::fprintf(stderr, "%s\n", why);
        return false;
    }

    // The process's share of one core over 20 s while `rate` lines a second arrive (0: none), and
    // the frames the panel drew a second meanwhile.
    struct Share {
        double percent = 0;
        double framesPerSecond = 0;
    };
    Share cpuShare(int rate) {
        constexpr int kWindowS = 20;
        if (rate > 0) stream("meeting", rate, kWindowS + 2);
        QTest::qWait(1000);
        int frames = 0;
        const QMetaObject::Connection counting = QObject::connect(
            qobject_cast<QQuickWindow*>(host_->window()), &QQuickWindow::frameSwapped, [&] { ++frames; });
        QElapsedTimer wall;
        wall.start();
        const double cpu = cpuSeconds();
        // The app's own event loop, not QTest's, whose 10 ms polling would be counted as the app's.
        WakeUps::runEventLoopFor(kWindowS * 1000);
        const double seconds = wall.nsecsElapsed() / 1e9;
        const Share share{100.0 * (cpuSeconds() - cpu) / seconds, frames / seconds};
        QObject::disconnect(counting);
        if (rate > 0) (void)QTest::qWaitFor([&] { return !streaming(); }, 10000);
        return share;
    }

    void stream(const char* kind, int rate, int seconds) {
        sim_.call("POST", "/__sim/frames/stream",
                  QJsonObject{{"kind", kind}, {"agentId", "a1"}, {"rate", rate}, {"seconds", seconds}});
    }
    QJsonObject streamState() { return sim_.call("GET", "/__sim/frames/stream").toObject(); }
    bool streaming() { return streamState().value("running").toBool(); }

    // The longest gap of the GUI thread's 20 ms probe, and the resident memory's peak, while `work`
    // runs and then until `done` holds (false when it did not within the apply wait).
    struct Watched {
        double longestGapMs = 0;
        double peakMiB = 0;
        bool done = false;
    };
    Watched watch(const std::function<void()>& work, const std::function<bool()>& done) {
        EventLoopGaps gaps(kProbeMs);
        Watched watched{0, residentMiB(), false};
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] { watched.peakMiB = std::max(watched.peakMiB, residentMiB()); });
        sampler.start(250);
        gaps.start();
        work();
        watched.done = done();
        gaps.stop();
        watched.longestGapMs = double(gaps.longestMs());
        watched.peakMiB = std::max(watched.peakMiB, residentMiB());
        return watched;
    }

    Burst burst(const char* title, const char* kind, int rate, const std::function<bool(int)>& applied) {
        Burst b{title};
        QTest::qWait(1000);
        b.beforeMiB = residentMiB();
        QElapsedTimer since;
        since.start();
        // No call to the simulator while measuring: its control API is synchronous and would stall
        // the GUI thread itself. The frames of a slow app are still on their way after the stream.
        stream(kind, rate, seconds_);
        const Watched streaming = watch([&] { WakeUps::runEventLoopFor(seconds_ * 1000); }, [] { return true; });
        const int sent = streamState().value("sent").toInt();
        const Watched applying = watch([] {}, [&] { return QTest::qWaitFor([&] { return applied(sent); }, applyWaitS_ * 1000); });
        b.complete = applying.done;
        b.appliedAfterS = since.elapsed() / 1000.0;
        b.stallMs = std::max(streaming.longestGapMs, applying.longestGapMs);
        b.peakMiB = std::max(streaming.peakMiB, applying.peakMiB);
        WakeUps::runEventLoopFor(settleS_ * 1000);
        b.afterMiB = residentMiB();
        return b;
    }

    int report(const std::vector<Burst>& bursts, const std::optional<std::pair<Share, Share>>& teleprompter) const {
        bool ok = true;
        std::printf("notch bursts, %d s each, the meeting teleprompter shown (Qt Quick's %s renderer)\n", seconds_,
                    rendererName());
        std::printf("  %-26s %8s   %s\n", "figure", "value", "limit");
        for (const Burst& b : bursts) {
            const double rate = std::string(b.title) == "meeting lines" ? meetingRate_ : activityRate_;
            if (b.complete)
                std::printf("  %s, %.0f a second: last frame applied %.1f s after the first\n", b.title, rate, b.appliedAfterS);
            else
                std::printf("  %s, %.0f a second: NOT ALL APPLIED %.0f s after the first (limit %d s after the last)\n",
                            b.title, rate, b.appliedAfterS, applyWaitS_);
            std::printf("    %-24s %8.1f ms   < %.0f ms      %s\n", "longest GUI stall", b.stallMs, kStallLimitMs,
                        b.stallOk() ? "ok" : "OVER");
            std::printf("      (the longest gap between two turns of a 20 ms probe)\n");
            std::printf("    %-24s %8.1f MiB\n", "RSS before", b.beforeMiB);
            std::printf("    %-24s %8.1f MiB  (+%.1f)\n", "RSS at the peak", b.peakMiB, b.peakMiB - b.beforeMiB);
            std::printf("    %-24s %8.1f MiB  (+%.1f)  within %.0f MiB  %s\n", "RSS after", b.afterMiB,
                        b.afterMiB - b.beforeMiB, kRssReturnLimitMiB, b.memoryOk() ? "ok" : "OVER");
            std::printf("      (RSS after: %d s after the last frame)\n", settleS_);
            ok = ok && b.stallOk() && b.memoryOk();
        }
        if (teleprompter) {
            const auto [idle, busy] = *teleprompter;
            const bool cpuOk = busy.percent < kTeleprompterCpuLimit;
            std::printf("  meeting teleprompter, CPU share of one core over 20 s\n");
            std::printf("    %-24s %8.1f %%     (for reference; %.0f frames a second)\n", "shown, no lines",
                        idle.percent, idle.framesPerSecond);
            std::printf("    %-24s %8.1f %%     < %.0f %%        %s (%.0f frames a second)\n", "10 lines a second",
                        busy.percent, kTeleprompterCpuLimit, cpuOk ? "ok" : "OVER", busy.framesPerSecond);
            ok = ok && cpuOk;
        }
        return ok ? 0 : 1;
    }

    const int seconds_, settleS_, meetingRate_, activityRate_, applyWaitS_;
    QStringList phases_{"cpu", "meeting", "activity"};
    EngineSim sim_;
    std::unique_ptr<TestSettings> store_;
    QQmlEngine qml_;
    NotchPanelHost* host_ = nullptr;
    std::unique_ptr<NotchController> controller_;
    std::unique_ptr<EngineEventRouter> router_;
    EngineSocket socket_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("ondrel"));
    QApplication app(argc, argv);
    // The app's own choice of renderer, made before its first window.
    if (QuickRendering::prefersSoftwareRenderer()) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    TestEnvironment::setUpProcess();
    DarkAppearance::apply();
    const int code = Bench(app.arguments()).run();
    NotchController::setPanelFactory({});
    return code;
}
