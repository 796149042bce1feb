/*
 * Exercises the start-up behaviour of PombrellApp, the login item with the autostart entry behind
 * it, and the choice of engine port. The PombrellApp tests call the app's entry points directly
 * and watch its signals or its engine, spinning the event loop wherever the result comes later.
 * The LoginItem tests switch the item on or off in a ScopedHome and read back the entry file that
 * AutostartEntry::path() names. Environment variables are shared by the whole process, so the
 * tests that change one put a value back before they end.
 */
#include "shell/PombrellApp.h"
#include "app/AppSettings.h"
#include "app/KeychainBridge.h"
#include "support/EngineSim.h"
#include "app/LoginItem.h"
#include "platform/AppBundle.h"
#include "platform/AutostartEntry.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

TEST(PombrellApp, EachShowingActivatesThreeTimesUnlessLaunchedAtLogin) {
    struct Case {
        bool atLogin;
        int expected;
    } cases[] = {{false, 3}, {true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.atLogin ? "at login" : "normal");
        // The two delays come on top of one immediate activation, which makes the 3 in the first
        // case.
        PombrellApp app(c.atLogin, {40, 80});
        QSignalSpy activations(&app, &PombrellApp::startupActivationRequested);
        QSignalSpy steps(&app, &PombrellApp::startupStepRan);
        app.mainWindowContentShown();
        // Checked before the event loop runs, so this first activation must be emitted inside the
        // call itself.
        EXPECT_EQ(activations.count(), c.expected ? 1 : 0);
        // Longer than the larger delay, 80, so both delayed activations have arrived by the next
        // check.
        QTest::qWait(150);
        EXPECT_EQ(activations.count(), c.expected);
        app.mainWindowContentShown(); // a reopened window runs the step again
        QTest::qWait(150);
        EXPECT_EQ(activations.count(), 2 * c.expected);
        // One step per showing in both cases: a login launch suppresses the activations, not the
        // step.
        EXPECT_EQ(steps.count(), 2);
    }
}

TEST(PombrellApp, LaunchArgumentsOpenURLsAndABareSecondLaunchReopensTheWindow) {
    PombrellApp app(false);
    QSignalSpy opened(&app, &PombrellApp::urlOpened);
    QSignalSpy reopen(&app, &PombrellApp::reopenMainWindowRequested);
    // With false as the second argument, even a launch without a URL must not ask for the window.
    app.handleLaunchArguments({"ondrel", "--launched-at-login"}, false);
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(reopen.count(), 0);
    app.handleLaunchArguments({"ondrel"}, true);
    EXPECT_EQ(reopen.count(), 1);
    // A URL takes the place of the reopen request, so the reopen count stays at 1 below.
    app.handleLaunchArguments({"ondrel", "pombrell://skill/install?slug=x&url=https://a"}, true);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toUrl().scheme(), "pombrell");
    EXPECT_EQ(reopen.count(), 1);
    EXPECT_TRUE(PombrellApp::isLaunchedAtLogin({"ondrel", "--launched-at-login"}));
    EXPECT_FALSE(PombrellApp::isLaunchedAtLogin({"ondrel"}));
}

TEST(LoginItem, AutostartEntryLaunchesWithTheLoginFlag) {
    ScopedHome home;
    EXPECT_FALSE(LoginItem::isEnabled());
    ASSERT_TRUE(LoginItem::setEnabled(true));
    EXPECT_TRUE(LoginItem::isEnabled());
    QFile entry(AutostartEntry::path());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    // The leading newline pins Exec to the start of a line, and the newline after the flag makes
    // it the last argument.
    EXPECT_TRUE(text.contains("\nExec="));
    EXPECT_TRUE(text.contains(" --launched-at-login\n"));
    EXPECT_TRUE(AutostartEntry::path().startsWith(home.path() + "/.config/autostart/"));
    ASSERT_TRUE(LoginItem::setEnabled(false));
    EXPECT_FALSE(LoginItem::isEnabled());
    EXPECT_TRUE(LoginItem::setEnabled(false)); // already off is no failure
}

TEST(LoginItem, RunFromAnAppImageTheEntryStartsTheAppImageItself) {
    ScopedHome home;
    // The space in the file name forces the quoted form of the Exec argument.
    const QString appImage = home.path() + "/Applications/ondrel x86_64.AppImage";
    ASSERT_TRUE(QDir().mkpath(home.path() + "/Applications"));
    QFile image(appImage);
    ASSERT_TRUE(image.open(QIODevice::WriteOnly) && image.write("an AppImage") > 0);
    image.close();
    // qgetenv gives an empty array for an unset variable as well as for an empty one, so hadBefore
    // records which it was.
    const QByteArray before = qgetenv("APPIMAGE");
    const bool hadBefore = qEnvironmentVariableIsSet("APPIMAGE");
    const auto entryText = [] {
        QFile entry(AutostartEntry::path());
        return entry.open(QIODevice::ReadOnly) ? QString::fromUtf8(entry.readAll()) : QString();
    };
    qputenv("APPIMAGE", appImage.toUtf8());
    ASSERT_TRUE(LoginItem::setEnabled(true));
    // Read now, because the next setEnabled(true) writes the same entry again.
    const QString withAppImage = entryText();
    // An APPIMAGE naming no file (a stale variable) is not believed.
    qputenv("APPIMAGE", QByteArray(home.path().toUtf8() + "/gone.AppImage"));
    ASSERT_TRUE(LoginItem::setEnabled(true));
    const QString withStale = entryText();
    if (hadBefore) qputenv("APPIMAGE", before);
    else qunsetenv("APPIMAGE");
    EXPECT_TRUE(withAppImage.contains("\nExec=" + AutostartEntry::quoteExecArgument(appImage) + " --launched-at-login\n"))
        << withAppImage.toStdString();
    EXPECT_TRUE(withStale.contains("\nExec=" + AutostartEntry::quoteExecArgument(AppBundle::executablePath()) + " --launched-at-login\n"))
        << withStale.toStdString();
    ASSERT_TRUE(LoginItem::setEnabled(false));
}

