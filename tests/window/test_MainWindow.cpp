/*
 * Drives a MainWindow against a simulated engine and checks what its toolbar, status screens and
 * web view do. A test changes the supervisor state in h.engine, the app's settings, or sends a
 * link through openURL, then looks at QML items found by object name or at the records and
 * requests the simulator kept. Effects arrive through the event loop, so conditions are mostly
 * polled with a time limit. Tests that watch the web view being made build the harness by hand:
 * simulator first, because the app's settings need its address, then the app, then the window.
 */
#include "WindowTestSupport.h"
#include "app/AppNotifications.h"
#include "window/StatusScreenChoice.h"

#include <QDateTime>
#include <QSignalSpy>
#include <atomic>
#include <gtest/gtest.h>

namespace {
// Only the host is compared, and it must match exactly; scheme, port and path play no part.
bool trustedForTest(const QUrl& url) { return url.host() == QLatin1String("trusted.example"); }
} // namespace

TEST(MainWindow, TheToolbarShowsTheLocalEngineAndItsControlsAct) {
    // Declared before the harness, so it is destroyed after it; the addresses the buttons open are
    // collected in browser.opened.
    BrowserCatcher browser;
    WindowHarness h;
    ASSERT_TRUE(h.start());
    QQuickItem* word = h.item("statusWord");
    ASSERT_TRUE(word);
    EXPECT_EQ(word->property("text").toString(), "engine down");
    h.engine.setStarting(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return word->property("text").toString() == "engine starting"; }, 5000));
    // Starting has not been switched off at this point: a healthy engine must read "engine up" all
    // the same.
    h.engine.setHealthy(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return word->property("text").toString() == "engine up"; }, 5000));

    // Play after the supervisor gave up: the give-up state and the restart count are cleared.
    h.engine.setHealthy(false);
    h.engine.setStarting(false);
    h.engine.setGaveUp(true);
    h.engine.setRespawnAttempts(5);
    h.click("startStopButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.engine.gaveUp(); }, 5000));
    // Read without a wait of its own, so the count has to be cleared by the time gaveUp is seen to
    // be false.
    EXPECT_EQ(h.engine.respawnAttempts(), 0);
    EXPECT_EQ(h.item("startStopButton")->property("tooltip").toString(), "Start the engine");
    h.engine.setRunning(true);
    EXPECT_EQ(h.item("startStopButton")->property("tooltip").toString(), "Stop the engine");
    EXPECT_EQ(h.item("startStopButton")->property("symbol").toString(), "stop.fill");

    // Settings asks the page to open its settings.
    h.click("settingsButton");
    const QJsonArray calls = h.waitForRecords("call", 1);
    bool settingsCalled = false;
    (void)QTest::qWaitFor([&] {
        // The page may record other calls too, so each poll goes through them all; |= keeps a
        // match from being undone by a later record with another name.
        for (const auto& c : h.records("call")) settingsCalled |= c.toObject().value("name") == "openSettings";
        return settingsCalled;
    }, 10000);
    EXPECT_TRUE(settingsCalled);

    // Record opens the capture page for the agent selected in the page; no agent, no query.
    h.agents.uiAgentId.clear();
    h.click("recordMeetingButton");
    // Set between the two clicks: the first must open the page without a query, the second with
    // agent=ag-7.
    h.agents.uiAgentId = "ag-7";
    h.click("recordMeetingButton");
    h.click("featureRequestButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.opened.size() == 3; }, 5000));
    // The whole address is compared, so a stray query such as an empty agent= would fail here.
    EXPECT_EQ(browser.opened.at(0), h.sim.baseURL().resolved(QUrl("capture")));
    EXPECT_EQ(browser.opened.at(1).query(), "agent=ag-7");
    EXPECT_EQ(browser.opened.at(2), QUrl(QStringLiteral(ONDREL_FEATURE_REQUEST_URL)));
}

TEST(MainWindow, WithoutATrayTheToolbarOffersTheMenuBarWindow) {
    WindowHarness h;
    ASSERT_TRUE(h.start());
    auto* model = h.window->window()->findChild<QObject*>("engineToolbar");
    ASSERT_TRUE(model);
    QQuickItem* button = h.item("menuBarWindowButton");
    ASSERT_TRUE(button);
    // Set by hand in both directions, so the result does not hang on whether the test's display
    // has a tray.
    model->setProperty("trayAvailable", true);
    EXPECT_FALSE(button->isVisible());
    model->setProperty("trayAvailable", false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible(); }, 5000));
    QSignalSpy requested(h.window.get(), &MainWindow::menuBarWindowRequested);
    h.click("menuBarWindowButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return requested.count() == 1; }, 5000));
}

