// The five status screens in their real states: the app's own supervisor launches real engine
// processes (the simulator) in a temporary home, and the window shows what the state calls for.
// With ONDREL_SCREENSHOTS set to a folder, each screen is saved there as a PNG.
#include "WindowTestSupport.h"
#include "app/EngineHostTestSupport.h"
#include "app/EngineLog.h"
#include "window/StatusScreenChoice.h"
#include "window/SteppedClock.h"
#include "support/EventLoopGaps.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace enginehost;
using Screen = StatusScreenChoice::Screen;
using testfiles::readBytes;

namespace {

const QString kGaveUpLine = QStringLiteral(
    "engine kept crashing (5 rapid restarts) \u2014 stopped auto-restart. Check the log, then Try again.");
const QString kNoNodeLine =
    QStringLiteral("no compatible Node (\u226520) found \u2014 install Node.js or connect to a remote engine");

// The app with its own supervisor on a port and Sidecar of the test's, and its main window.
struct StatusWindow {
    ScopedHome home;
    Host host;
    quint16 port = TestEnvironment::reservedPort();
    std::unique_ptr<FakeSidecar> sidecar;
    std::unique_ptr<ReportWriter> reports;
    FakeAgentsModel agents;
    std::unique_ptr<PombrellApp> app;
    std::unique_ptr<MainWindow> window;

    explicit StatusWindow(const QStringList& simFlags = {}) : sidecar(std::make_unique<FakeSidecar>(port, simFlags)) {}
    ~StatusWindow() {
        if (app) app->engine()->stop(true);
        window.reset();
        app.reset();
    }

    EngineHostConfig config(EngineTimings timings = quickTimings()) { return host.config(port, sidecar->dir(), timings); }

    // Shows the window, whose start-up step starts the engine.
    bool open(const EngineHostConfig& config) {
        app = std::make_unique<PombrellApp>(true, StartupTimings{}, config);
        app->settings()->setEngineURLString(QStringLiteral("http://127.0.0.1:%1").arg(port));
        window = std::make_unique<MainWindow>(*app, *app->engine(), &agents);
        reports = std::make_unique<ReportWriter>(host.logDir.path());
        window->engine().rootContext()->setContextProperty("diagnostics", reports.get());
        window->show();
        return window->window() != nullptr;
    }

    EngineController& engine() { return *app->engine(); }
    QQuickWindow* quickWindow() { return window->window(); }
    StatusScreenChoice* choice() { return quickWindow()->findChild<StatusScreenChoice*>("statusScreenChoice"); }
    int slotCount() { return quickWindow()->findChildren<QQuickItem*>("statusSlot").size(); }

    // The screen called `name` once it is fully faded in, else null.
    QQuickItem* shown(const char* name) {
        QQuickItem* screen = quickWindow()->findChild<QQuickItem*>(name);
        if (!screen || !screen->isVisible()) return nullptr;
        QQuickItem* slot = screen->parentItem() ? screen->parentItem()->parentItem() : nullptr;
        if (!slot || slot->property("leaving").toBool() || !qFuzzyCompare(slot->opacity(), 1.0)) return nullptr;
        return screen;
    }
    QQuickItem* waitFor(const char* name, int timeoutMs = 20000) {
        QQuickItem* screen = nullptr;
        if (!QTest::qWaitFor([&] { return (screen = shown(name)) != nullptr; }, timeoutMs)) {
            ADD_FAILURE() << "no " << name << "; screen " << int(choice()->screen()) << ", status " << int(engine().status())
                          << ", gave up " << engine().gaveUp() << ", launches " << sidecar->launches() << ", last line \""
                          << engine().lastLogLine().toStdString() << "\"";
        }
        return screen;
    }
    static QQuickItem* part(QQuickItem* screen, const char* name) {
        return screen ? screen->findChild<QQuickItem*>(name) : nullptr;
    }
    // Items a Repeater made are found through the visual tree.
    static QList<QQuickItem*> visualParts(QQuickItem* root, const char* name) {
        QList<QQuickItem*> found;
        for (QQuickItem* child : root->childItems()) {
            if (child->objectName() == QLatin1String(name)) found << child;
            found << visualParts(child, name);
        }
        return found;
    }
    static QString text(QQuickItem* item) { return item ? item->property("text").toString() : QStringLiteral("<missing>"); }
    // The selectable text inside a shared element.
    static QString shownText(QQuickItem* item) {
        if (!item) return QStringLiteral("<missing>");
        QObject* body = item->property("textItem").value<QObject*>();
        return body ? body->property("text").toString() : text(item);
    }

