/*
 * Follows a notification from an in-app post to the desktop server and back from a click to its
 * effect. A Rig puts the manager over a server registered under a name of its own, and spies
 * record what was shown, dropped, clicked and posted. Tests post through the shared
 * AppNotifications, wait for the server's call, then click by server id and look at the opened
 * URLs, the settings' path and the new posts. The static helpers for trusted URLs, in-app paths
 * and deep links are checked by tables, without a server. The last two tests cover a server that
 * comes and goes, and the app's own wiring.
 */
#include "app/MainWindowPresence.h"
#include "app/AppNotifications.h"
#include "app/AppSettings.h"
#include "app/NotificationManager.h"
#include "shell/PombrellApp.h"
#include "platform/DesktopNotifications.h"
#include "support/TestNotificationServer.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace N = AppNotificationNames;

namespace {
const QString kDomain = QStringLiteral(ONDREL_TRUSTED_WEB_DOMAIN);

// The manager over a notification server of the test's own, on the real session bus.
struct Rig {
    // Members are built in this order: the service name is needed by the client below it, the
    // client by the manager, and both by the spies.
    QString service = TestNotificationServer::uniqueServiceName();
    TestNotificationServer server;
    DesktopNotifications* desktop = new DesktopNotifications(service, QDBusConnection::sessionBus(), 3000);
    NotificationManager manager{desktop};
    AppSettings settings;
    QList<QUrl> opened;
    QSignalSpy shown{desktop, &DesktopNotifications::shown};
    QSignalSpy dropped{desktop, &DesktopNotifications::dropped};
    QSignalSpy clicked{desktop, &DesktopNotifications::clicked};
    QSignalSpy activations{&manager, &NotificationManager::activationRequested};
    QSignalSpy posts{&AppNotifications::shared(), &AppNotifications::posted};

    explicit Rig(QStringList capabilities = {"actions", "body", "body-markup"}) : server(std::move(capabilities)) {
        EXPECT_TRUE(server.registerAs(service));
        manager.setSettings(&settings);
        // Links are collected here instead of being opened in a real browser.
        manager.setUrlOpener([this](const QUrl& url) { opened.append(url); });
    }

    // Posts and waits until the server has been asked to show it; returns the server's call.
    TestNotificationServer::Call postAndWait(const QString& name, const QVariantMap& info) {
        // The count is taken before posting, so a notification shown earlier in the same test
        // cannot end the wait.
        const int before = shown.count();
        AppNotifications::shared().post(name, info);
        if (!QTest::qWaitFor([&] { return shown.count() > before; }, 5000)) {
            ADD_FAILURE() << "not shown";
            return {};
        }
        // The last call belongs to this post as long as the posts before it have settled, which is
        // why tests go through this helper one at a time.
        return server.calls().constLast();
    }
    // The identifier is the first argument of the shown signal; at least one notification must
    // have been shown before this is called.
    QString lastIdentifier() const { return shown.constLast().at(0).toString(); }

    // Clicks the notification with this server id and waits until the click came back.
    void clickAndWait(uint id) {
        const int before = clicked.count();
        server.click(id);
        EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.count() > before; }, 5000)) << "click did not arrive";
    }

    // The spy records everything posted on the shared object, the test's own requests included, so
    // callers filter by name and often clear the spy before a click.
    QList<QVariantMap> postsNamed(const QString& name) const {
        QList<QVariantMap> out;
        for (const auto& post : posts)
            if (post.at(0).toString() == name) out.append(post.at(1).toMap());
        return out;
    }
};
} // namespace

