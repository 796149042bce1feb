/*
 * Pins down how an attention event is routed and how repeats of it are held back. Routing is
 * tested by taking an event that would show in the notch, changing a few flags and comparing the
 * delivery. Repeats are recognised by a key made of agent, session and kind, in which the session
 * counts only by the text after its last underscore. The remaining tests drive the filter with
 * explicit times, so nothing waits on a real clock: they cover the four-second window, the time
 * stored for a key and the pruning of old keys.
 */
#include "notch/NotchRouting.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace {
// Everything lets the notch show: kind on, in scope, messages on, notch allowed, no full screen or Focus.
AttentionEvent showable() {
    // Flags not named here keep their defaults, so the cases switch on a muted agent, a full
    // screen or an open main window themselves. Hiding in full screen and respecting Focus are on
    // from the start, and some cases depend on that.
    AttentionEvent e;
    e.kindEnabled = true;
    e.scopeAllowed = true;
    e.messagesEnabled = true;
    e.notchEnabled = true;
    e.hideFullscreen = true;
    e.respectFocus = true;
    return e;
}

// Turns a delivery into text so that a failed comparison prints a readable name. With no default
// branch, compilers that check enum switches can point out a new value.
const char* name(NotchDelivery d) {
    switch (d) {
    case NotchDelivery::notch: return "notch";
    case NotchDelivery::osNotification: return "osNotification";
    case NotchDelivery::mainWindow: return "mainWindow";
    case NotchDelivery::drop: return "drop";
    }
    return "?";
}

const QDateTime t0 = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
// Times are given in seconds after t0, so 3.9 becomes 3900 ms. Rounding keeps a product that lands
// just under a whole millisecond from losing one.
QDateTime at(double seconds) { return t0.addMSecs(qRound64(seconds * 1000)); }
} // namespace

TEST(RouteAttention, FirstMatchingRuleDecides) {
    // The change is applied to a fresh showable event, so a case names only what departs from it.
    struct Case {
        const char* what;
        std::function<void(AttentionEvent&)> change;
        NotchDelivery expected;
    };
    // Cases with several flags fix the order of the rules. A muted agent with the main window open
    // gives drop, so muting outranks the window; Focus with the main window open gives a system
    // notification, so Focus does too. Thread and money lift the scope limit, but only a thread
    // gets past an open main window. Switching the notch off matters only on a screen that has
    // one, and muting only when full screen is active and hiding is on.
    const std::vector<Case> cases = {
        {"all notch conditions met", [](AttentionEvent&) {}, NotchDelivery::notch},
        {"muted agent", [](AttentionEvent& e) { e.agentMuted = true; }, NotchDelivery::drop},
        {"muted agent, thread and money",
         [](AttentionEvent& e) { e.agentMuted = e.isThread = e.isMoney = true; }, NotchDelivery::drop},
        {"muted agent with the main window open",
         [](AttentionEvent& e) { e.agentMuted = e.mainWindowOpen = true; }, NotchDelivery::drop},
        {"kind switched off", [](AttentionEvent& e) { e.kindEnabled = false; }, NotchDelivery::drop},
        {"kind off although a thread", [](AttentionEvent& e) { e.kindEnabled = false; e.isThread = true; },
         NotchDelivery::drop},
        {"out of scope, no thread, no money", [](AttentionEvent& e) { e.scopeAllowed = false; }, NotchDelivery::drop},
        {"out of scope but a thread", [](AttentionEvent& e) { e.scopeAllowed = false; e.isThread = true; },
         NotchDelivery::notch},
        {"out of scope but money", [](AttentionEvent& e) { e.scopeAllowed = false; e.isMoney = true; },
         NotchDelivery::notch},
        {"main window open", [](AttentionEvent& e) { e.mainWindowOpen = true; }, NotchDelivery::mainWindow},
        {"main window open, money", [](AttentionEvent& e) { e.mainWindowOpen = e.isMoney = true; },
         NotchDelivery::mainWindow},
        {"main window open, thread", [](AttentionEvent& e) { e.mainWindowOpen = e.isThread = true; },
         NotchDelivery::notch},
        {"full screen, hiding on, muting off", [](AttentionEvent& e) { e.fullscreenActive = true; },
         NotchDelivery::osNotification},
        {"full screen, hiding and muting on",
         [](AttentionEvent& e) { e.fullscreenActive = e.muteFullscreen = true; }, NotchDelivery::drop},
        {"full screen, hiding off", [](AttentionEvent& e) { e.fullscreenActive = true; e.hideFullscreen = false; },
         NotchDelivery::notch},
        {"full screen, hiding off, muting on (the notch still shows)",
         [](AttentionEvent& e) { e.fullscreenActive = e.muteFullscreen = true; e.hideFullscreen = false; },
         NotchDelivery::notch},
        {"muting on without full screen, Focus on",
         [](AttentionEvent& e) { e.muteFullscreen = e.focusActive = true; }, NotchDelivery::osNotification},
        {"Focus on, respected", [](AttentionEvent& e) { e.focusActive = true; }, NotchDelivery::osNotification},
        {"Focus on, not respected", [](AttentionEvent& e) { e.focusActive = true; e.respectFocus = false; },
         NotchDelivery::notch},
        {"Focus on, main window open: a system notification, not the window",
         [](AttentionEvent& e) { e.focusActive = e.mainWindowOpen = true; }, NotchDelivery::osNotification},
        {"notched screen, notch switched off", [](AttentionEvent& e) { e.hasNotch = true; e.notchEnabled = false; },
         NotchDelivery::osNotification},
        {"notched screen, notch on", [](AttentionEvent& e) { e.hasNotch = true; }, NotchDelivery::notch},
        {"no notch, notch switched off", [](AttentionEvent& e) { e.notchEnabled = false; }, NotchDelivery::notch},
        {"no notch, notch switched off, main window open",
         [](AttentionEvent& e) { e.notchEnabled = false; e.mainWindowOpen = true; }, NotchDelivery::mainWindow},
        {"messages off", [](AttentionEvent& e) { e.messagesEnabled = false; }, NotchDelivery::osNotification},
        {"messages off, muting on without full screen",
         [](AttentionEvent& e) { e.messagesEnabled = false; e.muteFullscreen = true; }, NotchDelivery::osNotification},
        {"messages off, full screen muted",
         [](AttentionEvent& e) { e.messagesEnabled = false; e.muteFullscreen = e.fullscreenActive = true; },
         NotchDelivery::drop},
        {"out of scope thread under full screen, muted",
         [](AttentionEvent& e) {
             // The thread flag lifts the scope limit, hiding in full screen then rules out the
             // notch, and muting turns the system notification into a drop.
             e.scopeAllowed = false;
             e.isThread = e.fullscreenActive = e.muteFullscreen = true;
         },
         NotchDelivery::drop},
    };
    for (const auto& c : cases) {
        // Built anew for each case so that no flag carries over into the next.
        AttentionEvent e = showable();
        c.change(e);
        EXPECT_STREQ(name(routeAttention(e)), name(c.expected)) << c.what;
    }
}

