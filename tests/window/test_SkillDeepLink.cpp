/*
 * Checks how a skill install link is parsed, turned into a page path and handed to the main
 * window. Parsing takes the link and a trust test for the source address, and gives an install
 * only if both the link's form and its source pass. Handling then takes one of three ways: with no
 * main window shown it sets the deep link path and asks for the window, with a ready page it posts
 * the install, and with a page still loading it holds the link. Window and page state live in a
 * shared MainWindowPresence, so tests that mark the page ready lower the flag again.
 */
#include "app/AppNotifications.h"
#include "app/AppSettings.h"
#include "app/MainWindowPresence.h"
#include "support/TestEnvironment.h"
#include "window/SkillDeepLink.h"

#include <QWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// The trusted-source rule belongs to the notification manager; here only one source is trusted.
bool trustedForTest(const QUrl& url) { return url.host() == QLatin1String("trusted.example"); }

// A refused link gives a marker that is not a valid slug, so one table can hold accepted and
// refused links.
QString slugOf(const QString& link) {
    const auto install = SkillDeepLink::parse(QUrl(link), trustedForTest);
    return install ? install->slug : QStringLiteral("<rejected>");
}

// Records the notifications posted while it lives, in order, with their names and values.
struct Posts {
    QList<QPair<QString, QVariantMap>> seen;
    QObject context;
    Posts() {
        // The context object ties the connection to this recorder: when it is destroyed the
        // connection ends, and the lambda cannot run with a dangling pointer.
        QObject::connect(&AppNotifications::shared(), &AppNotifications::posted, &context,
                         [this](const QString& name, const QVariantMap& info) { seen.append({name, info}); });
    }
};
} // namespace

TEST(SkillDeepLink, ParseChecksSchemeHostPathAndSlug) {
    // A source that passes the trust test, so that a refusal in the table is due to the part of
    // the link being varied.
    const QString src = QStringLiteral("&url=https%3A%2F%2Ftrusted.example%2Fs");
    const QString sixtyFour(64, 'a');
    struct Case {
        QString link;
        QString slug;
    } cases[] = {
        {"pombrell://skill/install?slug=abc-123" + src, "abc-123"},
        {"POMBRELL://SKILL/install?slug=abc" + src, "abc"},
        {"pombrell://skill/Install?slug=abc" + src, "<rejected>"},
        {"pombrell://skill/install/?slug=abc" + src, "<rejected>"},
        {"pombrell://other/install?slug=abc" + src, "<rejected>"},
        {"other://skill/install?slug=abc" + src, "<rejected>"},
        {"pombrell://skill/install", "<rejected>"},
        {"pombrell://skill/install?", "<rejected>"},
        {"pombrell://skill/install?slug=a" + src, "a"},
        {"pombrell://skill/install?slug=7" + src, "7"},
        {"pombrell://skill/install?slug=" + sixtyFour + src, sixtyFour},
        {"pombrell://skill/install?slug=" + sixtyFour + "a" + src, "<rejected>"},
        {"pombrell://skill/install?slug=-abc" + src, "<rejected>"},
        {"pombrell://skill/install?slug=Abc" + src, "<rejected>"},
        {"pombrell://skill/install?slug=a_b" + src, "<rejected>"},
        {"pombrell://skill/install?slug=a%20b" + src, "<rejected>"},
        {"pombrell://skill/install?slug=abc%0A" + src, "<rejected>"},
        {"pombrell://skill/install?slug=" + src, "<rejected>"},
        {"pombrell://skill/install?url=https%3A%2F%2Ftrusted.example%2Fs", "<rejected>"},
        {"pombrell://skill/install?slug=%61bc" + src, "abc"},
        {"pombrell://skill/install?slug=first&slug=second" + src, "first"},
        {"pombrell://skill/install?slug=Bad&slug=good" + src, "<rejected>"},
    };
    // Scheme and host match in any case, but the path must be exactly /install. A slug has 1 to 64
    // characters and is checked after percent-decoding, so %61bc passes as abc while an encoded
    // line feed is refused. Of repeated slugs the first decides, and a good second one does not
    // rescue a bad first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        EXPECT_EQ(slugOf(c.link), c.slug);
    }
}

TEST(SkillDeepLink, ParseWantsASourceAddressThatPassesTheTrustTest) {
    struct Case {
        QString url;
        bool accepted;
    } cases[] = {
        {"https%3A%2F%2Ftrusted.example%2Fskills%2Fabc%3Fv%3D2", true},
        {"https%3A%2F%2Fother.example%2Fs", false},
        {"", false},
        {"not%20an%20address", false},
    };
    // The slug is good in every row, so only the source address decides.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const auto install = SkillDeepLink::parse(QUrl("pombrell://skill/install?slug=abc&url=" + c.url), trustedForTest);
        EXPECT_EQ(install.has_value(), c.accepted);
    }
    const auto install = SkillDeepLink::parse(
        QUrl("pombrell://skill/install?slug=abc&url=https%3A%2F%2Ftrusted.example%2Fskills%2Fabc%3Fv%3D2"), trustedForTest);
    ASSERT_TRUE(install);
    // The source is decoded once, and its own query stays part of it: %3Fv%3D2 becomes ?v=2.
    EXPECT_EQ(*install, (SkillDeepLink::Install{"abc", QUrl("https://trusted.example/skills/abc?v=2")}));
    // Without a trust test nothing is trusted.
    EXPECT_FALSE(SkillDeepLink::parse(QUrl("pombrell://skill/install?slug=abc&url=https%3A%2F%2Ftrusted.example%2Fs"), {}));
}