// An update has the fixed identifier "app-update" and hands back only its url: the agentId of the
// first case is gone from userInfo. A delivery with an agent is "attn-", then the kind and a dash
// if there is a kind, then agent, dash, session. So money, a1 and s1 give "attn-money-a1-s1",
// while a1 alone gives "attn-a1-" with the dash at the end. Without an agent the identifier is
// "notch-" and a fresh UUID, and the kind plays no part.
TEST(NotificationManager, NotifyArgumentsForUpdatesAndDeliveries) {
    const QString uuid = "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}";
    struct Case {
        const char* what;
        QString name;
        QVariantMap info;
        QString identifierPattern;
        QString summary;
        QString body;
        QVariantMap userInfo; // what a click hands back
    } cases[] = {
        {"update with everything", N::showAgentNotification,
         {{"kind", "update"}, {"title", "v2 is out"}, {"body", "Get it"}, {"url", "https://" + kDomain + "/dl"},
          {"agentId", "a1"}},
         "app-update", "v2 is out", "Get it", {{"url", "https://" + kDomain + "/dl"}}},
        {"update with nothing else", N::showAgentNotification, {{"kind", "update"}}, "app-update",
         "ondrel update available", "", {}},
        {"delivery with agent, kind and session", N::deliverOsNotification,
         {{"title", "Approve?"}, {"body", "Send mail"}, {"agentId", "a1"}, {"kind", "money"}, {"sessionId", "s1"},
          {"url", "/settings"}},
         "attn-money-a1-s1", "Approve?", "Send mail", {{"agentId", "a1"}, {"sessionId", "s1"}, {"url", "/settings"}}},
        {"delivery with an agent only", N::deliverOsNotification, {{"agentId", "a1"}}, "attn-a1-", "ondrel",
         "wants your attention", {{"agentId", "a1"}}},
        {"delivery without an agent", N::deliverOsNotification,
         {{"title", "Pair a device?"}, {"body", "Phone"}, {"sessionId", "s9"}, {"kind", "pairing"}},
         "notch-" + uuid, "Pair a device?", "Phone", {{"sessionId", "s9"}}},
        {"values that are not strings are absent", N::deliverOsNotification,
         {{"title", 42}, {"body", QStringList{"x"}}, {"agentId", "a1"}, {"kind", true}, {"sessionId", 7}},
         "attn-a1-", "ondrel", "wants your attention", {{"agentId", "a1"}}},
    };
    Rig rig;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto call = rig.postAndWait(c.name, c.info);
        // The anchors make the pattern cover the whole identifier, so an extra part at either end
        // fails.
        EXPECT_TRUE(QRegularExpression("^" + c.identifierPattern + "$").match(rig.lastIdentifier()).hasMatch())
            << rig.lastIdentifier().toStdString();
        EXPECT_EQ(call.appName, "ondrel");
        EXPECT_EQ(call.summary, c.summary);
        EXPECT_EQ(call.body, c.body);
        // In the desktop notification protocol actions come as pairs of key and label; "default"
        // is the key for a click on the notification itself.
        EXPECT_EQ(call.actions, (QStringList{"default", "Open"}));
        EXPECT_EQ(call.hints.value("desktop-entry").toString(), ONDREL_APP_ID);
        EXPECT_EQ(call.hints.value("sound-name").toString(), "message-new-instant");
        // In the same protocol -1 leaves it to the server how long the notification stays.
        EXPECT_EQ(call.expireTimeout, -1);
        rig.clickAndWait(call.returnedId);
        // The second argument of clicked is the user info kept from the request, so this shows
        // that it survives the round trip.
        EXPECT_EQ(rig.clicked.constLast().at(1).toMap(), c.userInfo);
    }
}

// The kind must be exactly "update", in lower case, for showAgentNotification; a delivery needs a
// non-empty info map. The marker has nothing but a title, and that is enough.
TEST(NotificationManager, OnlyUpdatesAndRequestsWithUserInfoAreShown) {
    Rig rig;
    // Each ignored post goes first; had it produced a notification, it would be shown before the marker.
    const std::pair<QString, QVariantMap> ignored[] = {
        {N::showAgentNotification, {{"kind", "mention"}, {"title", "hi"}}},
        {N::showAgentNotification, {{"title", "no kind"}}},
        {N::showAgentNotification, {{"kind", "Update"}}},
        {N::showAgentNotification, {}},
        {N::deliverOsNotification, {}},
    };
    for (const auto& [name, info] : ignored) AppNotifications::shared().post(name, info);
    rig.postAndWait(N::deliverOsNotification, {{"title", "marker"}});
    // One call in all means none of the five posts before the marker reached the server.
    ASSERT_EQ(rig.server.calls().size(), 1);
    EXPECT_EQ(rig.server.calls().at(0).summary, "marker");
}