    void click(QQuickItem* target) {
        ASSERT_TRUE(target);
        ASSERT_TRUE(target->isVisible());
        clickCentre(target);
    }

    void screenshot(const QString& name) {
        const QString dir = qEnvironmentVariable("ONDREL_SCREENSHOTS");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        QTest::qWait(400); // let fades and the first frames of the new state land
        quickWindow()->grabWindow().save(dir + "/" + name + ".png");
    }
};

} // namespace

// The window's first frame already has the starting screen over the (not yet made) web view.
TEST(StatusScreens, TheFirstFrameShowsTheStartingScreen) {
    StatusWindow w({"--no-health"});
    w.app = std::make_unique<PombrellApp>(true, StartupTimings{}, w.config());
    w.app->settings()->setEngineURLString(QStringLiteral("http://127.0.0.1:%1").arg(w.port));
    w.window = std::make_unique<MainWindow>(*w.app, *w.app->engine(), &w.agents);
    QQuickWindow* window = w.quickWindow();
    ASSERT_TRUE(window);
    // Looked at while the scene graph takes the frame in, with the GUI thread held.
    std::atomic<int> frames{0};
    std::atomic<bool> screenInFirstFrame{false};
    std::atomic<bool> webViewInFirstFrame{true};
    QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, [&] {
        if (frames++ != 0) return;
        QQuickItem* slot = window->findChild<QQuickItem*>("statusSlot");
        screenInFirstFrame = slot && qFuzzyCompare(slot->opacity(), 1.0) && window->findChild<QQuickItem*>("EngineStartingView");
        webViewInFirstFrame = window->findChild<QObject*>("webViewCoordinator") != nullptr;
    }, Qt::DirectConnection);
    w.window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.load() >= 1; }, 10000));
    EXPECT_TRUE(screenInFirstFrame.load());
    EXPECT_FALSE(webViewInFirstFrame.load());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<QObject*>("webViewCoordinator") != nullptr; }, 10000));
}

// Under software rendering every frame redraws the whole window: the starting screen's bar and
// the toolbar's pulsing dot step a few times a second instead of asking for sixty frames.
TEST(StatusScreens, TheStartingScreenAndTheToolbarDotMoveInAFewFramesASecond) {
    StatusWindow w({"--no-health"});
    ASSERT_TRUE(w.open(w.config()));
    QQuickItem* screen = w.waitFor("EngineStartingView");
    ASSERT_TRUE(screen);
    QQuickItem* segment = StatusWindow::part(screen, "barSegment");
    const QList<QQuickItem*> dots = StatusWindow::visualParts(w.quickWindow()->contentItem(), "statusDot");
    ASSERT_TRUE(segment);
    ASSERT_EQ(dots.size(), 1);
    QQuickItem* dot = dots.first();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.engine().status() == EngineController::Status::starting; }, 5000));

    QSet<int> positions;
    QSet<int> opacities;
    QObject watching; // the connections end with the sets they fill
    QObject::connect(segment, &QQuickItem::xChanged, &watching, [&] { positions << qRound(segment->x()); });
    QObject::connect(dot, &QQuickItem::opacityChanged, &watching, [&] { opacities << qRound(dot->opacity() * 100); });
    QTest::qWait(500); // the web view's own first frames land
    QSignalSpy frames(w.quickWindow(), &QQuickWindow::frameSwapped);
    QTest::qWait(3000);
    ASSERT_EQ(w.engine().status(), EngineController::Status::starting);
    ASSERT_TRUE(w.shown("EngineStartingView"));
    // Both still move...
    EXPECT_GE(positions.size(), 4);
    EXPECT_GE(opacities.size(), 4);
    // ...on shared steps: about five frames a second, where a smooth animation takes sixty.
    EXPECT_LE(frames.count(), 3 * (1000 / SteppedClock::kStepMs) + 6) << frames.count() << " frames in 3 s";
}

