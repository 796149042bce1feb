/*
 * Runs a window with a live web page against a simulated engine and checks what crosses the border
 * between them: posts from the page, function calls into it, permissions, new windows, dialogs,
 * and the retrying of loads. Test cases script the page by packing a list of steps into its
 * address with simPath; the page runs them and leaves records, which the test reads back through
 * its WindowHarness. A later setDeepLinkPath sends the same window to a new address. Everything is
 * asynchronous, so a test waits on a record, a signal or a model value, and sets up its spies and
 * clears old records before the step that should produce new ones.
 */
#include "WindowTestSupport.h"
#include "app/AppNotifications.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <csignal>
#include <gtest/gtest.h>

// Chromium's fake camera and microphone, so capture requests reach the permission decision.
const bool fakeCaptureDevices = [] {
    // Runs during static initialisation, before main, so the flag is in the environment before any
    // web engine starts. Appending keeps flags the caller has already set; with none set the value
    // just begins with a space.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --use-fake-device-for-media-stream");
    return true;
}();

namespace {
// Builds one page step, for example {"post": "notify", "body": {...}}. The body is any JSON value,
// so tests can also send shapes the receiver must reject.
QJsonObject post(const char* name, const QJsonValue& body) { return {{"post", name}, {"body", body}}; }

// Collects the app-wide posts of one name.
struct Observed {
    // The observer is registered with this object as its context. The callback captures this, so
    // an Observed has to stay where it was built; the QObject member already rules out copying and
    // moving.
    QObject context;
    QList<QVariantMap> infos;
    explicit Observed(const QString& name) {
        AppNotifications::shared().observe(name, &context, [this](const QVariantMap& info) { infos << info; });
    }
};

// Polls the application's top-level widgets for a visible one of type T, running the event loop
// meanwhile so that the page can bring it up. After 10 seconds without one it returns null, so
// callers check the result. With several visible, the last in the list wins.
template <typename T>
T* waitForTopLevel() {
    T* found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) found = t;
        return found != nullptr;
    }, 10000);
    return found;
}
} // namespace

TEST(WebView, ThePageSeesTheGlobalsBeforeItsOwnScripts) {
    WindowHarness h;
    ASSERT_TRUE(h.start());
    // The first load record carries the globals as the page saw them when it wrote that record.
    const QJsonObject globals = h.records("load").first().toObject().value("globals").toObject();
    EXPECT_EQ(globals.value("native"), QJsonValue(true));
    EXPECT_EQ(globals.value("platform"), QJsonValue("linux"));
    EXPECT_EQ(globals.value("hasNotch"), QJsonValue(false));
    EXPECT_EQ(globals.value("messageHandlers"), QJsonValue(true));
}

TEST(WebView, NotifyIsPostedUnchangedAndOnlyDictionariesCount) {
    Observed notes(AppNotificationNames::showAgentNotification);
    const QJsonObject body{{"kind", "mention"}, {"title", "T"}, {"body", "B"}, {"agentId", "a1"},
                           {"sessionId", "s1"}, {"url", "/x"}, {"extra", "kept"}};
    WindowHarness h;
    // Posted at the very start of the page, before the channel is up: they wait in the queue.
    ASSERT_TRUE(h.start(simPath({post("notify", "not a dictionary"), post("notify", QJsonArray{1}),
                                 post("notify", QJsonValue::Null), post("notify", body)})));
    // The three malformed posts come first in the list, so by the time the dictionary arrives they
    // have had their turn. The processEvents call then lets deliveries already queued come in
    // before the count is fixed at one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notes.infos.isEmpty(); }, 15000));
    QCoreApplication::processEvents();
    ASSERT_EQ(notes.infos.size(), 1);
    // Compares the whole map, so the unknown key "extra" has to survive and no key may be added.
    EXPECT_EQ(notes.infos.first(), body.toVariantMap());
}

