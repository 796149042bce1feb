/*
 * Checks the shared notification centre: the exact text of its names, delivery by name while an
 * observer's context object lives, and the reading of strings from a payload. The centre outlives
 * each test, so an observer has to end with its context rather than with the centre.
 */
#include "app/AppNotifications.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

TEST(AppNotifications, NamesAreTheSystemsOwnStrings) {
    namespace N = AppNotificationNames;
    EXPECT_EQ(N::openSettings, "com.pombrell.openSettings");
    EXPECT_EQ(N::showAgentNotification, "com.pombrell.showAgentNotification");
    EXPECT_EQ(N::deliverOsNotification, "com.pombrell.deliverOsNotification");
    EXPECT_EQ(N::openAgentSession, "com.pombrell.openAgentSession");
    EXPECT_EQ(N::reopenMainWindow, "com.pombrell.reopenMainWindow");
    EXPECT_EQ(N::installSkill, "com.pombrell.installSkill");
    EXPECT_EQ(N::openHealthProblems, "com.pombrell.openHealthProblems");
    EXPECT_EQ(N::notchEscape, "NotchEscape");
}

TEST(AppNotifications, ObserversSeeOnlyTheirNameWhileTheirContextLives) {
    auto& centre = AppNotifications::shared();
    QList<QVariantMap> seen;
    auto context = std::make_unique<QObject>();
    centre.observe(AppNotificationNames::openAgentSession, context.get(),
                   [&](const QVariantMap& info) { seen.append(info); });
    // Posted under another name: if delivery ignored names, seen would hold two entries below
    // instead of one.
    centre.post(AppNotificationNames::openSettings);
    centre.post(AppNotificationNames::openAgentSession, {{"agentId", "a1"}, {"sessionId", "s1"}});
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.at(0).value("agentId").toString(), "a1");
    // From here the a2 post must reach nobody, so the count stays at 1.
    context.reset();
    centre.post(AppNotificationNames::openAgentSession, {{"agentId", "a2"}});
    EXPECT_EQ(seen.size(), 1);
}

TEST(AppNotifications, OnlyStringValuesArePresent) {
    const QVariantMap info{{"s", "text"}, {"empty", ""}, {"n", 5}, {"b", true}, {"bytes", QByteArray("x")},
                           {"list", QStringList{"x"}}, {"null", QVariant()}};
    // An empty string is present and comes back empty, while nullopt stands for other types, a
    // null variant or a missing key. The number 5 is not turned into "5".
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"s", QString("text")}, {"empty", QString("")}, {"n", std::nullopt}, {"b", std::nullopt},
        {"bytes", std::nullopt}, {"list", std::nullopt}, {"null", std::nullopt}, {"missing", std::nullopt},
    };
    for (const auto& [key, expected] : cases) {
        SCOPED_TRACE(key);
        EXPECT_EQ(AppNotifications::string(info, key), expected);
    }
}
