#include "platform/QuickRendering.h"
#include "support/AppProcess.h"
#include "support/EngineSim.h"
#include "support/PrivateSecretService.h"
#include "support/ProcessTree.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace {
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
    // The app's supervisor watches the simulator's port: it adopts it, and sweeps it on quit.
    const QProcessEnvironment env = prepareApp(home, sim.baseURLString(), sim.port());
    const QString runtime = env.value("XDG_RUNTIME_DIR");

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

// Run from an AppImage, the pombrell:// handler names the AppImage file, not the mount the
// executable runs from, so links still open the app after the next login.
TEST(AppProcess, FromAnAppImageTheLinkHandlerStartsTheAppImage) {
    ScopedHome home;
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    QProcessEnvironment env = prepareApp(home, sim.baseURLString(), sim.port());
    const QString appImage = home.path() + "/ondrel-x86_64.AppImage";
    QFile image(appImage);
    ASSERT_TRUE(image.open(QIODevice::WriteOnly) && image.write("an AppImage") > 0);
    image.close();
    env.insert("APPIMAGE", appImage);
    const QString entryPath = env.value("XDG_DATA_HOME", home.path() + "/.local/share") + "/applications/" ONDREL_APP_ID ".desktop";

    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(appPath(), {"--launched-at-login"});
    ASSERT_TRUE(app.waitForStarted(5000));
    QString entry;
    const bool written = QTest::qWaitFor([&] {
        QFile file(entryPath);
        entry = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        return entry.contains("\nExec=");
    }, 20000);
    app.terminate();
    EXPECT_TRUE(app.waitForFinished(10000));
    ASSERT_TRUE(written) << entryPath.toStdString();
    EXPECT_TRUE(entry.contains("\nExec=" + appImage + " ")) << entry.toStdString();
    EXPECT_FALSE(entry.contains(appPath())) << entry.toStdString();
}