TEST(WebView, SelectionWritesTheAgentsModelAfterTheMessage) {
    WindowHarness h;
    ASSERT_TRUE(h.start(simPath({post("selection", "a string"), post("selection", 5), post("selection", QJsonArray{}),
                                 post("selection", QJsonObject{{"agentId", "ag-1"}, {"sessionId", "se-1"}})})));
    // The string, the number and the array go ahead of the valid selection, so reaching ag-1 also
    // shows that they did not stop later messages from being handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.agents.uiAgentId == "ag-1"; }, 15000));
    EXPECT_EQ(h.agents.uiSessionId, "se-1");

    // An empty dictionary clears both; values that are not strings count as empty.
    QSignalSpy selections(h.coordinator(), &WebViewCoordinator::selectionReceived);
    h.app->settings()->setDeepLinkPath(simPath({post("selection", QJsonObject{})}));
    ASSERT_TRUE(selections.wait(15000));
    EXPECT_EQ(h.agents.uiAgentId, "");
    EXPECT_EQ(h.agents.uiSessionId, "");
    // The two fields are judged separately: the number 4 makes the agent empty, while the session
    // "s" beside it is still taken.
    h.app->settings()->setDeepLinkPath(simPath({post("selection", QJsonObject{{"agentId", 4}, {"sessionId", "s"}})}));
    ASSERT_TRUE(selections.wait(15000));
    EXPECT_EQ(h.agents.uiAgentId, "");
    EXPECT_EQ(h.agents.uiSessionId, "s");
}

TEST(WebView, PageFunctionsReceiveExactlyTheArgumentsSent) {
    WindowHarness h;
    ASSERT_TRUE(h.start());
    // Quotes, a backslash and line breaks would end or alter a JavaScript string literal if they
    // were pasted into a script unescaped, so this text shows whether arguments are encoded
    // properly.
    const QString nasty = QString::fromUtf16(u"it's \"a\"\\b\nline\rret\u2028ls\u2029ps\u0000nul");
    auto& center = AppNotifications::shared();
    center.post(AppNotificationNames::openSettings);
    center.post(AppNotificationNames::openAgentSession, {{"agentId", nasty}, {"sessionId", "s'1"}});
    // A missing session reaches the page as an empty string, but a missing agent means no call at
    // all. Likewise installSkill without a url makes no call, which is why one call is expected
    // from the two posts.
    center.post(AppNotificationNames::openAgentSession, {{"agentId", "only-agent"}});
    center.post(AppNotificationNames::openAgentSession, {{"sessionId", "no agent: nothing"}});
    center.post(AppNotificationNames::installSkill, {{"slug", "abc"}, {"url", "https://x.example/s?a=1&b='2'"}});
    center.post(AppNotificationNames::installSkill, {{"slug", "abc"}});
    center.post(AppNotificationNames::openHealthProblems);
    QWindow other; // any window of the app taking the focus asks the page to focus its input
    other.show();
    other.requestActivate();

    QMap<QString, QList<QJsonArray>> byName;
    (void)QTest::qWaitFor([&] {
        // Each poll reads the records afresh, so the map is emptied first; otherwise calls seen in
        // an earlier poll would be counted twice.
        byName.clear();
        for (const auto& c : h.records("call"))
            byName[c.toObject().value("name").toString()] << c.toObject().value("args").toArray();
        // Five names are four kinds of post plus focusMainInput. The result of the wait is ignored
        // because the expectations below show which call is missing.
        return byName.size() == 5 && byName.value("openAgentSession").size() == 2;
    }, 15000);
    // One empty argument list means a single call without arguments, which differs from an empty
    // outer list, meaning no call.
    EXPECT_EQ(byName.value("openSettings"), (QList<QJsonArray>{QJsonArray{}}));
    EXPECT_EQ(byName.value("openAgentSession"),
              (QList<QJsonArray>{QJsonArray{nasty, "s'1"}, QJsonArray{"only-agent", ""}}));
    EXPECT_EQ(byName.value("installSkill"), (QList<QJsonArray>{QJsonArray{"abc", "https://x.example/s?a=1&b='2'"}}));
    EXPECT_EQ(byName.value("openHealthProblems"), (QList<QJsonArray>{QJsonArray{}}));
    // Only a lower bound, since the focus may change more than once while the test runs.
    EXPECT_GE(byName.value("focusMainInput").size(), 1);
}