// Replacing works by identifier: a notification that is still open under the same one passes its
// server id as replacesId, and 0 asks for a new one.
TEST(NotificationManager, TheSameIdentifierReplacesTheShownNotification) {
    Rig rig;
    const QVariantMap money{{"agentId", "a1"}, {"kind", "money"}, {"sessionId", "s1"}};
    auto first = rig.postAndWait(N::deliverOsNotification, money);
    EXPECT_EQ(first.replacesId, 0u);

    auto again = money;
    // The title is no part of the identifier, so changed wording updates the notification in
    // place.
    again["title"] = "still waiting";
    auto second = rig.postAndWait(N::deliverOsNotification, again);
    EXPECT_EQ(second.replacesId, first.returnedId);
    EXPECT_EQ(second.returnedId, first.returnedId);
    EXPECT_EQ(rig.server.openCount(), 1);

    auto otherSession = money;
    otherSession["sessionId"] = "s2";
    // Another session gives "attn-money-a1-s2", so both requests stay on screen.
    EXPECT_EQ(rig.postAndWait(N::deliverOsNotification, otherSession).replacesId, 0u);

    // Requests without an agent never replace one another.
    const auto notchA = rig.postAndWait(N::deliverOsNotification, {{"title", "pair"}});
    const auto notchB = rig.postAndWait(N::deliverOsNotification, {{"title", "pair"}});
    EXPECT_EQ(notchB.replacesId, 0u);
    EXPECT_NE(notchA.returnedId, notchB.returnedId);

    const auto update1 = rig.postAndWait(N::showAgentNotification, {{"kind", "update"}, {"title", "v2"}});
    const auto update2 = rig.postAndWait(N::showAgentNotification, {{"kind", "update"}, {"title", "v3"}});
    EXPECT_EQ(update2.replacesId, update1.returnedId);
    // Five are open: the money requests for s1 and s2, the two without an agent, and one update,
    // since v3 took the place of v2.
    EXPECT_EQ(rig.server.openCount(), 5);

    // Once the server closed it, the identifier starts a fresh notification.
    rig.server.close(first.returnedId);
    // The close comes back over the bus, so the test waits until the client has forgotten the
    // server id; posting sooner could still name the closed one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.desktop->serverId("attn-money-a1-s1") == 0; }, 5000));
    const auto fresh = rig.postAndWait(N::deliverOsNotification, money);
    EXPECT_EQ(fresh.replacesId, 0u);
    EXPECT_NE(fresh.returnedId, first.returnedId);
}