TEST(MainWindow, OneStatusScreenCoversTheLocalEngineAndFades) {
    WindowHarness h;
    ASSERT_TRUE(h.start());
    // Being visible is not enough during a fade: the opacity sits on the item two levels above the
    // named one, and only 1.0 means the fade in has finished.
    auto screenShown = [&](const char* name) {
        QQuickItem* screen = h.item(name);
        return screen && screen->isVisible() && screen->parentItem() &&
               qFuzzyCompare(screen->parentItem()->parentItem()->opacity(), 1.0);
    };
    auto slotCount = [&] { return h.window->window()->findChildren<QQuickItem*>("statusSlot").size(); };
    EXPECT_EQ(slotCount(), 0);
    h.engine.setNodeMissing(true);
    // Both problems hold at once, and only the folder screen may exist. Clearing the folder
    // problem below then brings up the Node screen without nodeMissing being set again.
    h.engine.setAgentsFolderBlocked(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenShown("AgentsFolderBlockedView"); }, 5000));
    EXPECT_EQ(h.item("NodeRequiredView"), nullptr);
    h.engine.setAgentsFolderBlocked(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenShown("NodeRequiredView"); }, 5000));
    EXPECT_EQ(h.item("NodeRequiredView")->property("brewCommand").toString(), "brew install node");
    // The blocked screen faded out and is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.item("AgentsFolderBlockedView") == nullptr; }, 5000));
    EXPECT_EQ(slotCount(), 1);

    // A remote engine lifts every screen; the toolbar still shows the local supervisor.
    h.app->settings()->setRemoteURLString(h.sim.baseURLString());
    h.app->settings()->setRemoteToken("tok");
    // nodeMissing is still true here, so it is the remote address in the settings that removes the
    // screen, not a repaired local engine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return slotCount() == 0; }, 5000));
    EXPECT_EQ(h.item("statusWord")->property("text").toString(), "engine down");
}

TEST(MainWindow, ScreensChangingWithinAFewFramesLeaveNoInvisibleScreenBehind) {
    WindowHarness h;
    ASSERT_TRUE(h.start());
    auto* choice = h.window->window()->findChild<StatusScreenChoice*>("statusScreenChoice");
    ASSERT_TRUE(choice);
    // The trailing underscore keeps the name clear of Qt's slots macro.
    const auto slots_ = [&] { return h.window->window()->findChildren<QQuickItem*>("statusSlot"); };
    // Each change lands on its own turn of the event loop, before the fade has drawn a frame.
    QSignalSpy changed(choice, &StatusScreenChoice::screenChanged);
    // The count is taken before the change, so a signal sent from inside the setter is seen too.
    // It returns on the signal and not at the end of the fade, which lets the next flip land while
    // the last one is still fading.
    const auto flip = [&](bool nodeMissing) {
        const int before = changed.count();
        h.engine.setNodeMissing(nodeMissing);
        return QTest::qWaitFor([&] { return changed.count() > before; }, 5000);
    };
    // "Check again" failing fast on the Node screen: out and back in.
    ASSERT_TRUE(flip(true));
    ASSERT_TRUE(flip(false));
    ASSERT_TRUE(flip(true));
    // On, off, on must settle to exactly one slot at full opacity: a second slot left behind, or
    // one stuck part way through its fade, runs into the time limit.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto all = slots_();
        return all.size() == 1 && qFuzzyCompare(all.first()->opacity(), 1.0);
    }, 5000)) << slots_().size();
    EXPECT_TRUE(slots_().first()->isEnabled());
    // Gone, back and gone again: nothing stays over the web view.
    ASSERT_TRUE(flip(false));
    ASSERT_TRUE(flip(true));
    ASSERT_TRUE(flip(false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return slots_().isEmpty(); }, 5000)) << slots_().size();
    // A screen on its way out takes no input meant for the page.
    ASSERT_TRUE(flip(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return slots_().size() == 1 && qFuzzyCompare(slots_().first()->opacity(), 1.0); }, 5000));
    // The slot is destroyed once it has faded out; the QPointer then turns null instead of
    // dangling, which is also how the end of the fade is detected.
    QPointer<QQuickItem> leaving = slots_().first();
    ASSERT_TRUE(flip(false));
    // The slot may already be gone when flip returns; if it still exists, it must be disabled from
    // the start of its fade.
    if (leaving) EXPECT_FALSE(leaving->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return leaving.isNull(); }, 5000));
}