TEST(WebView, TheEnginesPageGetsTheCameraAndAnotherOriginOpensInTheBrowserInstead) {
    Observed notes(AppNotificationNames::showAgentNotification);
    BrowserCatcher browser;
    WindowHarness h;
    ASSERT_TRUE(h.start(simPath({QJsonObject{{"media", true}}})));
    // The engine's own page gets them without a prompt.
    const QJsonArray own = h.waitForRecords("media", 1);
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own.first().toObject().value("result").toString(), "granted");

    // The page sends the main frame to another origin: that address goes to the browser and the
    // window stays on the engine's page, so the other origin never runs inside it.
    h.clearRecords();
    // Counts messages turned away. It has to stay at zero at the end: a refusal would mean the
    // foreign page had run and posted something.
    QSignalSpy refused(h.coordinator(), &WebViewCoordinator::messageRefused);
    // Each step would leave a trace if this page ran: a notification, a changed agent, or a media
    // record with the foreign origin.
    const QString foreign = h.secondOrigin + simPath({post("notify", QJsonObject{{"kind", "mention"}}),
                                                      post("selection", QJsonObject{{"agentId", "x"}}),
                                                      QJsonObject{{"media", true}}});
    h.app->settings()->setDeepLinkPath(simPath({QJsonObject{{"go", foreign}}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.opened.isEmpty(); }, 15000));
    EXPECT_EQ(browser.opened, (QList<QUrl>{QUrl(foreign)}));
    EXPECT_TRUE(WebViewCoordinator::originMatches(h.coordinator()->pageUrl(), h.sim.baseURL()));
    // A later load of the engine's page is the mark by which a foreign page would have recorded.
    h.app->settings()->setDeepLinkPath("/?after=1");
    // Two loads follow the clearing: the page holding the go step, and the one requested after it.
    ASSERT_FALSE(h.waitForRecords("load", 2).isEmpty());
    for (const auto& record : h.records(""))
        EXPECT_NE(record.toObject().value("origin").toString(), h.secondOrigin) << record.toObject().value("kind").toString().toStdString();
    EXPECT_EQ(refused.count(), 0);
    EXPECT_TRUE(notes.infos.isEmpty());
    EXPECT_EQ(h.agents.uiAgentId, "before");
}

TEST(WebView, APageOfAnotherOriginCannotPostOrOpenWindows) {
    // A page not of the engine's origin can still be shown for a moment, when the engine's address
    // changes under a loaded page; what it asks for is refused.
    BrowserCatcher browser;
    WindowHarness h;
    ASSERT_TRUE(h.start());
    WebViewCoordinator* coordinator = h.coordinator();
    QSignalSpy refusedBrowser(coordinator, &WebViewCoordinator::browserRefused);
    // Sets the coordinator's page address directly, without loading anything, to hold it in a
    // state that is otherwise only brief.
    coordinator->setPageUrl(QUrl(h.secondOrigin + "/"));
    coordinator->openNewWindow(QUrl("https://docs.example/page"));
    EXPECT_EQ(refusedBrowser.count(), 1);
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_FALSE(coordinator->mayCaptureMedia(QUrl(h.secondOrigin)));
}

TEST(WebView, TheSameAddressTwiceLoadsOnce) {
    WindowHarness h;
    ASSERT_TRUE(h.start("/?agent=a"));
    QSignalSpy loaded(h.coordinator(), &WebViewCoordinator::pageLoaded);
    // Drops the request for agent=a, so the list compared at the end starts with agent=b.
    h.sim.clearRequests();
    h.app->settings()->setDeepLinkPath("/?agent=b");
    // The repeat is tried twice: here while the first load is still pending, and again below once
    // it has finished.
    h.app->settings()->setDeepLinkPath("/?agent=b");
    ASSERT_TRUE(loaded.wait(15000));
    h.app->settings()->setDeepLinkPath("/?agent=b");
    // A known later load to wait for: by then a second load of agent=b would have been asked.
    h.app->settings()->setDeepLinkPath("/?agent=c");
    ASSERT_TRUE(loaded.wait(15000));
    QStringList queries;
    for (const auto& r : h.sim.requests("/")) queries << r.toObject().value("query").toString();
    EXPECT_EQ(queries, (QStringList{"agent=b", "agent=c"}));
}