// The whole chain: the app launches the staged engine (the simulator) itself, shows its page, and
// a SIGTERM (a desktop logout) quits it cleanly with the engine stopped.
TEST(AppProcess, LaunchesTheStagedEngineAndStopsItOnSigterm) {
    ScopedHome home;
    const quint16 port = TestEnvironment::reservedPort();
    QProcessEnvironment env = prepareStagedEngineApp(home, port);

    QProcess app;
    app.setProcessEnvironment(env);
    app.setProgram(appPath());
    app.setProcessChannelMode(QProcess::SeparateChannels);
    app.start();
    ASSERT_TRUE(app.waitForStarted(5000));

    // The simulator's control API answers on the port once the app has launched it.
    auto pageRequested = [&] {
        QProcess probe;
        probe.start(EngineSim::nodeProgram(),
                    {"-e", QStringLiteral("require('http').get('http://127.0.0.1:%1/__sim/requests?path=/',r=>{let b='';"
                                          "r.on('data',c=>b+=c);r.on('end',()=>process.exit(JSON.parse(b).length>0?0:1))})"
                                          ".on('error',()=>process.exit(1))").arg(port)});
        return probe.waitForFinished(5000) && probe.exitCode() == 0;
    };
    ASSERT_TRUE(QTest::qWaitFor(pageRequested, 30000));
    const QString log = QString::fromUtf8([&] {
        QFile f(home.path() + "/.local/state/ondrel/engine.log");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }());
    EXPECT_TRUE(log.contains(QStringLiteral(ONDREL_BINARY_DIR "/Sidecar/engine/dist/index.js")));

    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(15000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    // A whole run, start to quit, says nothing of our own QML or objects going wrong.
    const QString errors = QString::fromUtf8(app.readAllStandardError());
    for (const char* fault : {"qrc:/qml/", "TypeError", "QObject::", "QQuickItem:"}) {
        EXPECT_FALSE(errors.contains(QLatin1String(fault))) << fault << "\n" << errors.toStdString();
    }
    // Nor anything else a user has no use for: the web engine's set-up and its own types.
    for (const char* noise : {"GL Type:", "Init Parameters:", "is neither a QObject", "Sandboxing disabled"}) {
        EXPECT_FALSE(errors.contains(QLatin1String(noise))) << noise << "\n" << errors.toStdString();
    }
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(socket.waitForConnected(1000)); // nothing listens on the engine's port any more
}

namespace {
bool pageRequestedOn(quint16 port) {
    QProcess probe;
    probe.start(EngineSim::nodeProgram(),
                {"-e", QStringLiteral("require('http').get('http://127.0.0.1:%1/__sim/requests?path=/',r=>{let b='';"
                                      "r.on('data',c=>b+=c);r.on('end',()=>process.exit(JSON.parse(b).length>0?0:1))})"
                                      ".on('error',()=>process.exit(1))").arg(port)});
    return probe.waitForFinished(5000) && probe.exitCode() == 0;
}

QString engineLog(const ScopedHome& home) {
    QFile f(home.path() + "/.local/state/ondrel/engine.log");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A session bus of the test's own whose Secret Service takes every call and answers none.
struct SilentKeyring {
    PrivateBus bus;
    SilentSecretService service;
    bool start() { return bus.start() && service.start(bus.address()); }
};

// The staged-engine app's environment with its session bus at `busAddress`.
QProcessEnvironment stagedEngineAppOnBus(const ScopedHome& home, quint16 port, const QString& busAddress) {
    QProcessEnvironment env = prepareStagedEngineApp(home, port);
    env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
    return env;
}
} // namespace

// A keyring that is not there, or never answers, holds nothing up: the app launches its engine,
// shows the page, says in the engine log why the engine has no vault key, a second launch hands
// over its link without touching the keyring, and SIGTERM ends the app promptly.
TEST(AppProcess, WithoutAnAnsweringKeyringTheEngineStartsAndQuitIsPrompt) {
    SilentKeyring keyring;
    ASSERT_TRUE(keyring.start());
    SilentSecretService& silent = keyring.service;
    QTemporaryDir nothing;
    struct Case {
        const char* name;
        QString busAddress;
        QString why;
    };
    const Case cases[] = {
        {"the session bus address points at nothing", "unix:path=" + nothing.path() + "/no-bus", "no session bus"},
        {"a silent Secret Service", keyring.bus.address(), "the Secret Service did not answer within 3000 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedHome home;
        const quint16 port = TestEnvironment::reservedPort();
        const QProcessEnvironment env = stagedEngineAppOnBus(home, port, c.busAddress);

        QProcess app;
        app.setProcessEnvironment(env);
        app.setProgram(appPath());
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start();
        ASSERT_TRUE(app.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return pageRequestedOn(port); }, 30000));
        const QString line = QStringLiteral(" \u00B7 starting the engine without its vault master key \u2014 %1 =====").arg(c.why);
        EXPECT_EQ(engineLog(home).count(line), 1) << engineLog(home).toStdString();

        const QSet<QString> callers = silent.callers();
        QProcess second;
        second.setProcessEnvironment(env);
        QElapsedTimer handOver;
        handOver.start();
        second.start(appPath(), {"pombrell://skill/install?slug=demo&url=https%3A%2F%2Fexample.org%2Fs"});
        ASSERT_TRUE(second.waitForFinished(10000));
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_EQ(silent.callers(), callers); // no call from the second launch
        EXPECT_LT(handOver.elapsed(), 3000);

        QElapsedTimer quit;
        quit.start();
        ::kill(pid_t(app.processId()), SIGTERM);
        ASSERT_TRUE(app.waitForFinished(15000));
        EXPECT_EQ(app.exitCode(), 0);
        // The stop deadline, with room for a loaded machine.
        EXPECT_LT(quit.elapsed(), 3000 + 2000);
    }
}

namespace {
// The time of a start-up mark in what the app wrote to stderr; none when it is not there yet.
std::optional<qint64> markTime(const QByteArray& errors, const char* name) {
    const QByteArray key = QByteArray("ondrel-mark ") + name + ' ';
    const qsizetype at = errors.indexOf(key);
    if (at < 0) return std::nullopt;
    const qsizetype end = errors.indexOf('\n', at);
    if (end < 0) return std::nullopt;
    return errors.mid(at + key.size(), end - at - key.size()).toLongLong();
}

// Starts the app (with ONDREL_TIMING_MARKS in `env`) and waits for its first frame, gathering
// what it writes to stderr in `errors`.
bool startUntilFirstFrame(QProcess& app, const QProcessEnvironment& env, QByteArray& errors) {
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::SeparateChannels);
    app.start(appPath());
    if (!app.waitForStarted(5000)) return false;
    return QTest::qWaitFor([&] {
        errors += app.readAllStandardError();
        return markTime(errors, "first-frame").has_value();
    }, 30000);
}
} // namespace

