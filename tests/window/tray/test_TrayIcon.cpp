#include "agents/HexColor.h"
#include "agents/MenuAgentsModel.h"
#include "agents/MenuBarLabelImage.h"
#include "app/EngineController.h"
#include "app/KeychainBridge.h"
#include "shell/PombrellApp.h"
#include "app/EngineSocket.h"
#include "support/AppProcess.h"
#include "support/EngineSim.h"
#include "support/TestEnvironment.h"
#include "support/TestSettings.h"
#include "window/MainWindow.h"
#include "window/MenuBarLabel.h"
#include "window/MenuBarWindow.h"
#include "platform/TrayPresence.h"
#include "window/EngineToolbarModel.h"

#include <QSignalSpy>
#include <csignal>

#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QColor kAvatarColour(0xFF, 0x9F, 0x0A);

QJsonObject agent(const QString& status, bool attention) {
    return QJsonObject{{"id", "ag-1"}, {"displayName", "Ada"}, {"emoji", "*"}, {"status", status},
                       {"needsAttention", attention},
                       {"avatar", QJsonObject{{"rows", QJsonArray{"xxxx", "xxxx", "xxxx", "xxxx"}},
                                              {"colors", QJsonObject{{"x", kAvatarColour.name()}}}}}};
}

// Pixels of the screen inside `rect` close to `colour`.
int pixelsLike(const QRect& rect, const QColor& colour) {
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height()).toImage();
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor p = shot.pixelColor(x, y);
            if (std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) + std::abs(p.blue() - colour.blue()) < 40)
                ++count;
        }
    return count;
}

void screenshot(const QString& name) {
    const QString dir = qEnvironmentVariable("ONDREL_SCREENSHOT_DIR");
    if (!dir.isEmpty()) QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(dir).filePath(name + ".png"));
}

} // namespace

TEST(TrayIcon, ShowsTheTopAgentWithItsDotAndAClickOpensTheWindowUnderIt) {
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    ScopedHome home;
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    TestSettings store(sim.baseURLString());
    EngineSocket socket;
    MenuAgentsModel::Timings timings;
    timings.refreshDebounceMs = 20;
    MenuAgentsModel agents(timings, &socket, nullptr, &store.defaults);
    EngineController engine;
    QQmlEngine qml;
    MenuBarWindow menu(qml, *store.settings, engine, agents);
    MenuBarLabel label(*store.settings, agents);
    QObject::connect(&label, &MenuBarLabel::clicked, &menu, &MenuBarWindow::toggleUnder);

    // No agents: the glyph, drawn black with a light outline, so it reads on the dark panel too.
    label.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return agents.engineReachable(); }, 5000));
    QRect icon;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        icon = label.trayIcon().geometry();
        return icon.isValid() && !icon.isEmpty() && pixelsLike(icon, Qt::black) > 10 &&
               pixelsLike(icon, MenuBarLabelImage::kGlyphOutlineColor) > 10;
    }, 10000));
    EXPECT_EQ(pixelsLike(icon, kAvatarColour), 0);
    screenshot("tray-no-agent");

    // A busy top agent: its avatar with the cyan dot.
    sim.setState(QJsonObject{{"agents", QJsonArray{agent("thinking", false)}}});
    agents.requestRefresh();
    // The tray may move the icon when its picture changes, so each look asks it where it is.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        icon = label.trayIcon().geometry();
        return pixelsLike(icon, kAvatarColour) > 40 && pixelsLike(icon, NamedColor::cyan()) > 4;
    }, 10000));
    screenshot("tray-busy-agent");

    // Attention: the red dot instead.
    sim.setState(QJsonObject{{"agents", QJsonArray{agent("thinking", true)}}});
    agents.requestRefresh();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        icon = label.trayIcon().geometry();
        return pixelsLike(icon, NamedColor::red()) > 4;
    }, 10000));
    EXPECT_EQ(pixelsLike(icon, NamedColor::cyan()), 0);

    // A real click on the icon opens the window just under it, inside the screen.
    const QPoint centre = icon.center();
    QProcess::execute("xdotool", {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.window()->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.window()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.window()->findChild<QObject*>("engineText") != nullptr; }, 2000));
    const QRect frame = menu.window()->geometry();
    EXPECT_EQ(frame.top(), icon.bottom() + 1 + 4);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_LE(frame.right(), screen.right());
    EXPECT_LE(frame.left(), centre.x());
    EXPECT_GE(frame.right(), centre.x() - 4);
    QTest::qWait(100);
    screenshot("tray-window-open");
}