TEST(MainWindow, ASkillLinkReachesThePageOfTheShownWindow) {
    WindowHarness h;
    ASSERT_TRUE(h.start("/", trustedForTest));
    h.app->openURL(QUrl("pombrell://skill/install?slug=abc&url=https%3A%2F%2Ftrusted.example%2Fs%3Fv%3D1"));
    h.app->openURL(QUrl("pombrell://skill/install?slug=abc&url=https%3A%2F%2Fother.example%2Fs"));
    QJsonArray calls;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Rebuilt at each poll, since records returns the earlier calls again.
        calls = QJsonArray();
        for (const auto& c : h.records("call"))
            if (c.toObject().value("name") == "installSkill") calls << c;
        return !calls.isEmpty();
    }, 15000));
    EXPECT_EQ(calls.first().toObject().value("args").toArray(), (QJsonArray{"abc", "https://trusted.example/s?v=1"}));
    // With a page loaded the link travels as a call to it, so the stored path stays as it was.
    EXPECT_EQ(h.app->settings()->deepLinkPath(), "/");

    // Closed, the window is reopened on the install address with a fresh web view.
    h.window->window()->close();
    // The web view has to be gone before the next link, or that link could still go to the old
    // page as a call.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.coordinator() == nullptr; }, 5000));
    h.clearRecords();
    h.app->openURL(QUrl("pombrell://skill/install?slug=xyz&url=https%3A%2F%2Ftrusted.example%2Fs"));
    EXPECT_EQ(h.app->settings()->deepLinkPath(), "/?installSkill=xyz&installFrom=https://trusted.example/s");
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.window->window()->isVisible(); }, 5000));
    const QJsonArray loads = h.waitForRecords("load", 1);
    ASSERT_EQ(loads.size(), 1);
    // The first showing asked for "/" as well, so the last request is the one that belongs to the
    // reopened window.
    EXPECT_EQ(h.sim.requests("/").last().toObject().value("query").toString(),
              "installSkill=xyz&installFrom=https://trusted.example/s");
}

TEST(MainWindow, ASkillLinkThatComesBeforeTheWebViewReachesThePageOnceItHasLoaded) {
    WindowHarness h;
    ASSERT_TRUE(h.sim.start());
    h.app = std::make_unique<PombrellApp>(true);
    h.app->settings()->setEngineURLString(h.sim.baseURLString());
    h.window = std::make_unique<MainWindow>(*h.app, h.engine, &h.agents, trustedForTest);
    h.window->show();
    ASSERT_TRUE(h.window->window()->isVisible());
    ASSERT_EQ(h.coordinator(), nullptr); // made only after the content's first frame
    h.app->openURL(QUrl("pombrell://skill/install?slug=early&url=https%3A%2F%2Ftrusted.example%2Fs"));
    // A shown window keeps its path even though it has no web view yet: the link waits for the
    // page, unlike with a closed window, where it goes into the address.
    EXPECT_EQ(h.app->settings()->deepLinkPath(), "/");

    QJsonArray calls;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        calls = QJsonArray();
        for (const auto& c : h.records("call"))
            if (c.toObject().value("name") == "installSkill") calls << c;
        return !calls.isEmpty();
    }, 20000));
    EXPECT_EQ(calls.first().toObject().value("args").toArray(), (QJsonArray{"early", "https://trusted.example/s"}));
    // Handed over once, also when the page loads again.
    h.clearRecords();
    // A changed path makes the page load again, which would bring out a link that was still being
    // held.
    h.app->settings()->setDeepLinkPath("/?again=1");
    ASSERT_FALSE(h.waitForRecords("load", 1).isEmpty());
    for (const auto& c : h.records("call")) EXPECT_NE(c.toObject().value("name"), "installSkill");
}