TEST(WebView, AFailedLoadIsRetriedAfterOneSecondAndThenShowsThePage) {
    WindowHarness h({QStringLiteral("--fail-page-loads=2")});
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(h.start("/?try=1"));
    const qint64 elapsed = clock.elapsed();
    // Only a lower bound, because the measured time also includes starting the window.
    EXPECT_GE(elapsed, 2000); // two failures, each retried a second later
    const QJsonArray tries = h.sim.requests("/");
    // Two failed requests and the one that succeeded, all with the same query.
    ASSERT_EQ(tries.size(), 3);
    for (const auto& t : tries) EXPECT_EQ(t.toObject().value("query").toString(), "try=1");
    const qint64 gap = qint64(tries.at(1).toObject().value("at").toDouble() - tries.at(0).toObject().value("at").toDouble());
    // Allows 50 ms below the one-second delay for timing differences; the upper limit catches a
    // delay that is far too long.
    EXPECT_GE(gap, 950);
    EXPECT_LT(gap, 3000);
}

TEST(WebView, ALoadSupersededByANewerAddressIsNotRetried) {
    WindowHarness h;
    ASSERT_TRUE(h.start());
    WebViewCoordinator* c = h.coordinator();
    // A short delay keeps the check for absence quick: the 600 ms wait below is six times as long
    // as a retry would need.
    c->setRetryDelayMs(100);
    QSignalSpy retries(c, &WebViewCoordinator::retryScheduled);
    QSignalSpy loaded(c, &WebViewCoordinator::pageLoaded);
    h.sim.override(QJsonObject{{"path", "/slow"}, {"stall", true}});
    h.app->settings()->setDeepLinkPath("/slow");
    // The request must have reached the server first; otherwise the new address could replace the
    // old one before there was any load to supersede.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.sim.requests("/slow").isEmpty(); }, 10000));
    h.app->settings()->setDeepLinkPath("/?after=1");
    ASSERT_TRUE(loaded.wait(15000));
    EXPECT_FALSE(retries.wait(600));
    // Also covers a retry scheduled before the wait above began, which that wait would not report.
    EXPECT_EQ(h.sim.requests("/slow").size(), 1);
    EXPECT_EQ(c->current().query(), "after=1");
}

TEST(WebView, ALoadThatNeverAnswersTimesOutAndIsRetried) {
    WindowHarness h;
    ASSERT_TRUE(h.start());
    WebViewCoordinator* c = h.coordinator();
    c->setLoadTimeoutMs(5000);
    c->setRetryDelayMs(100);
    QSignalSpy loaded(c, &WebViewCoordinator::pageLoaded);
    // Only the first request stalls. It times out after 5 seconds, the retry follows 100 ms later
    // and is answered, which fits well inside the 15-second wait and makes two requests in all.
    h.sim.override(QJsonObject{{"path", "/slow"}, {"stall", true}, {"times", 1}});
    h.app->settings()->setDeepLinkPath("/slow");
    // The first page's own load may still report after the spy began; wait for the slow page's.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const QList<QVariant>& args : loaded)
            if (args.first().toUrl().path() == "/slow") return true;
        return false;
    }, 15000));
    EXPECT_EQ(h.sim.requests("/slow").size(), 2);
}

TEST(WebView, ACrashedPageIsReloaded) {
    WindowHarness h;
    ASSERT_TRUE(h.start());
    QQuickItem* web = h.item("webEngineView");
    ASSERT_TRUE(web);
    const qint64 pid = web->property("renderProcessPid").toLongLong();
    // Guards the kill below: a pid of 0 would signal the test's own process group, and a negative
    // one another group or every process it may reach.
    ASSERT_GT(pid, 0);
    QSignalSpy retries(h.coordinator(), &WebViewCoordinator::retryScheduled);
    h.clearRecords();
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(retries.wait(15000));
    // Records were cleared before the kill, so this load can only come from the reload.
    EXPECT_EQ(h.waitForRecords("load", 1).size(), 1);
}

TEST(WebView, NewWindowsOfTheEnginesPageOpenInTheDefaultBrowserForWebAndMailAddressesOnly) {
    BrowserCatcher browser;
    FileManagerCatcher files;
    QDesktopServices::setUrlHandler("mailto", &browser, "open");
    WindowHarness h;
    ASSERT_TRUE(h.start(simPath({QJsonObject{{"open", "https://docs.example/page"}}, QJsonObject{{"open", "file:///etc/hostname"}},
                                 QJsonObject{{"open", "ftp://files.example/x"}}, QJsonObject{{"open", "mailto:team@docs.example"}},
                                 QJsonObject{{"open", "http://docs.example/plain"}}})));
    // The file and ftp addresses stand between accepted ones, so when the third accepted address
    // arrives the refused ones have already had their turn.
    const bool allThree = QTest::qWaitFor([&] { return browser.opened.size() == 3; }, 15000);
    // Comes before the assertion, which leaves the test at once on failure; the application-wide
    // handler would then outlive the browser object it points to.
    QDesktopServices::unsetUrlHandler("mailto");
    ASSERT_TRUE(allThree) << browser.opened.size();
    EXPECT_EQ(browser.opened, (QList<QUrl>{QUrl("https://docs.example/page"), QUrl("mailto:team@docs.example"),
                                           QUrl("http://docs.example/plain")}));
    EXPECT_TRUE(files.opened.isEmpty());
    EXPECT_EQ(h.coordinator()->pageUrl().path(), "/");
}