// A keyring that takes the question and never answers: the window's first frame comes while the
// remote token is still being read, as it would with no keyring trouble at all, and a SIGTERM in
// that time ends the app at once rather than after the keyring's deadline.
TEST(AppProcess, ASilentKeyringHoldsUpNeitherTheFirstFrameNorTheWayOut) {
    SilentKeyring keyring;
    ASSERT_TRUE(keyring.start());
    ScopedHome home;
    QProcessEnvironment env = stagedEngineAppOnBus(home, TestEnvironment::reservedPort(), keyring.bus.address());
    env.insert("ONDREL_TIMING_MARKS", "1");

    QProcess app;
    QByteArray errors;
    ASSERT_TRUE(startUntilFirstFrame(app, env, errors)) << errors.constData();
    EXPECT_GE(keyring.service.calls(), 1) << "the token was asked for";
    EXPECT_FALSE(markTime(errors, "remote-token")) << "the first frame came while the keyring was still silent";

    QElapsedTimer quit;
    quit.start();
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(15000));
    EXPECT_EQ(app.exitCode(), 0);
    // The keyring's deadline is 3 s; ending before it is what matters.
    EXPECT_LT(quit.elapsed(), 2000);
    errors += app.readAllStandardError();
    EXPECT_FALSE(markTime(errors, "remote-token")) << "the read was given up, not waited for";
}

namespace {
QStringList threadNames(qint64 pid) {
    QStringList names;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + "/" + task + "/comm");
        if (comm.open(QIODevice::ReadOnly)) names << QString::fromUtf8(comm.readAll()).trimmed();
    }
    return names;
}
} // namespace

// On an OpenGL that draws on the CPU (the test display's) the windows use Qt Quick's software
// renderer, which has no render thread; a renderer the user asks for through Qt's variable wins.
TEST(AppProcess, OnASoftwareOpenGLTheWindowsDrawWithTheSoftwareRendererUnlessTheUserChoseOne) {
    const QByteArray renderer = QuickRendering::openGLRenderer();
    if (!QuickRendering::isSoftwareRasterizer(renderer)) GTEST_SKIP() << "the display's OpenGL is " << renderer.constData();
    const struct {
        const char* name;
        const char* rhiBackend;
        bool renderThread;
    } cases[] = {
        {"as the app chooses", nullptr, false},
        {"the user's choice of OpenGL", "opengl", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedHome home;
        const quint16 port = TestEnvironment::reservedPort();
        QProcessEnvironment env = prepareStagedEngineApp(home, port);
        env.insert("ONDREL_TIMING_MARKS", "1");
        env.remove("QT_QUICK_BACKEND");
        if (c.rhiBackend) env.insert("QSG_RHI_BACKEND", c.rhiBackend);
        else env.remove("QSG_RHI_BACKEND");

        QProcess app;
        QByteArray errors;
        ASSERT_TRUE(startUntilFirstFrame(app, env, errors)) << errors.constData();
        EXPECT_EQ(threadNames(app.processId()).contains("QSGRenderThread"), c.renderThread)
            << threadNames(app.processId()).join(' ').toStdString();

        ::kill(pid_t(app.processId()), SIGTERM);
        ASSERT_TRUE(app.waitForFinished(15000));
    }
}

namespace {
// An X server of the test's own, which the test can take away.
struct PrivateDisplay {
    QProcess server;
    QString name;
    bool start() {
        server.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        if (!server.waitForStarted(5000)) return false;
        QByteArray number;
        const bool told = QTest::qWaitFor([&] {
            number += server.readAllStandardOutput();
            return number.endsWith('\n');
        }, 10000);
        name = ":" + QString::fromLatin1(number.trimmed());
        return told;
    }
    ~PrivateDisplay() {
        server.kill();
        server.waitForFinished(3000);
    }
};
} // namespace

// The display going away (an X session ending, its server killed) ends the app, and nothing it
// launched stays behind it: not the engine, not the web engine's helper processes.
TEST(AppProcess, NothingItLaunchedOutlivesItsDisplay) {
    ScopedHome home;
    const quint16 port = TestEnvironment::reservedPort();
    QProcessEnvironment env = prepareStagedEngineApp(home, port);
    PrivateDisplay display;
    ASSERT_TRUE(display.start());
    env.insert("DISPLAY", display.name);

    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(appPath());
    ASSERT_TRUE(app.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageRequestedOn(port); }, 30000));
    const QList<processtree::Process> launched = processtree::descendantsOf(app.processId());
    const auto cleanUp = qScopeGuard([&] {
        for (const auto& p : processtree::stillRunning(launched)) ::kill(pid_t(p.pid), SIGKILL);
    });
    ASSERT_GE(launched.size(), 2) << "the engine and the web engine's helpers";

    display.server.terminate();
    ASSERT_TRUE(app.waitForFinished(15000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return processtree::stillRunning(launched).isEmpty(); }, 10000))
        << processtree::stillRunning(launched).size() << " of " << launched.size() << " still running";
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(socket.waitForConnected(1000)); // the engine no longer listens
}