TEST(StatusScreens, StartingShowsTheStagesThenTheLogAndLeavesAtTheFirstHealth) {
    StatusWindow w({"--health-delay=6000"});
    EngineTimings timings = quickTimings();
    timings.probeTimeoutMs = 12000; // the slow answer counts
    ASSERT_TRUE(w.open(w.config(timings)));
    QQuickItem* screen = w.waitFor("EngineStartingView");
    ASSERT_TRUE(screen);
    EXPECT_EQ(w.engine().status(), EngineController::Status::starting);
    EXPECT_EQ(StatusWindow::text(StatusWindow::part(screen, "stageText")), "Waking up the engine that runs your agents.");
    EXPECT_FALSE(StatusWindow::part(screen, "lingerBlock")->isVisible());
    EXPECT_FALSE(StatusWindow::part(screen, "logPanel")->isVisible());
    w.screenshot("engine-starting");

    // Seconds pass quicker here; each second's stage and whether the log block shows.
    screen->setProperty("tickMs", 100);
    QMap<int, std::pair<QString, bool>> seen;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const int elapsed = screen->property("elapsed").toInt();
        seen.insert(elapsed, {screen->property("stage").toString(), screen->property("lingering").toBool()});
        return elapsed >= 31;
    }, 15000)) << "still at " << screen->property("elapsed").toInt();
    const QString second = "Almost there \u2014 it takes a moment on the first launch after an update.";
    const QString third = "Still starting. A cold start after an update can take a while.";
    const QString fourth = "This is longer than usual. If it doesn't clear, quit and reopen ondrel \u2014 your agents are files on this computer and nothing is lost.";
    const struct { int elapsed; QString stage; bool lingering; } expected[] = {
        {3, "Waking up the engine that runs your agents.", false}, {4, second, false}, {11, second, false},
        {12, third, true}, {29, third, true}, {30, fourth, true}, {31, fourth, true}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.elapsed);
        ASSERT_TRUE(seen.contains(e.elapsed));
        EXPECT_EQ(seen[e.elapsed].first, e.stage);
        EXPECT_EQ(seen[e.elapsed].second, e.lingering);
    }

    // From 12 s: the last log line and the log toggle.
    QQuickItem* block = StatusWindow::part(screen, "lingerBlock");
    ASSERT_TRUE(QTest::qWaitFor([&] { return block->isVisible() && qFuzzyCompare(block->opacity(), 1.0); }, 3000));
    QQuickItem* line = StatusWindow::part(screen, "lastLogLine");
    EXPECT_FALSE(w.engine().lastLogLine().isEmpty());
    EXPECT_EQ(StatusWindow::shownText(line), w.engine().lastLogLine());
    QQuickItem* toggle = StatusWindow::part(screen, "logToggle");
    EXPECT_EQ(StatusWindow::text(toggle), "Show log");
    w.click(toggle);
    EXPECT_EQ(StatusWindow::text(toggle), "Hide log");
    QQuickItem* panel = StatusWindow::part(screen, "logPanel");
    ASSERT_TRUE(panel->isVisible());
    QQuickItem* logText = StatusWindow::part(panel, "logText");
    ASSERT_TRUE(QTest::qWaitFor([&] { return StatusWindow::text(logText) == w.host.log->tail(120); }, 5000))
        << StatusWindow::text(logText).toStdString();
    EXPECT_TRUE(StatusWindow::text(logText).contains(" \u00B7 launch "));
    w.screenshot("engine-starting-log");
    w.click(toggle);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(StatusWindow::text(toggle), "Show log");

    // The first health answer lifts the screen for good.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.engine().healthy(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.slotCount() == 0; }, 5000));
}

