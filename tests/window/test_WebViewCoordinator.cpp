/*
 * Checks how the coordinator decides which page may talk to the app and when the web view has to
 * load. The static address helpers are tested on plain URLs, without a coordinator. The other
 * tests drive a coordinator directly: attach gives it the engine address, setPageUrl stands in for
 * navigation, and messages go in through its bridge. Results are read from its signals and from
 * the shared notification centre.
 */
#include "app/AppNotifications.h"
#include "window/WebBridge.h"
#include "window/WebViewCoordinator.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

// Ports are compared after the scheme's default is filled in, so https with 443 equals https with
// none, while http without a port means 80 and fails against 4600. Host case, path and query make
// no difference.
TEST(WebViewCoordinator, OriginMatchesTheEngineBySchemeHostAndPort) {
    struct Case {
        const char* origin;
        const char* engine;
        bool matches;
    } cases[] = {
        {"http://127.0.0.1:4600", "http://127.0.0.1:4600/?agent=a", true},
        {"HTTP://127.0.0.1:4600/", "http://127.0.0.1:4600", true},
        {"http://127.0.0.1", "http://127.0.0.1:4600", false},
        {"http://127.0.0.1:80", "http://127.0.0.1:4600", false},
        {"http://localhost:4600", "http://127.0.0.1:4600", false},
        {"https://127.0.0.1:4600", "http://127.0.0.1:4600", false},
        {"https://engine.example", "https://Engine.Example/?token=x", true},
        {"https://engine.example:443", "https://engine.example", true},
        {"https://engine.example:8443", "https://engine.example", false},
        {"http://engine.example", "http://engine.example:80", true},
        {"http://engine.example", "https://engine.example", false},
        {"", "http://127.0.0.1:4600", false},
        {"about:blank", "http://127.0.0.1:4600", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.origin) + " vs " + c.engine);
        EXPECT_EQ(WebViewCoordinator::originMatches(QUrl(c.origin), QUrl(c.engine)), c.matches);
    }
}

TEST(WebViewCoordinator, LoggedAddressesKeepNoQueryOrFragment) {
    // The user name and password must go as well as the query and fragment; the explicit port
    // stays.
    EXPECT_EQ(WebViewCoordinator::loggableAddress(QUrl("https://user:pw@engine.example:8443/a/b?token=secret#frag")),
              "https://engine.example:8443/a/b");
    EXPECT_EQ(WebViewCoordinator::loggableAddress(QUrl()), "?");
}

TEST(WebViewCoordinator, TheSameAddressTwiceLoadsOnceAndNothingLoadsBeforeTheView) {
    WebViewCoordinator coordinator;
    QList<QUrl> loads;
    QObject::connect(&coordinator, &WebViewCoordinator::loadRequested, [&](const QUrl& u) { loads << u; });
    coordinator.reloadIfChanged(QUrl("http://127.0.0.1:1/a"));
    EXPECT_TRUE(loads.isEmpty()); // no web view yet; the address is kept
    EXPECT_EQ(coordinator.current(), QUrl("http://127.0.0.1:1/a"));
    // Attaching loads the address it is given, not the kept /a, so the reload of /b that follows
    // adds nothing and the list ends as /b, /c.
    coordinator.attach(QUrl("http://127.0.0.1:1/b"));
    coordinator.reloadIfChanged(QUrl("http://127.0.0.1:1/b"));
    coordinator.reloadIfChanged(QUrl("http://127.0.0.1:1/c"));
    coordinator.reloadIfChanged(QUrl("http://127.0.0.1:1/c"));
    EXPECT_EQ(loads, (QList<QUrl>{QUrl("http://127.0.0.1:1/b"), QUrl("http://127.0.0.1:1/c")}));
}

TEST(WebViewCoordinator, AcceptsOnlyTheTwoMessagesWithDictionariesFromTheEnginesPage) {
    QObject context;
    QList<QVariantMap> notes;
    AppNotifications::shared().observe(AppNotificationNames::showAgentNotification, &context,
                                       [&](const QVariantMap& info) { notes << info; });
    WebViewCoordinator coordinator;
    QSignalSpy refused(&coordinator, &WebViewCoordinator::messageRefused);
    QSignalSpy selections(&coordinator, &WebViewCoordinator::selectionReceived);
    auto* bridge = qobject_cast<WebBridge*>(coordinator.bridge());
    ASSERT_TRUE(bridge);
    coordinator.attach(QUrl("http://127.0.0.1:4600/"));

    // Only the port differs from the attached engine (4601 against 4600), which is enough to
    // refuse a well-formed message.
    coordinator.setPageUrl(QUrl("http://127.0.0.1:4601/"));
    bridge->postMessage("notify", R"({"kind":"mention"})");
    EXPECT_EQ(refused.count(), 1);

    coordinator.setPageUrl(QUrl("http://127.0.0.1:4600/?agent=a"));
    // The body "{} , {}" would parse as an array if wrapped in brackets, so it must be rejected as
    // it stands.
    for (const char* body : {"\"text\"", "3", "[1]", "null", "not json", "{} , {}", "1],[2"})
        bridge->postMessage("notify", body);
    bridge->postMessage("other", R"({"kind":"mention"})");
    bridge->postMessage("selection", "[]");
    bridge->postMessage("notify", R"({"kind":"update","n":1,"nested":{"a":true}})");
    bridge->postMessage("selection", R"({"agentId":"a","sessionId":2})");
    // Still 1: from the right page, a bad body or an unknown name is dropped without
    // messageRefused.
    EXPECT_EQ(refused.count(), 1);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.first().value("kind"), "update");
    EXPECT_EQ(notes.first().value("nested").toMap().value("a"), true);
    EXPECT_EQ(selections.count(), 0); // applied after the message, in a task of its own
    // The wait runs the event loop, which the deferred selection needs in order to arrive.
    ASSERT_TRUE(selections.wait(2000));
    EXPECT_EQ(selections.count(), 1);
    // The numeric sessionId 2 arrives as an empty string, not "2", and the selection is still
    // delivered.
    EXPECT_EQ(selections.first(), (QList<QVariant>{"a", ""}));
}