TEST(NotchSessionUuid, TextAfterTheLastUnderscore) {
    // Without an underscore the whole id is the result. With several the last one decides, so
    // "a__b" gives "b", and an underscore at the end leaves an empty text.
    const std::vector<std::pair<QString, QString>> cases = {
        {"abc", "abc"}, {"web_abc", "abc"}, {"cli_web_abc", "abc"}, {"_abc", "abc"},
        {"abc_", ""},   {"", ""},           {"a__b", "b"},          {"_", ""},
    };
    for (const auto& [id, uuid] : cases) EXPECT_EQ(notchSessionUuid(id), uuid) << id.toStdString();
}

TEST(AttentionDedup, KeyJoinsAgentSessionUuidAndKind) {
    // The session enters the key shortened, here from "web_abc" to "abc".
    EXPECT_EQ(AttentionDedup::key("a1", QString("web_abc"), QString("money")), "a1|abc|money");
    EXPECT_EQ(AttentionDedup::key("a1", QString("abc"), QString("money")),
              AttentionDedup::key("a1", QString("web_abc"), QString("money")));
    // Missing parts still leave their separators, so the key has the same shape with or without
    // them, and missing equals empty.
    EXPECT_EQ(AttentionDedup::key("a1", std::nullopt, std::nullopt), "a1||");
    EXPECT_EQ(AttentionDedup::key("a1", std::nullopt, std::nullopt), AttentionDedup::key("a1", QString(""), QString("")));
    // Nothing is escaped: a "|" inside a part stays as it is.
    EXPECT_EQ(AttentionDedup::key("a|b", QString("s"), QString("k")), "a|b|s|k");
    // A missing kind is a value of its own and does not stand for any kind.
    EXPECT_NE(AttentionDedup::key("a1", QString("abc"), QString("money")),
              AttentionDedup::key("a1", QString("abc"), std::nullopt));
}