TEST(StatusScreens, AnEngineThatKeepsCrashingIsDownWithItsLogAndTryAgainStartsAfresh) {
    StatusWindow w({"--crash-on-start"});
    EngineTimings timings = quickTimings();
    timings.respawnBaseDelayMs = 20;
    ASSERT_TRUE(w.open(w.config(timings)));
    QPointer<QQuickItem> screen = w.waitFor("EngineDownView", 30000);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(w.engine().gaveUp());
    EXPECT_EQ(w.sidecar->launches(), 6);
    QQuickItem* line = StatusWindow::part(screen, "lastLogLine");
    EXPECT_EQ(StatusWindow::shownText(line), kGaveUpLine);
    EXPECT_FALSE(StatusWindow::part(screen, "savedFileLine")->isVisible());
    w.screenshot("engine-down");

    // The log's last 200 lines, the give-up marker among them.
    QQuickItem* toggle = StatusWindow::part(screen, "logToggle");
    w.click(toggle);
    EXPECT_EQ(StatusWindow::text(toggle), "Hide log");
    QQuickItem* logText = StatusWindow::part(StatusWindow::part(screen, "logPanel"), "logText");
    ASSERT_TRUE(QTest::qWaitFor([&] { return StatusWindow::text(logText) == w.host.log->tail(200); }, 5000));
    EXPECT_TRUE(StatusWindow::text(logText).contains(" \u00B7 GAVE UP after 5 rapid restarts ====="));
    EXPECT_EQ(StatusWindow::text(logText).count("engine-sim: crashing on start"), 6);

    // Exports: each names its own file; a failed one takes the line away.
    QQuickItem* saved = StatusWindow::part(screen, "savedFileLine");
    w.click(StatusWindow::part(screen, "exportDiagnosticsButton"));
    // The report comes back from its worker a while later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.reports->written == 1 && saved->isVisible(); }, 5000));
    EXPECT_EQ(StatusWindow::text(saved), "Saved as ondrel-diagnostics-1.txt \u2014 revealed in the file manager. Send it over and it says what happened.");
    EXPECT_TRUE(saved->isVisible());
    w.screenshot("engine-down-log");
    w.click(StatusWindow::part(screen, "exportDiagnosticsButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return StatusWindow::text(saved).startsWith("Saved as ondrel-diagnostics-2.txt"); }, 5000));
    w.reports->failing = true;
    w.click(StatusWindow::part(screen, "exportDiagnosticsButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !saved->isVisible(); }, 5000));

    // An empty log shows the placeholder.
    ASSERT_TRUE(QFile::remove(w.host.log->currentPath()));
    w.click(toggle);
    w.click(toggle);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return StatusWindow::text(logText) == "(the engine wrote nothing \u2014 it may not have launched at all)";
    }, 5000)) << StatusWindow::text(logText).toStdString();

    // Try again leaves at once; the next give-up brings a fresh screen.
    w.reports->failing = false;
    w.click(StatusWindow::part(screen, "tryAgainButton"));
    EXPECT_FALSE(w.engine().gaveUp());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.isNull(); }, 5000));
    QQuickItem* again = w.waitFor("EngineDownView", 30000);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->property("showLog").toBool());
    EXPECT_FALSE(StatusWindow::part(again, "savedFileLine")->isVisible());
    EXPECT_FALSE(StatusWindow::part(again, "logPanel")->isVisible());
    EXPECT_EQ(w.sidecar->launches(), 12);
}

