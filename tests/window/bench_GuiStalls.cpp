// The GUI thread while the slow things of the desktop happen: a 12 MB event frame under the size
// cap, a notification server that never answers the do-not-disturb check, a large tree of legacy
// agents moved across file systems, and the screen read for a screenshot where there is no
// portal. For each, the longest time the GUI thread went without a turn of its event loop, printed
// beside its limit; exits 1 when one is over. A benchmark run by bench/gui-stalls, not a test.
#include "app/EngineController.h"
#include "app/EngineSocket.h"
#include "platform/DoNotDisturbProbe.h"
#include "platform/ScreenCapture.h"
#include "support/EngineSim.h"
#include "support/EventLoopGaps.h"
#include "support/PrivateSecretService.h"
#include "support/TestEnvironment.h"
#include "support/TestSettings.h"
#include "../app/EngineHostTestSupport.h"
#include "../app/RecordingReceiver.h"

#include <QGuiApplication>
#include <QTest>
#include <cstdio>
#include <functional>
#include <sys/stat.h>

namespace {

constexpr qint64 kLimitMs = 50;

struct Figure {
    const char* what;
    qint64 longestMs; // -1: could not be measured here
};

// The longest gap of the GUI thread's event loop from `begin` until `done` holds.
qint64 longestGapWhile(const std::function<void()>& begin, const std::function<bool()>& done, int timeoutMs) {
    EventLoopGaps gaps;
    gaps.start();
    begin();
    const bool finished = QTest::qWaitFor(done, timeoutMs);
    gaps.stop();
    return finished ? gaps.longestMs() : -1;
}

qint64 bigFrame() {
    EngineSim sim;
    if (!sim.start()) return -1;
    TestSettings settings(sim.baseURLString());
    RecordingReceiver receiver;
    EngineSocket socket;
    socket.setReceiver(&receiver);
    socket.start(settings.settings.get());
    if (!QTest::qWaitFor([&] { return sim.wsStats().value("clients").toInt() == 1; }, 5000)) return -1;
    return longestGapWhile(
        [&] { sim.call("POST", "/__sim/ws/empty-files", QJsonObject{{"agentId", "a1"}, {"items", 4000000}}); },
        [&] { return receiver.fileBoxes.size() == 1; }, 60000);
}

qint64 silentNotificationServer() {
    const QString name = QStringLiteral("org.ondrel.bench.SilentNotifications%1").arg(QCoreApplication::applicationPid());
    SilentBusName silent;
    if (!silent.start(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), name)) return -1;
    DoNotDisturbProbe probe(name);
    QTimer checks;
    QObject::connect(&checks, &QTimer::timeout, [&] { probe.refresh(); });
    QElapsedTimer running;
    return longestGapWhile(
        [&] {
            running.start();
            checks.start(100);
            probe.refresh();
        },
        [&] { return running.elapsed() > 2000; }, 5000);
}

qint64 legacyMove() {
    ScopedHome home;
    enginehost::Host host;
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/ondrel-documents-XXXXXX"));
    struct stat homeStat {}, otherStat {};
    if (!elsewhere.isValid() || ::stat(QFile::encodeName(home.path()).constData(), &homeStat) != 0 ||
        ::stat(QFile::encodeName(elsewhere.path()).constData(), &otherStat) != 0 || homeStat.st_dev == otherStat.st_dev ||
        !QFile::link(elsewhere.path(), home.path() + "/Documents"))
        return -1;
    const QByteArray blob(16 * 1024 * 1024, '\x42');
    for (int agent = 0; agent < 64; ++agent) // 1 GiB
        testfiles::writeFile(EngineController::legacyAgentsPath() + QStringLiteral("/a%1/workspace/big.bin").arg(agent), blob);
    const quint16 port = TestEnvironment::reservedPort();
    enginehost::FakeSidecar sidecar(port);
    EngineController engine(host.config(port, sidecar.dir()));
    const qint64 gap = longestGapWhile([&] { engine.beginStart(); }, [&] { return !engine.movingLegacyAgents(); }, 120000);
    engine.stop(true);
    return gap;
}

qint64 rootScreenshot() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return -1;
    PrivateBus bus; // a bus with no portal on it
    if (!bus.start()) return -1;
    QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("bench-screenshot"));
    ScreenCapture capture(connection, QString::fromLatin1(ScreenCapture::kPortalService));
    bool finished = false;
    QObject::connect(&capture, &ScreenCapture::finished, [&](const QByteArray& png) { finished = !png.isEmpty(); });
    return longestGapWhile([&] { capture.capture(); }, [&] { return finished; }, 10000);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    TestEnvironment::setUpProcess();
    const Figure figures[] = {
        {"a 12 MB \"files.show\" of 4 million empty items", bigFrame()},
        {"do-not-disturb checks against a silent notification server, 2 s", silentNotificationServer()},
        {"1 GiB of legacy agents moved to another file system", legacyMove()},
        {"the screen under the pointer read and encoded as PNG", rootScreenshot()},
    };
    bool over = false;
    std::printf("%-70s %12s %8s\n", "longest GUI gap while…", "figure", "limit");
    for (const Figure& f : figures) {
        if (f.longestMs < 0) {
            std::printf("%-70s %12s %5lld ms\n", f.what, "not measured", static_cast<long long>(kLimitMs));
            continue;
        }
        over = over || f.longestMs > kLimitMs;
        std::printf("%-70s %9lld ms %5lld ms%s\n", f.what, static_cast<long long>(f.longestMs),
                    static_cast<long long>(kLimitMs), f.longestMs > kLimitMs ? "  OVER" : "");
    }
    return over ? 1 : 0;
}