TEST(AttentionDedup, SameAttentionShowsOncePerWindow) {
    struct Request {
        // Seconds after t0, turned into a time by the function of the same name when the request
        // is made.
        double at;
        const char* agent;
        std::optional<QString> session;
        std::optional<QString> kind;
        bool admitted;
    };
    struct Case {
        const char* what;
        std::vector<Request> requests;
    };
    // The window is measured from the last admitted request. In the first case 4.1 s is compared
    // with 0 and passes; measured from the rejected request at 3.9 s the gap would be 0.2 s and it
    // would fail. With the clock set back from 10 to 5 the age is -5 s, which is below the window
    // and so is rejected.
    const std::vector<Case> cases = {
        {"3.9 s later is rejected; the rejection keeps the first time, so 4.1 s is admitted",
         {{0, "a1", QString("s1"), QString("k"), true},
          {3.9, "a1", QString("s1"), QString("k"), false},
          {4.1, "a1", QString("s1"), QString("k"), true}}},
        {"exactly 4.0 s later is admitted",
         {{0, "a1", QString("s1"), QString("k"), true}, {4.0, "a1", QString("s1"), QString("k"), true}}},
        {"the same request twice at once",
         {{0, "a1", std::nullopt, std::nullopt, true}, {0, "a1", std::nullopt, std::nullopt, false}}},
        {"abc and web_abc are one session",
         {{0, "a1", QString("abc"), QString("k"), true}, {1, "a1", QString("web_abc"), QString("k"), false}}},
        {"an absent and an empty session are one",
         {{0, "a1", std::nullopt, QString("k"), true}, {1, "a1", QString(""), QString("k"), false}}},
        {"other agent, session or kind pass",
         {{0, "a1", QString("s1"), QString("k"), true},
          {1, "a2", QString("s1"), QString("k"), true},
          {1, "a1", QString("s2"), QString("k"), true},
          {1, "a1", QString("s1"), QString("money"), true},
          {1, "a1", QString("s1"), std::nullopt, true}}},
        {"a clock set back counts as recent",
         {{10, "a1", std::nullopt, std::nullopt, true}, {5, "a1", std::nullopt, std::nullopt, false}}},
    };
    for (const auto& c : cases) {
        // The cases reuse keys and times, so each needs a filter that has seen nothing.
        AttentionDedup dedup(4.0);
        for (const auto& r : c.requests) {
            // Requests run in the order listed, since the answer depends on the time left by
            // earlier ones.
            EXPECT_EQ(dedup.admit(r.agent, r.session, r.kind, at(r.at)), r.admitted) << c.what << " @" << r.at;
        }
    }
}

TEST(AttentionDedup, RejectionLeavesTheStoredTimeAlone) {
    AttentionDedup dedup(4.0);
    ASSERT_TRUE(dedup.admit("a1", QString("s"), QString("k"), at(0)));
    ASSERT_FALSE(dedup.admit("a1", QString("s"), QString("k"), at(3.9)));
    // Looks at the stored time itself: still 0 after the rejection at 3.9 s, under the full key
    // "a1|s|k".
    EXPECT_EQ(dedup.seen().value("a1|s|k"), at(0));
    EXPECT_EQ(dedup.seen().size(), 1);
    EXPECT_DOUBLE_EQ(dedup.window(), 4.0);
}

TEST(AttentionDedup, The201stKeyPrunesOnlyEntriesAWindowOld) {
    AttentionDedup dedup(4.0);
    // Two groups of a hundred keys, one second apart, so that a single later moment finds one
    // group expired and the other not.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(dedup.admit(QString("old%1").arg(i), std::nullopt, std::nullopt, at(0)));
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(dedup.admit(QString("new%1").arg(i), std::nullopt, std::nullopt, at(1)));
    ASSERT_EQ(dedup.seen().size(), 200);

    // Exactly 4 s old is old enough to go; 3 s old stays; the key just admitted stays.
    ASSERT_TRUE(dedup.admit("k201", std::nullopt, std::nullopt, at(4)));
    // Of 201 entries the hundred from second 0 are gone, which leaves the hundred from second 1
    // and the new key.
    EXPECT_EQ(dedup.seen().size(), 101);
    EXPECT_FALSE(dedup.seen().contains("old0||"));
    EXPECT_TRUE(dedup.seen().contains("new99||"));
    EXPECT_TRUE(dedup.seen().contains("k201||"));
}

TEST(AttentionDedup, UpTo200OldEntriesStayAndYoungOnesStayPast200) {
    AttentionDedup dedup(4.0);
    // These 199 and the late key make exactly 200. The old entries are then 100 s old, far beyond
    // the window, yet they stay because pruning needs more than 200 entries.
    for (int i = 0; i < 199; ++i) ASSERT_TRUE(dedup.admit(QString("k%1").arg(i), std::nullopt, std::nullopt, at(0)));
    // The 200th entry, long after the others: no pruning at 200.
    ASSERT_TRUE(dedup.admit("late", std::nullopt, std::nullopt, at(100)));
    EXPECT_EQ(dedup.seen().size(), 200);

    AttentionDedup young(4.0);
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(young.admit(QString("k%1").arg(i), std::nullopt, std::nullopt, at(0)));
    // The 201st entry calls for pruning, but the others are only 3.9 s old, so nothing goes. The
    // number 200 starts a clean-up and is no upper limit on the size.
    ASSERT_TRUE(young.admit("k200", std::nullopt, std::nullopt, at(3.9)));
    EXPECT_EQ(young.seen().size(), 201);
    // The same one step further: at 3.95 s the oldest entries are still inside the window, and the
    // count rises to 202.
    ASSERT_TRUE(young.admit("k201", std::nullopt, std::nullopt, at(3.95)));
    EXPECT_EQ(young.seen().size(), 202);
    // A rejected request adds nothing.
    EXPECT_FALSE(young.admit("k0", std::nullopt, std::nullopt, at(3.99)));
    EXPECT_EQ(young.seen().size(), 202);
}