// The engine's output is outside input: the log shows it as written and fetches nothing it names.
TEST(StatusScreens, TheEnginesOutputShowsAsWrittenAndFetchesNothing) {
    LoopbackTrap trap;
    ASSERT_TRUE(trap.server.isListening());
    const QString markup = "<img src=" + trap.url("log.png") + "><b>fake</b> <font color=#30D158>ok</font>";
    StatusWindow w;
    w.sidecar = FakeSidecar::withScript("process.stderr.write(" + QJsonDocument(QJsonArray{markup + "\n"}).toJson(QJsonDocument::Compact).mid(1).chopped(1) +
                                        "); setTimeout(() => process.exit(1), 50);\n");
    EngineTimings timings = quickTimings();
    timings.respawnBaseDelayMs = 20;
    ASSERT_TRUE(w.open(w.config(timings)));
    QPointer<QQuickItem> screen = w.waitFor("EngineDownView", 30000);
    ASSERT_TRUE(screen);
    QQuickItem* toggle = StatusWindow::part(screen, "logToggle");
    w.click(toggle);
    QQuickItem* logText = StatusWindow::part(StatusWindow::part(screen, "logPanel"), "logText");
    ASSERT_TRUE(QTest::qWaitFor([&] { return StatusWindow::text(logText).contains(markup); }, 5000));
    // Laid out as plain text, the document holds every character written, tags included.
    const QString shown = StatusWindow::text(logText);
    EXPECT_EQ(logText->property("length").toInt(), shown.size());
    w.screenshot("engine-down-markup-log");
    EXPECT_FALSE(QTest::qWaitFor([&] { return trap.connections > 0; }, 1500));
}