// One connection per engine, as the app wires it: with the tray icon shown, the main window shown,
// hidden and shown again twice, the engine sees one socket connection, never closed, and one round
// of polls in all. The engine's address is the default one, on the port the supervisor watches.
TEST(TrayIcon, ShowingsOfTheWindowKeepOneSocketAndOnePollRound) {
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    ScopedHome home;
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    // A frame that asks for nothing, so the socket counts as connected and the 5 s tick stays quiet.
    sim.setState(QJsonObject{{"helloFrame", QJsonObject{{"type", "hello"}}}});
    const QByteArray oldPort = qgetenv("ONDREL_ENGINE_PORT");
    qputenv("ONDREL_ENGINE_PORT", QByteArray::number(sim.port()));
    KeychainBridge::removeAll();
    {
        PombrellApp app(true); // as at login: no stored address, no activation
        EXPECT_EQ(app.settings()->baseURL(), sim.baseURL());
        MainWindow window(app, *app.engine(), MenuAgentsModel::shared());
        MenuBarLabel label(*app.settings(), *MenuAgentsModel::shared());
        label.show();
        window.show(false);
        auto pageLoads = [&] { return sim.requests("/").size(); };
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.contentFrameShown() && pageLoads() >= 1; }, 20000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return EngineSocket::shared().connected(); }, 10000));
        for (int again = 1; again <= 2; ++again) {
            window.window()->hide();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !window.contentFrameShown(); }, 5000));
            const qsizetype loaded = pageLoads();
            window.show(false);
            ASSERT_TRUE(QTest::qWaitFor([&] { return window.contentFrameShown() && pageLoads() > loaded; }, 20000));
        }
        // What a reopening would have sent has had time to arrive.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !MenuAgentsModel::shared()->pollRoundOpen(); }, 5000));
        QTest::qWait(700);
        const QJsonObject ws = sim.wsStats();
        EXPECT_EQ(ws.value("connections").toInt(), 1);
        EXPECT_TRUE(ws.value("closeCodes").toArray().isEmpty());
        for (const char* path : {"/api/agents", "/api/status/resources", "/api/config", "/api/pair/info"})
            EXPECT_EQ(sim.requests(path).size(), 1) << path;
        EXPECT_TRUE(app.engine()->running()); // the simulator on the port was adopted
    }
    qputenv("ONDREL_ENGINE_PORT", oldPort);
}

// The real app on a desktop with a tray: the icon's own start of the agents model and the notch
// waits for the main window's, so nothing of the notch is made before the window's first frame.
TEST(TrayIcon, WithATrayTheNotchStartsAfterTheMainWindowsFirstFrame) {
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    ScopedHome home;
    QProcessEnvironment env = prepareStagedEngineApp(home, TestEnvironment::reservedPort());
    env.insert("ONDREL_TIMING_MARKS", "1");
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::SeparateChannels);
    app.start(appPath());
    ASSERT_TRUE(app.waitForStarted(5000));
    QMap<QString, qint64> marks;
    QByteArray errors;
    const bool both = QTest::qWaitFor([&] {
        errors += app.readAllStandardError();
        static const QRegularExpression mark(QStringLiteral("ondrel-mark (\\S+) (\\d+)"));
        for (auto it = mark.globalMatch(QString::fromUtf8(errors)); it.hasNext();) {
            const auto found = it.next();
            if (!marks.contains(found.captured(1))) marks.insert(found.captured(1), found.captured(2).toLongLong());
        }
        return marks.contains("first-frame") && marks.contains("notch-started");
    }, 30000);
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(15000));
    ASSERT_TRUE(both) << errors.constData();
    EXPECT_GE(marks.value("notch-started"), marks.value("first-frame"));
    EXPECT_LE(marks.value("tray"), marks.value("first-frame")); // the tray was there from the start
}

// Last in this program: it ends the tray host. An XEmbed tray going away is noticed as its
// selection loses its owner, and the app's presence says there is no tray any more.
TEST(TrayIcon, ATrayThatGoesAwayIsNoticed) {
    TrayPresence presence(QDBusConnection::sessionBus());
    ASSERT_TRUE(QTest::qWaitFor([&] { return presence.xembedTray(); }, 10000));
    EngineToolbarModel toolbar; // its menu button shows only without a tray
    ASSERT_TRUE(QTest::qWaitFor([&] { return toolbar.trayAvailable(); }, 10000));
    EXPECT_TRUE(presence.available());
    bool ok = false;
    const qint64 host = qEnvironmentVariable("ONDREL_TRAY_HOST_PID").toLongLong(&ok);
    ASSERT_TRUE(ok && host > 0);
    QSignalSpy changed(&presence, &TrayPresence::availableChanged);
    ASSERT_EQ(::kill(pid_t(host), SIGTERM), 0);
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_FALSE(presence.xembedTray());
    EXPECT_FALSE(presence.available());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !toolbar.trayAvailable(); }, 10000));
}