TEST(WebView, AlertAndConfirmationAreAnsweredByTheUser) {
    WindowHarness h;
    ASSERT_TRUE(h.start(simPath({QJsonObject{{"alert", "Heads up"}}, QJsonObject{{"confirm", "Delete it?"}},
                                 QJsonObject{{"confirm", "Really?"}}, QJsonObject{{"prompt", "Name?"}}})));
    auto* alert = waitForTopLevel<QMessageBox>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "Heads up");
    EXPECT_EQ(alert->buttons().size(), 1);
    // The page's script stands still inside alert until the box is answered, so the confirmations
    // come up only after this click.
    alert->buttons().first()->click();
    ASSERT_EQ(h.waitForRecords("alert", 1).size(), 1);

    // Waits for the box with the given text, checks its two buttons and clicks one. A failed
    // assertion in here leaves only the lambda, not the test.
    auto answer = [&](const QString& text, const QString& button) {
        QMessageBox* box = nullptr;
        (void)QTest::qWaitFor([&] {
            box = waitForTopLevel<QMessageBox>();
            // The previous box may still be visible for a moment, so the text decides whether this
            // is the right one.
            return box && box->text() == text;
        }, 10000);
        ASSERT_TRUE(box && box->text() == text);
        QStringList labels;
        for (auto* b : box->buttons()) labels << b->text();
        EXPECT_EQ(labels.size(), 2);
        EXPECT_TRUE(labels.contains("OK") && labels.contains("Cancel"));
        for (auto* b : box->buttons())
            if (b->text() == button) b->click();
    };
    answer("Delete it?", "Cancel");
    answer("Really?", "OK");
    const QJsonArray confirms = h.waitForRecords("confirm", 2);
    ASSERT_EQ(confirms.size(), 2);
    // Results come in the order of the questions: Cancel gave false, OK gave true.
    EXPECT_EQ(confirms.at(0).toObject().value("result"), QJsonValue(false));
    EXPECT_EQ(confirms.at(1).toObject().value("result"), QJsonValue(true));
    // Text prompts are not offered: the page gets no text.
    const QJsonArray prompts = h.waitForRecords("prompt", 1);
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts.first().toObject().value("result").isNull());
}

TEST(WebView, ADismissedFileChooserGivesNoFiles) {
    WindowHarness h;
    ASSERT_TRUE(h.start(simPath({QJsonObject{{"file", "multiple"}}})));
    QQuickItem* web = h.item("webEngineView");
    ASSERT_TRUE(web);
    // A real click on the page's file input, which covers the page.
    const QPointF centre = web->mapToScene(QPointF(web->width() / 2, web->height() / 2));
    // Browsers open a file chooser only in response to a user's action, so a script step alone
    // would not do. The click is repeated on each poll because an early one may land before the
    // page is ready for input.
    QFileDialog* dialog = nullptr;
    (void)QTest::qWaitFor([&] {
        QTest::mouseMove(h.window->window(), centre.toPoint());
        QTest::mousePress(h.window->window(), Qt::LeftButton, {}, centre.toPoint());
        QTest::mouseRelease(h.window->window(), Qt::LeftButton, {}, centre.toPoint(), 50);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
        return dialog != nullptr;
    }, 15000);
    ASSERT_TRUE(dialog);
    // The input was asked for as "multiple", so the dialog has to allow several existing files.
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog->parentWidget(), nullptr); // a window of its own
    dialog->reject();
    const QJsonArray files = h.waitForRecords("files", 1);
    // A dismissed chooser may leave no record at all, which is accepted; if there is one, it must
    // count zero files.
    if (!files.isEmpty()) EXPECT_EQ(files.first().toObject().value("count").toInt(), 0);
}