TEST(StatusScreens, WithoutNodeTheNodeScreenCopiesTheCommandAndRechecks) {
    StatusWindow w;
    const ScopedEnv shell("SHELL", shellWithoutNode(w.home.path()).toUtf8());
    BrowserCatcher browser;
    EngineHostConfig config = w.config();
    config.nodeCandidates = {fakeNode(w.home.path() + "/old/node", "v18.19.0\n")};
    ASSERT_TRUE(w.open(config));
    QPointer<QQuickItem> screen = w.waitFor("NodeRequiredView");
    ASSERT_TRUE(screen);
    EXPECT_TRUE(w.engine().nodeMissing());
    EXPECT_EQ(StatusWindow::text(StatusWindow::part(screen, "brewCommandText")), "brew install node");
    QQuickItem* hint = StatusWindow::part(screen, "lastLogLine");
    EXPECT_EQ(StatusWindow::text(hint), kNoNodeLine);
    // The hint is longer than its box is wide: it wraps, whole, instead of losing its middle.
    EXPECT_FALSE(hint->property("truncated").toBool());
    EXPECT_GE(hint->property("lineCount").toInt(), 2);
    w.screenshot("node-required");

    // Copy puts exactly the command on the clipboard, as plain text, and says so for a while.
    screen->setProperty("copiedMs", 400);
    auto* before = new QMimeData;
    before->setHtml("<i>something else</i>");
    QGuiApplication::clipboard()->setMimeData(before);
    QQuickItem* copy = StatusWindow::part(screen, "copyButton");
    EXPECT_EQ(StatusWindow::text(copy), "Copy");
    w.click(copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "brew install node");
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasHtml());
    EXPECT_EQ(StatusWindow::text(copy), "Copied");
    EXPECT_EQ(copy->property("symbol").toString(), "checkmark");
    w.screenshot("node-required-copied");
    ASSERT_TRUE(QTest::qWaitFor([&] { return StatusWindow::text(copy) == "Copy"; }, 3000));
    EXPECT_EQ(copy->property("symbol").toString(), "doc.on.doc");

    // The download page opens in the browser and changes nothing here.
    w.click(StatusWindow::part(screen, "downloadButton"));
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened.first(), QUrl("https://nodejs.org/en/download"));
    EXPECT_TRUE(w.shown("NodeRequiredView"));

    // The link opens the box for another machine, for good.
    QQuickItem* link = StatusWindow::part(screen, "remoteLinkButton");
    w.click(link);
    EXPECT_FALSE(link->isVisible());
    EXPECT_TRUE(StatusWindow::part(screen, "remoteBox")->isVisible());
    EXPECT_TRUE(screen->property("showRemote").toBool());

    // Recheck with Node still missing: the flag clears, the search fails again, a fresh screen.
    w.click(StatusWindow::part(screen, "recheckButton"));
    EXPECT_FALSE(w.engine().nodeMissing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.isNull(); }, 5000));
    QQuickItem* fresh = w.waitFor("NodeRequiredView");
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->property("showRemote").toBool());
    EXPECT_FALSE(fresh->property("copied").toBool());

    // Node installed (here: the app's own runtime appears): recheck starts the engine.
    wrapperNode(w.sidecar->bundledNodePath());
    w.click(StatusWindow::part(fresh, "recheckButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.engine().healthy(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.slotCount() == 0; }, 5000));
}

TEST(StatusScreens, ABlockedAgentsFolderNamesItAndTryAgainKeepsTheSameScreen) {
    StatusWindow w;
    // A home whose path needs escaping in a formatted text.
    const QString spaced = w.home.path() + "/home with spaces & <b>**marks**</b>";
    ASSERT_TRUE(QDir().mkpath(spaced));
    const ScopedEnv home("HOME", spaced.toUtf8());
    ASSERT_TRUE(writeFile(EngineController::agentsHomePath(), "a file where the folder should be"));
    ASSERT_TRUE(w.open(w.config()));
    QPointer<QQuickItem> screen = w.waitFor("AgentsFolderBlockedView");
    ASSERT_TRUE(screen);
    const QString line = QStringLiteral("ondrel can't write to %1/ondrel \u2014 the engine has nowhere to keep agents").arg(spaced);
    EXPECT_EQ(w.engine().lastLogLine(), line);
    EXPECT_EQ(StatusWindow::shownText(StatusWindow::part(screen, "lastLogLine")), line);
    const QStringList texts = StatusWindow::part(screen, "message")->property("texts").toStringList();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], "ondrel keeps your agents in <b>" + (spaced + "/ondrel").toHtmlEscaped() +
                            "</b> \u2014 a normal folder you can open in the file manager. It can't write there right now, so the engine has nothing to run on.");
    EXPECT_EQ(texts[1], "The usual cause is a full disk. Check there's free space, then try again.");
    w.click(StatusWindow::part(screen, "exportDiagnosticsButton"));
    QQuickItem* saved = StatusWindow::part(screen, "savedFileLine");
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved->isVisible(); }, 5000));
    EXPECT_EQ(StatusWindow::text(saved), "Saved as ondrel-diagnostics-1.txt \u2014 revealed in the file manager.");
    w.screenshot("agents-folder-blocked");

    // Still blocked: the flag is cleared and set again in one pass, so the same screen stays
    // with its saved-file line, and nothing was launched.
    QSignalSpy changes(w.choice(), &StatusScreenChoice::screenChanged);
    QSignalSpy cleared(&w.engine(), &EngineController::agentsFolderBlockedChanged);
    w.click(StatusWindow::part(screen, "tryAgainButton"));
    EXPECT_EQ(cleared.count(), 2);
    QTest::qWait(300);
    EXPECT_EQ(changes.count(), 0);
    ASSERT_FALSE(screen.isNull());
    EXPECT_EQ(w.shown("AgentsFolderBlockedView"), screen.data());
    EXPECT_TRUE(saved->isVisible());
    EXPECT_EQ(w.engine().lastLogLine(), line);
    EXPECT_EQ(w.sidecar->launches(), 0);

    // Room again: Try again lifts the screen and the engine starts.
    ASSERT_TRUE(QFile::remove(EngineController::agentsHomePath()));
    w.click(StatusWindow::part(screen, "tryAgainButton"));
    EXPECT_FALSE(w.engine().agentsFolderBlocked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.isNull(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.engine().healthy(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.slotCount() == 0; }, 5000));
}