TEST(SkillDeepLink, DeepLinkPathEncodesTheQueryDelimitersOfBothValues) {
    // Left bare, the & in this source would end the installFrom value and the # would cut off the
    // rest as a fragment. The colon and slashes have no such effect in a query and stay readable.
    const SkillDeepLink::Install install{"abc", QUrl("https://trusted.example/s?a=1&b=2#frag")};
    EXPECT_EQ(SkillDeepLink::deepLinkPath(install),
              "/?installSkill=abc&installFrom=https://trusted.example/s%3Fa%3D1%26b%3D2%23frag");
}

TEST(SkillDeepLink, HandleOpensTheMainWindowOnTheInstallPageWhenNoWindowIsShown) {
    ScopedHome home;
    AppSettings settings;
    Posts posts;
    // A link that is refused must leave no trace: no notification and no change of path.
    EXPECT_FALSE(SkillDeepLink::handle(QUrl("pombrell://skill/install?slug=Bad&url=https://trusted.example/s"), settings,
                                       trustedForTest));
    EXPECT_FALSE(SkillDeepLink::handle(QUrl("https://trusted.example/s"), settings, trustedForTest));
    EXPECT_TRUE(posts.seen.isEmpty());
    EXPECT_EQ(settings.deepLinkPath(), "/");

    ASSERT_TRUE(SkillDeepLink::handle(QUrl("pombrell://skill/install?slug=abc&url=https%3A%2F%2Ftrusted.example%2Fs%3Fx%3D1"),
                                      settings, trustedForTest));
    // With no window to ask, the install travels in the path that the page opens on, and the
    // notification only has to bring the window up.
    EXPECT_EQ(settings.deepLinkPath(), "/?installSkill=abc&installFrom=https://trusted.example/s%3Fx%3D1");
    ASSERT_EQ(posts.seen.size(), 1);
    EXPECT_EQ(posts.seen.first().first, AppNotificationNames::reopenMainWindow);
}

TEST(SkillDeepLink, HandleAsksTheShownWindowsPageAndLeavesThePathAlone) {
    // Declared before the settings, so it is in place when they are created and until they are
    // destroyed.
    ScopedHome home;
    AppSettings settings;
    Posts posts;
    const QUrl link("pombrell://skill/install?slug=abc&url=https%3A%2F%2Ftrusted.example%2Fs");
    QWindow tool;
    tool.setFlags(Qt::Tool | Qt::FramelessWindowHint);
    tool.show();
    QWindow other; // an ordinary window that is not the main one, as the tray icon's own
    other.show();
    QWindow window;
    // Only this window is registered as the main one; the tool window and the ordinary one are
    // shown to prove that visibility alone does not count.
    MainWindowPresence::shared().setWindow(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    MainWindowPresence::shared().setPageReady(true);
    ASSERT_TRUE(SkillDeepLink::handle(link, settings, trustedForTest));
    // The path stays as it was, since the loaded page gets the install through the notification;
    // setting both would ask for it twice.
    EXPECT_EQ(settings.deepLinkPath(), "/");
    ASSERT_EQ(posts.seen.size(), 1);
    EXPECT_EQ(posts.seen.first().first, AppNotificationNames::installSkill);
    EXPECT_EQ(posts.seen.first().second, (QVariantMap{{"slug", "abc"}, {"url", "https://trusted.example/s"}}));

    // With the main window closed, no other shown window counts as a window to install through.
    window.hide();
    // Forgets the first post, so the count below is of the second link alone.
    posts.seen.clear();
    ASSERT_TRUE(SkillDeepLink::handle(link, settings, trustedForTest));
    ASSERT_EQ(posts.seen.size(), 1);
    // The page is still marked ready here, so it is the hidden window that sends the link the
    // other way.
    EXPECT_EQ(posts.seen.first().first, AppNotificationNames::reopenMainWindow);
    // The presence object outlives this test, so the flag is lowered for the tests that follow.
    MainWindowPresence::shared().setPageReady(false);
}

TEST(SkillDeepLink, ALinkForAWindowWhosePageIsNotReadyIsHeldAndHandedOverOnce) {
    ScopedHome home;
    AppSettings settings;
    Posts posts;
    QWindow window;
    MainWindowPresence::shared().setWindow(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    MainWindowPresence::shared().setPageReady(false);
    // The result is true although nothing is posted yet: it says the link was accepted, not that
    // it was delivered.
    ASSERT_TRUE(SkillDeepLink::handle(QUrl("pombrell://skill/install?slug=one&url=https%3A%2F%2Ftrusted.example%2F1"),
                                      settings, trustedForTest));
    ASSERT_TRUE(SkillDeepLink::handle(QUrl("pombrell://skill/install?slug=two&url=https%3A%2F%2Ftrusted.example%2F2"),
                                      settings, trustedForTest));
    EXPECT_TRUE(posts.seen.isEmpty());
    // The path is not used for a held link either, so it cannot arrive a second time that way.
    EXPECT_EQ(settings.deepLinkPath(), "/");

    MainWindowPresence::shared().setPageReady(true);
    // No event loop runs in between, so the held links must be posted from within setPageReady
    // itself, and in the order they came.
    ASSERT_EQ(posts.seen.size(), 2);
    EXPECT_EQ(posts.seen.at(0).second.value("slug"), "one");
    EXPECT_EQ(posts.seen.at(1).second.value("slug"), "two");
    // Handed over once: a later page load does not install them again.
    MainWindowPresence::shared().setPageReady(false);
    MainWindowPresence::shared().setPageReady(true);
    EXPECT_EQ(posts.seen.size(), 2);
    MainWindowPresence::shared().setPageReady(false);
}