// Whether the body is escaped depends on the server's capability list: with "body-markup" the
// characters &, < and > become entities, without it they go out as they are.
TEST(NotificationManager, BodiesAreEscapedForServersThatReadMarkup) {
    const QString text = "Tom & Jerry <b>bold</b> 3 > 2";
    struct Case {
        const char* what;
        QStringList capabilities;
        QString body;
    } cases[] = {
        {"server reads body markup", {"actions", "body", "body-markup"}, "Tom &amp; Jerry &lt;b&gt;bold&lt;/b&gt; 3 &gt; 2"},
        {"plain-text server", {"actions", "body"}, text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(c.capabilities);
        for (const auto& name : {N::deliverOsNotification, N::showAgentNotification}) {
            // The same info serves both names: "update" passes the filter of
            // showAgentNotification, and a delivery ignores the kind when there is no agent.
            const auto call = rig.postAndWait(name, {{"kind", "update"}, {"title", text}, {"body", text}});
            EXPECT_EQ(call.body, c.body);
            EXPECT_EQ(call.summary, text); // the summary is plain text for every server
        }
    }
}

TEST(NotificationManager, ClickRouting) {
    // otherOnly: a shown ordinary window that is not the main one, as the tray icon's own X11 window.
    enum class Window { none, main, toolOnly, hiddenMain, otherOnly };
    struct Case {
        const char* what;
        QVariant url; // invalid: no "url" in the request
        Window window;
        // With the settings detached there is nowhere to put a path, but the window is still
        // reopened.
        bool settingsAttached;
        // Expected:
        QString browser;           // URL handed to the browser, or empty
        QString deepLinkPath;      // settings' path afterwards
        bool reopen;               // reopenMainWindow posted
        bool openSession;          // openAgentSession posted with a1/s1
    };
    const QString a1s1 = "/?agent=a1&session=s1";
    // One slash and 512 letters make 513 characters, one more than an in-app path may have.
    const QString longPath = "/" + QString(512, 'x');
    const Case cases[] = {
        {"trusted https link, window closed", "https://" + kDomain + "/download?v=2", Window::none, true,
         "https://" + kDomain + "/download?v=2", "/", false, false},
        {"trusted subdomain, window open", "https://www." + kDomain + "/x", Window::main, true,
         "https://www." + kDomain + "/x", "/", false, false},
        {"plain http is not trusted", "http://" + kDomain + "/x", Window::none, true, "", a1s1, true, false},
        {"look-alike domain is not trusted", "https://evil" + kDomain + "/x", Window::main, true, "", "/", false, true},
        {"in-app path, window closed", "/settings", Window::none, true, "", "/settings", true, false},
        {"in-app path, window open", "/?network=1", Window::main, true, "", "/?network=1", true, false},
        {"in-app path, settings gone", "/settings", Window::none, false, "", "/", true, false},
        {"two slashes: absent", "//evil.example/x", Window::none, true, "", a1s1, true, false},
        {"a blank: absent", "/a b", Window::none, true, "", a1s1, true, false},
        {"a backslash: absent", "/a\\b", Window::none, true, "", a1s1, true, false},
        {"a control character: absent", "/a\nb", Window::none, true, "", a1s1, true, false},
        {"a format character: absent", QString("/a") + QChar(0x202E) + "b", Window::none, true, "", a1s1, true, false},
        {"longer than 512: absent", longPath, Window::none, true, "", a1s1, true, false},
        {"not a string: absent", 17, Window::none, true, "", a1s1, true, false},
        {"no url, window open", QVariant(), Window::main, true, "", "/", false, true},
        {"no url, window closed", QVariant(), Window::none, true, "", a1s1, true, false},
        {"no url, only a tool window", QVariant(), Window::toolOnly, true, "", a1s1, true, false},
        {"no url, main window hidden", QVariant(), Window::hiddenMain, true, "", a1s1, true, false},
        {"no url, only another ordinary window", QVariant(), Window::otherOnly, true, "", a1s1, true, false},
        {"no url, settings gone", QVariant(), Window::none, false, "", "/", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        if (!c.settingsAttached) rig.manager.setSettings(nullptr);
        std::unique_ptr<QWindow> window;
        if (c.window != Window::none) {
            window = std::make_unique<QWindow>();
            if (c.window == Window::toolOnly) window->setFlags(Qt::Tool | Qt::WindowDoesNotAcceptFocus);
            // Only these two cases register the window as the main one, and only "main" also shows
            // it. The window counts as open when both hold, so a registered but hidden window and
            // a visible but unregistered one both take the closed route.
            if (c.window == Window::main || c.window == Window::hiddenMain) MainWindowPresence::shared().setWindow(window.get());
            if (c.window != Window::hiddenMain) {
                window->show();
                ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }));
            }
        }
        QVariantMap info{{"title", "t"}, {"agentId", "a1"}, {"sessionId", "s1"}};
        if (c.url.isValid()) info["url"] = c.url;
        const auto call = rig.postAndWait(N::deliverOsNotification, info);
        // The request itself was recorded too; after clearing, the spy holds only what the click
        // causes.
        rig.posts.clear();
        rig.clickAndWait(call.returnedId);

        // Each click asks for activation exactly once, whichever route it takes.
        EXPECT_EQ(rig.activations.count(), 1);
        EXPECT_EQ(rig.opened.size(), c.browser.isEmpty() ? 0 : 1);
        if (!c.browser.isEmpty() && !rig.opened.isEmpty()) EXPECT_EQ(rig.opened.at(0).toString(), c.browser);
        EXPECT_EQ(rig.settings.deepLinkPath(), c.deepLinkPath);
        EXPECT_EQ(rig.postsNamed(N::reopenMainWindow).size(), c.reopen ? 1 : 0);
        const auto sessions = rig.postsNamed(N::openAgentSession);
        ASSERT_EQ(sessions.size(), c.openSession ? 1 : 0);
        if (c.openSession) EXPECT_EQ(sessions.at(0), (QVariantMap{{"agentId", "a1"}, {"sessionId", "s1"}}));
    }
}