TEST(StatusScreens, AnUnreadableLegacyFolderIsExplainedAndTheMoveRetried) {
    StatusWindow w;
    FileManagerCatcher fileManager;
    const QString documents = w.home.path() + "/Documents/ondrel";
    ASSERT_TRUE(testfiles::makeUnlistableFolder(EngineController::legacyAgentsPath()))
        << "no folder this test can be refused the listing of";
    ASSERT_TRUE(w.open(w.config()));
    QPointer<QQuickItem> screen = w.waitFor("LegacyAgentsView");
    ASSERT_TRUE(screen);
    EXPECT_TRUE(w.engine().legacyAgentsUnreachable());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.engine().healthy(); }, 20000)); // it runs either way
    EXPECT_TRUE(w.shown("LegacyAgentsView"));
    EXPECT_FALSE(StatusWindow::part(screen, "moveFailureLine")->isVisible()) << "access is the cause: its steps show";

    // Three steps numbered 1 to 3 on dark discs, each number on its text's first baseline.
    const QList<QQuickItem*> rows = StatusWindow::visualParts(screen, "stepRow");
    ASSERT_EQ(rows.size(), 3);
    const QStringList steps = {
        "Open <b>Settings \u203A Privacy &amp; Security \u203A Files and Folders</b>",
        "Find <b>ondrel</b> in the list and switch on <b>Documents Folder</b>",
        "Come back here and press <b>Move my agents</b>"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        QQuickItem* row = rows[i];
        QQuickItem* text = StatusWindow::part(row, "stepText");
        QQuickItem* disc = StatusWindow::part(row, "stepDisc");
        EXPECT_EQ(StatusWindow::text(text), steps[row->property("index").toInt()]);
        ASSERT_EQ(disc->childItems().size(), 1);
        QQuickItem* number = disc->childItems().first();
        EXPECT_EQ(StatusWindow::text(number), QString::number(row->property("index").toInt() + 1));
        const qreal numberBaseline = disc->y() + number->y() + number->baselineOffset();
        EXPECT_NEAR(numberBaseline, text->y() + text->baselineOffset(), 1.0);
        EXPECT_GE(text->x(), disc->x() + disc->width()); // wrapped lines stay under the text
    }
    w.screenshot("legacy-agents");

    // "Open Settings" shows the legacy folder's place in the file manager.
    w.click(StatusWindow::part(screen, "openSettingsButton"));
    ASSERT_EQ(fileManager.opened.size(), 1);
    EXPECT_EQ(fileManager.opened.first(), QUrl::fromLocalFile(documents));

    // Moving before access was granted changes nothing.
    QSignalSpy launched(&w.engine(), &EngineController::launched);
    w.click(StatusWindow::part(screen, "moveAgentsButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.engine().movingLegacyAgents(); }, 5000));
    QTest::qWait(300);
    EXPECT_TRUE(w.engine().legacyAgentsUnreachable());
    EXPECT_EQ(w.shown("LegacyAgentsView"), screen.data());
    EXPECT_FALSE(StatusWindow::part(screen, "moveFailureLine")->isVisible());

    // Readable now: the move lifts the screen and the engine restarts once.
    ASSERT_TRUE(testfiles::removeUnlistableFolder(EngineController::legacyAgentsPath()));
    ASSERT_TRUE(QDir().mkpath(EngineController::legacyAgentsPath() + "/a1/workspace"));
    w.click(StatusWindow::part(screen, "moveAgentsButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.engine().legacyAgentsUnreachable(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.isNull(); }, 5000));
    ASSERT_TRUE(launched.wait(10000));
    EXPECT_TRUE(QFileInfo(EngineController::agentsFolderPath() + "/a1/workspace").isDir());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.engine().healthy(); }, 20000));
    EXPECT_EQ(launched.count(), 1);
    EXPECT_EQ(w.slotCount(), 0);
}