TEST(MainWindow, TheWebViewIsMadeAfterTheContentsFirstFrameAndGoesWithTheWindow) {
    WindowHarness h;
    ASSERT_TRUE(h.sim.start());
    h.app = std::make_unique<PombrellApp>(true);
    h.app->settings()->setEngineURLString(h.sim.baseURLString());
    h.window = std::make_unique<MainWindow>(*h.app, h.engine, &h.agents);
    QQuickWindow* window = h.window->window();
    ASSERT_TRUE(window);

    // Looked at while the scene graph takes the frame in, with the GUI thread held.
    std::atomic<int> framesWithContent{0};
    // Starts as true, so the check below can only pass if a frame with the toolbar was really
    // looked at.
    std::atomic<bool> firstFrameHadWebView{true};
    // With a threaded render loop this signal comes from the render thread. The direct connection
    // runs the lambda there, while the GUI thread is blocked and the items can be read; a queued
    // one would run too late. The values it shares with the test are atomic for the same reason.
    QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, [&] {
        if (!h.item("toolbar")) return;
        // The increment yields the old value, so only the first frame that has the toolbar, at
        // count 0, decides the flag.
        if (framesWithContent++ == 0) firstFrameHadWebView = h.coordinator() != nullptr;
    }, Qt::DirectConnection);

    // The second round shows the same window again after hiding it, which must give a new web view
    // and again only after a frame.
    for (int showing = 1; showing <= 2; ++showing) {
        framesWithContent = 0;
        firstFrameHadWebView = true;
        h.window->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.coordinator() != nullptr; }, 10000));
        EXPECT_TRUE(h.window->contentFrameShown());
        EXPECT_GE(framesWithContent.load(), 1);
        EXPECT_FALSE(firstFrameHadWebView.load());
        // Load records are not cleared between rounds, so the second round waits for two.
        ASSERT_FALSE(h.waitForRecords("load", showing).isEmpty());

        QPointer<WebViewCoordinator> coordinator = h.coordinator();
        window->hide();
        EXPECT_FALSE(h.window->contentFrameShown());
        ASSERT_TRUE(QTest::qWaitFor([&] { return coordinator.isNull(); }, 5000));
    }
}

// The agents model's polls (and the notch) wait for the page of the showing: they come once the
// engine has answered the page, or after a while when it never does.
TEST(MainWindow, TheStartUpsLaterWorkWaitsForThePageOrAWhileAtMost) {
    // earliestMs is a lower bound on the first agents poll: a page held back 800 ms must hold the
    // poll back as long, and with a page that never answers the poll still comes, but not before
    // 1500 ms.
    const struct {
        const char* name;
        QJsonObject page;
        qint64 earliestMs; // after the window is shown
    } cases[] = {
        {"a page answered late", {{"path", "/"}, {"delayMs", 800}, {"raw", "<html><body>late</body></html>"},
                                  {"contentType", "text/html"}, {"times", 1}}, 800},
        {"a page never answered", {{"path", "/"}, {"stall", true}}, 1500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness h;
        ASSERT_TRUE(h.sim.start());
        // Set before the window is shown, so that the very first page request meets it.
        h.sim.override(c.page);
        h.app = std::make_unique<PombrellApp>(true);
        h.app->settings()->setEngineURLString(h.sim.baseURLString());
        h.window = std::make_unique<MainWindow>(*h.app, h.engine, &h.agents);
        // Taken before show, so the measured wait is never shorter than the real one. If this is
        // 10000 and the poll is stamped 10850, the difference of 850 passes the 800 bound.
        const qint64 shown = QDateTime::currentMSecsSinceEpoch();
        h.window->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !h.sim.requests("/api/agents").isEmpty(); }, 10000));
        ASSERT_FALSE(h.sim.requests("/").isEmpty());
        // JSON numbers are doubles, which hold a time in milliseconds since the epoch exactly.
        const qint64 firstPoll = qint64(h.sim.requests("/api/agents").first().toObject().value("at").toDouble());
        EXPECT_GE(firstPoll - shown, c.earliestMs);
        h.window->window()->hide();
    }
}