// A request such as a pairing has no agent, yet its click still takes the agent route, with empty
// strings in place of the missing values.
TEST(NotificationManager, AClickWithoutAnAgentOpensAnEmptyAgent) {
    struct Case {
        const char* what;
        bool windowOpen;
    } cases[] = {{"window closed", false}, {"window open", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        QWindow window;
        // The window is registered in both cases, so visibility alone tells open from closed here.
        MainWindowPresence::shared().setWindow(&window);
        if (c.windowOpen) window.show();
        const auto call = rig.postAndWait(N::deliverOsNotification, {{"title", "Pair a device?"}});
        rig.posts.clear();
        rig.clickAndWait(call.returnedId);
        if (c.windowOpen) {
            ASSERT_EQ(rig.postsNamed(N::openAgentSession).size(), 1);
            EXPECT_EQ(rig.postsNamed(N::openAgentSession).at(0), (QVariantMap{{"agentId", ""}, {"sessionId", ""}}));
            EXPECT_EQ(rig.settings.deepLinkPath(), "/");
        } else {
            // The agent parameter is written even when empty, while an empty session is left out.
            EXPECT_EQ(rig.settings.deepLinkPath(), "/?agent=");
            EXPECT_EQ(rig.postsNamed(N::reopenMainWindow).size(), 1);
        }
    }
}

// Trust needs the https scheme and a host that is the domain itself or ends in a dot and the
// domain. Letter case, port and user part make no difference. The text before an '@' is not the
// host, so a link with the domain there and evil.example after it is refused.
TEST(NotificationManager, TrustedUpdateURLs) {
    const QString d = kDomain;
    const std::pair<QString, bool> cases[] = {
        {"https://" + d, true},
        {"https://" + d + "/download/ondrel.AppImage", true},
        {"https://" + d.toUpper() + "/x", true},
        {"HTTPS://" + d + "/x", true},
        {"https://www." + d + "/x", true},
        {"https://a.b." + d + "/x", true},
        {"https://" + d + ":8443/x", true},
        {"https://user@" + d + "/x", true},
        {"http://" + d + "/x", false},
        {"ftp://" + d + "/x", false},
        {"https://evil" + d + "/x", false},
        {"https://" + d + ".evil.example/x", false},
        {"https://" + d + "@evil.example/x", false},
        {"https://evil.example/?next=https://" + d, false},
        {"https://evil.example/" + d, false},
        {"https:///x", false},
        {"https:", false},
        {"//" + d + "/x", false},
        {d + "/x", false},
        {"/settings", false},
        {"", false},
    };
    for (const auto& [text, trusted] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(NotificationManager::isTrustedUpdateURL(QUrl(text)), trusted);
    }
}

// A path must begin with exactly one slash and have at most 512 characters as a reader counts
// them, not code units. Blanks, backslashes, control and format characters and unpaired surrogates
// make it invalid.
TEST(NotificationManager, InAppPaths) {
    // Two code units that show as one character, so 511 of them and the slash make 1 + 511 * 2 =
    // 1023 units but 512 characters.
    const QString combiningE = QString("e") + QChar(0x0301);
    const QString smile = QString::fromUtf8("🙂");
    const std::pair<QString, bool> cases[] = {
        {"/", true},
        {"/settings", true},
        {"/?agent=a1&session=s1", true},
        {"/" + QString(511, 'x'), true},               // 512 characters
        {"/" + QString(512, 'x'), false},              // 513
        {"/" + combiningE.repeated(511), true},        // 512 user-perceived characters, 1023 code units
        {"/" + smile.repeated(511), true},             // surrogate pairs count once
        {"/" + smile.repeated(512), false},
        {QString("/a") + QChar(0x00A0) + "b", true},   // a no-break space is no blank here
        {QString::fromUtf8("/caf\u00e9/\u65e5\u672c"), true},
        {"", false},
        {"settings", false},
        {"https://x/y", false},
        {"//evil.example", false},
        {"/a b", false},
        {"/a\\b", false},
        {"/a\tb", false},
        {"/a\rb", false},
        {QString("/a") + QChar(0x7F), false},          // DEL is a control character
        {QString("/a") + QChar(0x200B) + "b", false},  // zero-width space (format)
        {QString("/a") + QChar(0xFEFF), false},        // byte-order mark (format)
        {QString("/a") + QChar(0xD800) + "b", false},  // an unpaired surrogate
        {QString("/a") + QChar(0xDC00), false},
    };
    for (const auto& [path, accepted] : cases) {
        // Some paths run to hundreds of characters; the trace shows only the first 40 units.
        SCOPED_TRACE(path.left(40).toStdString());
        const auto result = NotificationManager::inAppPath(path);
        EXPECT_EQ(result.has_value(), accepted);
        // An accepted path comes back unchanged, with nothing trimmed or normalised.
        if (accepted && result) EXPECT_EQ(*result, path);
    }
}

// Values are percent-encoded as UTF-8, so é becomes the two bytes %C3%A9. The characters & and =
// must be encoded, or a value could end early or add a parameter: the agent "a b&c" gives
// "a%20b%26c". Others that a query allows, such as / : @ and +, stay as they are, though ? is
// encoded.
TEST(NotificationManager, DeepLinksEncodeTheirValues) {
    const std::tuple<QString, QString, QString> cases[] = {
        {"a b&c", "s=1", "/?agent=a%20b%26c&session=s%3D1"},
        {"a1", "s1", "/?agent=a1&session=s1"},
        {"a1", "", "/?agent=a1"},
        {"", "", "/?agent="},
        {"", "s1", "/?agent=&session=s1"},
        {"x?y#z", "p/q:r@s", "/?agent=x%3Fy%23z&session=p/q:r@s"},
        {"AZaz09-._~!$'()*+,;:@/", "", "/?agent=AZaz09-._~!$'()*+,;:@/"},
        {"%\"<>[]{}|^`\\", "", "/?agent=%25%22%3C%3E%5B%5D%7B%7D%7C%5E%60%5C"},
        {QString::fromUtf8("\u00e9"), QString::fromUtf8("\u65e5"), "/?agent=%C3%A9&session=%E6%97%A5"},
        {"line\nbreak", "tab\t", "/?agent=line%0Abreak&session=tab%09"},
    };
    for (const auto& [agent, session, path] : cases) {
        SCOPED_TRACE(agent.toStdString());
        EXPECT_EQ(NotificationManager::deepLink(agent, session), path);
    }
}

// A missing server costs only the notification: the client reports it as dropped, with its
// identifier, and the next post tries again.
TEST(NotificationManager, WithoutAServerNothingFailsAndALaterServerIsUsed) {
    const QString service = TestNotificationServer::uniqueServiceName();
    auto* desktop = new DesktopNotifications(service, QDBusConnection::sessionBus(), 3000);
    NotificationManager manager(desktop);
    AppSettings settings;
    manager.setSettings(&settings);
    QSignalSpy dropped(desktop, &DesktopNotifications::dropped);
    QSignalSpy shown(desktop, &DesktopNotifications::shown);

    AppNotifications::shared().post(N::showAgentNotification, {{"kind", "update"}});
    AppNotifications::shared().post(N::deliverOsNotification, {{"title", "t"}, {"agentId", "a1"}});
    // Both drops are awaited before the server is registered; a request still under way could
    // otherwise find it and be shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dropped.count() == 2; }, 5000));
    EXPECT_EQ(dropped.at(0).at(0).toString(), "app-update");
    EXPECT_EQ(dropped.at(1).at(0).toString(), "attn-a1-");
    EXPECT_EQ(shown.count(), 0);

    // The server is asked anew for every notification, so one that appears later is used.
    TestNotificationServer server;
    ASSERT_TRUE(server.registerAs(service));
    AppNotifications::shared().post(N::deliverOsNotification, {{"title", "t"}, {"agentId", "a1"}});
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(server.calls().size(), 1);

    server.unregister();
    AppNotifications::shared().post(N::deliverOsNotification, {{"title", "t"}, {"agentId", "a1"}});
    ASSERT_TRUE(dropped.wait(5000));
    // The two from before the server appeared and the one after it left: having had a server once
    // does not keep later posts from being dropped.
    EXPECT_EQ(dropped.count(), 3);
}

// The manager exists as soon as the app does but has no settings until the main window's content
// is shown. Until then a click can reopen the window but has no settings to put a path into.
TEST(NotificationManager, TheAppOwnsItAndHandsItTheSettingsWhenTheWindowShows) {
    PombrellApp app(true);
    NotificationManager* manager = app.notifications();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(app.property("notifications").value<NotificationManager*>(), manager);
    EXPECT_EQ(manager->settings(), nullptr);
    app.mainWindowContentShown();
    EXPECT_EQ(manager->settings(), app.settings());
    // Taking the settings away shows that the second showing really hands them over again and does
    // not rely on the first.
    manager->setSettings(nullptr);
    app.mainWindowContentShown(); // handed again at every showing
    EXPECT_EQ(manager->settings(), app.settings());

    QSignalSpy activations(&app, &PombrellApp::activationRequested);
    // The app passes the manager's request on as its own signal, once for each.
    Q_EMIT manager->activationRequested();
    EXPECT_EQ(activations.count(), 1);
}
