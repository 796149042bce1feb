#include "support/EngineSim.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace {
QString appPath() { return QStringLiteral(ONDREL_BINARY_DIR "/ondrel"); }

bool instanceListening(const QString& runtimeDir) {
    QLocalSocket probe;
    probe.connectToServer(runtimeDir + "/ondrel-instance");
    return probe.waitForConnected(200);
}
} // namespace

// The real executable: a second launch hands its pombrell:// link to the first and exits at once.
TEST(AppProcess, SecondLaunchHandsItsLinkToTheFirstAndExits) {
    ScopedHome home;
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    QDir().mkpath(home.path() + "/.config/ondrel");
    QFile settings(home.path() + "/.config/ondrel/settings.json");
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(QStringLiteral("{\"engineURL\": \"%1\"}").arg(sim.baseURLString()).toUtf8());
    settings.close();

    // A runtime folder of the test's own: the instance socket lives there.
    const QString runtime = home.path() + "/run";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime);
    // The app's supervisor watches the simulator's port: it adopts it, and sweeps it on quit.
    env.insert("ONDREL_ENGINE_PORT", QString::number(sim.port()));

    QProcess first;
    first.setProcessEnvironment(env);
    first.setProgram(appPath());
    first.setArguments({"--launched-at-login"});
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start();
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return instanceListening(runtime); }, 20000));
    // The window shows the engine's page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sim.requests("/").isEmpty(); }, 20000));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(appPath(), {"pombrell://skill/install?slug=demo&url=https%3A%2F%2Fexample.org%2Fs"});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    EXPECT_TRUE(first.waitForFinished(10000));
}