TEST(LoginItem, FailureLeavesTheItemAsItWasAndReportsFalse) {
    ScopedHome home;
    // A file where the autostart folder should be: the entry cannot be written.
    QFile blocker(home.path() + "/.config/autostart");
    QDir().mkpath(home.path() + "/.config");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(LoginItem::setEnabled(true));
    EXPECT_FALSE(LoginItem::isEnabled());
}

// A plain path passes unchanged and a space brings double quotes. Inside them a dollar sign and a
// double quote each get a backslash, so /x/$HOME"q becomes "/x/\$HOME\"q".
TEST(AutostartEntry, ExecArgumentsAreQuoted) {
    EXPECT_EQ(AutostartEntry::quoteExecArgument("/usr/bin/ondrel"), "/usr/bin/ondrel");
    EXPECT_EQ(AutostartEntry::quoteExecArgument("/home/a b/ondrel"), "\"/home/a b/ondrel\"");
    EXPECT_EQ(AutostartEntry::quoteExecArgument("/x/$HOME\"q"), "\"/x/\\$HOME\\\"q\"");
}

// The start-up step starts the local engine on the user's behalf, unless a remote one is configured.
TEST(PombrellApp, StartupStepStartsTheLocalEngineUnlessRemote) {
    EngineSim sim; // answers on the supervised port: the start adopts it
    ASSERT_TRUE(sim.start());
    EngineHostConfig config;
    config.port = quint16(sim.port());
    {
        // Launched at login with no delays: the engine start must not depend on the window being
        // activated.
        PombrellApp app(true, {}, config);
        ASSERT_NE(app.engine(), nullptr);
        EXPECT_EQ(app.property("engine").value<EngineController*>(), app.engine());
        // Marks left from an earlier run: the start has to clear gaveUp at once, and the attempts
        // must fall from 4 to 0 by the time the engine is healthy.
        app.engine()->setGaveUp(true);
        app.engine()->setRespawnAttempts(4);
        app.mainWindowContentShown();
        EXPECT_FALSE(app.engine()->gaveUp());
        EXPECT_TRUE(app.engine()->starting());
        ASSERT_TRUE(QTest::qWaitFor([&] { return app.engine()->healthy(); }, 5000));
        EXPECT_EQ(app.engine()->lastLogLine(), QStringLiteral("adopted an engine already listening on :%1").arg(sim.port()));
        EXPECT_EQ(app.engine()->respawnAttempts(), 0);
    }
    {
        // Declared before the app, so the temporary home outlives it and the remote settings stay
        // out of the first block's home.
        ScopedHome home;
        PombrellApp app(true, {}, config);
        app.settings()->setRemoteURLString("http://192.0.2.7:4600");
        app.settings()->setRemoteToken("token");
        ASSERT_TRUE(app.settings()->isRemote());
        // Serves as a marker here: a local start would clear it, so finding it still set shows
        // that the step left the engine alone.
        app.engine()->setGaveUp(true);
        app.mainWindowContentShown();
        EXPECT_TRUE(app.engine()->gaveUp());
        EXPECT_FALSE(app.engine()->starting());
        EXPECT_TRUE(app.engine()->lastLogLine().isEmpty());
        KeychainBridge::removeAll(); // the token must not reach later tests in this process
    }
}

TEST(PombrellApp, EnginePortComesFromTheEnvironmentWhenSet) {
    const QByteArray old = qgetenv("ONDREL_ENGINE_PORT");
    // Only a usable port is taken; everything else falls back to 4600. 70000 is above the 16-bit
    // limit of 65535 and must be rejected, not wrapped round to 4464.
    struct Case {
        const char* value;
        quint16 port;
    } cases[] = {{"4711", 4711}, {"", 4600}, {"0", 4600}, {"70000", 4600}, {"x", 4600}};
    for (const Case& c : cases) {
        qputenv("ONDREL_ENGINE_PORT", c.value);
        EXPECT_EQ(PombrellApp::engineConfigFromEnvironment().port, c.port) << c.value;
        // The polls and the socket go where the supervisor looks, unless an address is stored.
        QTemporaryDir dir;
        // A new, empty store for each case, so no stored address hides the port from the
        // environment.
        UserDefaults defaults(dir.filePath("s.json"));
        AppSettings fresh(&defaults);
        EXPECT_EQ(fresh.baseURL(), QUrl(QStringLiteral("http://127.0.0.1:%1").arg(c.port))) << c.value;
        // Once stored, the address wins over the environment in every case, including the valid
        // 4711.
        defaults.setValue("engineURL", "http://127.0.0.1:4999");
        EXPECT_EQ(AppSettings(&defaults).baseURL().port(), 4999) << c.value;
    }
    qputenv("ONDREL_ENGINE_PORT", old);
}