// A move stopped by something else than the folder's access (a named pipe in the agents, which
// cannot go to another file system) says what stopped it, in the engine's words, instead of the
// steps to grant access. Once it is gone, "Move my agents" shows the move under way while the
// agents are copied off the GUI thread, and the screen goes when they are in place.
TEST(StatusScreens, AMoveStoppedByAnythingButAccessSaysWhatAndShowsTheRetryUnderWay) {
    StatusWindow w;
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/ondrel-documents-XXXXXX"));
    struct stat homeStat {}, otherStat {};
    ASSERT_TRUE(elsewhere.isValid());
    ASSERT_EQ(::stat(QFile::encodeName(w.home.path()).constData(), &homeStat), 0);
    ASSERT_EQ(::stat(QFile::encodeName(elsewhere.path()).constData(), &otherStat), 0);
    if (homeStat.st_dev == otherStat.st_dev) GTEST_SKIP() << "no second file system for Documents";
    ASSERT_TRUE(QFile::link(elsewhere.path(), w.home.path() + "/Documents"));
    const QString legacy = EngineController::legacyAgentsPath();
    const QByteArray blob(8 * 1024 * 1024, '\x33');
    for (int agent = 0; agent < 30; ++agent)
        ASSERT_TRUE(writeFile(legacy + QStringLiteral("/a%1/workspace/big.bin").arg(agent), blob));
    const QString pipe = legacy + "/a0/workspace/pipe";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    ASSERT_TRUE(w.open(w.config()));
    QPointer<QQuickItem> screen = w.waitFor("LegacyAgentsView");
    ASSERT_TRUE(screen);
    const QString why = pipe + QStringLiteral(": a named pipe cannot be moved to another file system");
    EXPECT_EQ(w.engine().legacyMoveFailure(), why);
    QQuickItem* failure = StatusWindow::part(screen, "moveFailureLine");
    ASSERT_TRUE(QTest::qWaitFor([&] { return failure->isVisible(); }, 5000));
    EXPECT_EQ(StatusWindow::shownText(failure), why);
    EXPECT_FALSE(StatusWindow::part(screen, "stepsBox")->isVisible()) << "no steps to grant access: access is not the cause";
    const QStringList texts = StatusWindow::part(screen, "legacyMessage")->property("texts").toStringList();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_FALSE(texts.first().contains("blocking")) << texts.first().toStdString();
    w.screenshot("legacy-agents-move-failed");

    ASSERT_TRUE(QTest::qWaitFor([&] { return w.engine().healthy(); }, 20000)); // it runs either way
    ASSERT_TRUE(QFile::remove(pipe));
    QQuickItem* move = StatusWindow::part(screen, "moveAgentsButton");
    EventLoopGaps gaps;
    gaps.start();
    w.click(move);
    ASSERT_TRUE(w.engine().movingLegacyAgents());
    EXPECT_EQ(StatusWindow::text(move), QString("Moving your agents\u2026"));
    EXPECT_FALSE(move->isEnabled()) << "one move at a time";
    if (const QString dir = qEnvironmentVariable("ONDREL_SCREENSHOTS"); !dir.isEmpty())
        w.quickWindow()->grabWindow().save(dir + "/legacy-agents-moving.png"); // now: the move is short
    EXPECT_EQ(StatusWindow::shownText(failure), why) << "the last failure's words stay while the move runs";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.engine().movingLegacyAgents(); }, 60000));
    gaps.stop();
    EXPECT_LT(gaps.longestMs(), 250) << "the window kept drawing while the agents were copied";
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.isNull(); }, 5000));
    EXPECT_EQ(readBytes(EngineController::agentsFolderPath() + "/a29/workspace/big.bin"), blob);
    EXPECT_FALSE(QFileInfo::exists(legacy));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.engine().healthy(); }, 20000));
}

TEST(StatusScreens, NotNowHidesTheLegacyNoticeAtOnceAndTheStartingScreenShows) {
    StatusWindow w({"--health-delay=6000"});
    EngineTimings timings = quickTimings();
    timings.probeTimeoutMs = 12000;
    ASSERT_TRUE(QDir().mkpath(w.home.path() + "/Documents/ondrel"));
    ASSERT_TRUE(writeFile(EngineController::legacyAgentsPath(), "not a folder"));
    ASSERT_TRUE(w.open(w.config(timings)));
    QPointer<QQuickItem> screen = w.waitFor("LegacyAgentsView");
    ASSERT_TRUE(screen);
    ASSERT_EQ(w.engine().status(), EngineController::Status::starting);
    w.click(StatusWindow::part(screen, "notNowButton"));
    EXPECT_TRUE(w.engine().legacyNoticeDismissed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.choice()->screen() == Screen::EngineStarting; }, 2000));
    EXPECT_FALSE(w.choice()->animated());
    // Gone without a fade; the starting screen is there in full at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.isNull(); }, 1000));
    EXPECT_TRUE(w.shown("EngineStartingView"));
    EXPECT_TRUE(w.engine().legacyAgentsUnreachable());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.engine().healthy(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.slotCount() == 0; }, 5000));
}