namespace {
QString commandName(qint64 pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
}
} // namespace

// scripts/headless, which scripts/run uses without a desktop: a Ctrl-C, a kill or a hang-up of
// its terminal ends the app first, so the app stops its engine on a display that is still there,
// and then every server the script started (the display, the session bus and what the bus
// started, the keyring). The signal goes to the script's pid alone, as `kill` sends it.
TEST(AppProcess, TheHeadlessRunEndsEverythingItStartedAppFirst) {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        QTemporaryDir folder;
        const quint16 port = TestEnvironment::reservedPort();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        env.insert("ONDREL_ENGINE_PORT", QString::number(port));
        env.insert("ENGINE_SIM_FLAGS", QStringLiteral("--port=%1").arg(port));

        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::SeparateChannels);
        // As from a terminal: the signals it is sent are not ignored on its way in.
        run.setChildProcessModifier([] {
            for (const int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
        });
        run.start(QStringLiteral(ONDREL_SOURCE_DIR "/scripts/headless"), {folder.path(), appPath()});
        ASSERT_TRUE(run.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return pageRequestedOn(port); }, 40000)) << run.readAllStandardError().constData();

        // The script's own session: what it started and what those started in turn, the bus's
        // services among them (the bus starts them as children of no one).
        const qint64 outerSession = processtree::read(run.processId())->session;
        qint64 session = 0;
        for (const auto& p : processtree::descendantsOf(run.processId()))
            if (p.session != outerSession) session = p.session;
        ASSERT_NE(session, 0);
        const QList<processtree::Process> started = processtree::inSession(session);
        const auto cleanUp = qScopeGuard([&] {
            for (const auto& p : processtree::stillRunning(started)) ::kill(pid_t(p.pid), SIGKILL);
        });
        QStringList names;
        for (const auto& p : started) names << commandName(p.pid);
        for (const char* server : {"Xvfb", "dbus-daemon", "gnome-keyring-d", "ondrel", "node", "QtWebEngineProc"})
            EXPECT_TRUE(names.contains(server)) << server << " among " << names.join(' ').toStdString();

        ::kill(pid_t(run.processId()), signalNumber);
        ASSERT_TRUE(run.waitForFinished(40000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return processtree::stillRunning(started).isEmpty(); }, 5000));
        EXPECT_TRUE(processtree::stillRunning(processtree::inSession(session)).isEmpty());
        const QString errors = QString::fromUtf8(run.readAllStandardError());
        EXPECT_FALSE(errors.contains("X11 connection broke")) << errors.toStdString();
    }
}
