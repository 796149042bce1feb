/*
 * Drives a NotchController with a fake panel, a settable clock and pointer, and short timings,
 * then checks what it leaves in NotchState, in the stored deep link and in the posted
 * notifications. SetUp installs the static panel and notch sources, builds the controller,
 * overrides its inputs and starts it last. Tests call the controller directly and read the queue,
 * teleprompter, wings and flash from the state. Two kinds of time are in play: the injected clock,
 * moved by assignment, decides what is recent or repeated, while dismissals run in real time and
 * are awaited in the event loop.
 */
#include "agents/MenuAgentsModel.h"
#include "app/AppNotifications.h"
#include "app/AppSettings.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"
#include "app/MainWindowPresence.h"
#include <QScopeGuard>
#include "support/NotificationServerThread.h"
#include "platform/DoNotDisturbProbe.h"
#include "support/TestSettings.h"
#include "StoredDefaults.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// The overlay window as the controller sees it: only its frame matters here.
class QuietPanel : public NotchPanel {
public:
    // Written by placeAt and returned by frame, so the controller reads back exactly the geometry
    // it asked for last, with no window manager adjusting it.
    QRectF frame_;
    bool shown = false;
    // Counts requests for keyboard focus. orderFront also shows the panel but leaves this alone,
    // so a test can tell the two apart.
    int keys = 0;
    QWindow* window() override { return nullptr; }
    QRectF frame() const override { return frame_; }
    void placeAt(const QRectF& frame) override { frame_ = frame; }
    bool isShown() const override { return shown; }
    void orderFront() override { shown = true; }
    void orderOut() override { shown = false; }
    void makeKeyAndOrderFront() override {
        ++keys;
        shown = true;
    }
    void contentChanged() override {}
};

// Two calls with the same arguments build equal items, which the tests of the queue's duplicate
// rule rely on. The session, channel and thread fields stay at their defaults unless a test fills
// them in.
NotchPresenceItem item(const QString& text, NotchPresenceItem::Kind kind = NotchPresenceItem::Kind::reply,
                       const QString& agentId = "a") {
    NotchPresenceItem made;
    made.agentId = agentId;
    made.text = text;
    made.kind = kind;
    return made;
}

NotchPresenceItem transientMention(const QString& text) {
    NotchPresenceItem made = item(text, NotchPresenceItem::Kind::mention);
    made.transient = true;
    return made;
}

// The display name is the id in upper case, so a flash that shows the name can be told from one
// that shows the id: "a" has to appear as "A".
MenuAgent rosterAgent(const QString& id, bool unread = false, bool muted = false) {
    MenuAgent a;
    a.id = id;
    a.displayName = id.toUpper();
    a.status = "ready";
    a.hasUnread = unread;
    a.muted = muted;
    return a;
}

// Words of the given lengths joined by single spaces.
QString wordsOf(std::initializer_list<int> lengths) {
    QStringList words;
    // The joined text is as long as the sum of the lengths plus one space fewer than there are
    // words.
    for (int n : lengths) words << QString(n, QChar('w'));
    return words.join(' ');
}

// Records every post of one notification name.
struct PostLog {
    // The callback captures this, so a log has to stay at the address where it was built. The
    // QObject member already rules out copying and moving it.
    explicit PostLog(const QString& name) {
        connection = AppNotifications::shared().observe(name, &context, [this](const QVariantMap& info) {
            posts.append(info);
        });
    }
    QObject context;
    QMetaObject::Connection connection;
    QList<QVariantMap> posts;
};

// Fixture with a started controller whose panel, notch, clock, pointer and timings are all under
// the test's control. A test moves time or the mouse by assigning the clock or pointer member,
// because the installed sources read those members on every call.
class NotchPresenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The factory is static and shared by the whole process, so it is set before the
        // controller exists and cleared again in TearDown.
        NotchController::setPanelFactory([this](NotchController&, AppSettings*) {
            auto made = std::make_unique<QuietPanel>();
            // The pointer is taken before ownership leaves with the return value. The fixture does
            // not own the panel, so the pointer may be used only as long as the panel's owner
            // lives.
            panel = made.get();
            return made;
        });
        QScreen* screen = QGuiApplication::primaryScreen();
        // A fixed answer keeps the results independent of whether the machine running the tests
        // has a notch.
        NotchController::setNotchInfoSource([screen] { return NotchInfo{screen, true, 200, 32}; });
        controller = std::make_unique<NotchController>(defaults.get());
        // Timings, clock and pointer are replaced before start(), so nothing that start() sets
        // going can use the real ones.
        controller->setPresenceTimings(timings);
        controller->setClock([this] { return clock; });
        // Far from the notch unless a test moves it.
        controller->setPointerSource([this] { return pointer; });
        controller->start(store.settings.get());
        // Runs the event loop briefly so that work queued by start() is done before the test body
        // begins.
        QTest::qWait(20);
    }
    void TearDown() override {
        // The controller goes first, while the sources it may call are still installed. The static
        // hooks are cleared next because the panel factory captures this fixture, which is about
        // to be destroyed.
        controller.reset();
        NotchController::setPanelFactory({});
        NotchController::setNotchInfoSource({});
        // The model is shared by the process, so a roster left here would still be seen by the
        // next test.
        MenuAgentsModel::shared()->setAgents({});
    }
    NotchState& state() { return *controller->state(); }
    // Gives a null string when nothing is on show. QString compares null and empty as equal, so an
    // item with empty text cannot be told from no item this way.
    QString frontText() {
        const auto front = state().presence();
        return front ? front->text : QString();
    }
    NotchEventPrefs prefs() const { return controller->eventPrefs(); }

    // Much shorter than a user would want, so that real waits stay below a few seconds. Expected
    // times in the tests are computed from these fields instead of being written out again.
    NotchController::PresenceTimings timings{400, 600, 60, 50, 0.3, 3600};
    // Stands still until a test assigns a new value, which makes limits given in seconds exact.
    // Timers in the event loop do not follow it.
    QDateTime clock = QDateTime(QDate(2026, 12, 21), QTime(12, 0), Qt::UTC);
    QPointF pointer{-5000, -5000};
    // Seeds two remembered notch sessions, which the scope test looks up. Like the settings below,
    // this is declared before the controller, which is given a plain pointer to it, and so
    // outlives it.
    StoredDefaults defaults{QJsonObject{{"notchSessions", QJsonArray{"uuid1", "plain"}}}};
    TestSettings store;
    std::unique_ptr<NotchController> controller;
    QuietPanel* panel = nullptr;
};

} // namespace

// Equality matters only among items still in the queue: "first" is refused while it waits there
// and accepted again at the end, once it has gone.
TEST_F(NotchPresenceTest, TheQueueShowsOneItemAtATimeAndEqualItemsOnce) {
    controller->present(item("first"));
    controller->present(item("first"));
    ASSERT_EQ(state().queue().size(), 1) << "an equal item still queued is not queued twice";
    EXPECT_EQ(controller->lastAnswer()->text, QString("first"));
    controller->present(item("second"));
    ASSERT_EQ(state().queue().size(), 2);
    EXPECT_EQ(frontText(), QString("first")) << "the new item waits its turn";

    QSignalSpy expandedChanges(&state(), &NotchState::expandedChanged);
    controller->expandPresence();
    EXPECT_TRUE(state().expanded());
    // Focus may be requested after expandPresence has returned, so the event loop has to run
    // before the count is checked.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->keys > 0; }, 2000)) << "the expanded card takes the keyboard";

    QElapsedTimer sinceDismissal;
    controller->dismissPresence();
    sinceDismissal.start();
    // Dismissing also collapses the card, so the next item comes up as an ordinary pill and is
    // again subject to automatic dismissal.
    EXPECT_FALSE(state().expanded());
    EXPECT_EQ(frontText(), QString("second"));
    EXPECT_FALSE(state().teleActive());
    // The second item's own dismissal is set when it is shown, 0.06 s later: it goes after the
    // reply period counted from then, not earlier.
    QSignalSpy queueChanges(&state(), &NotchState::queueChanged);
    // The next change of the queue after the manual dismissal has to be the second item leaving by
    // itself.
    ASSERT_TRUE(queueChanges.wait(5000));
    EXPECT_TRUE(state().queue().isEmpty());
    // The 50 ms allow for timers that fire slightly early. With a nextItemMs of 60 the bound is
    // replyMs + 10, so a countdown begun at the dismissal itself would end after about replyMs and
    // fail here.
    EXPECT_GE(sinceDismissal.elapsed(), timings.nextItemMs + timings.replyMs - 50);

    controller->present(item("first"));
    EXPECT_EQ(frontText(), QString("first")) << "after its dismissal the same reply shows again";
}

// Each row is presented into an empty queue and has to leave it empty again, since the size check
// of the next row expects exactly one item.
TEST_F(NotchPresenceTest, AutomaticDismissalsFollowTheKind) {
    struct Row {
        const char* name;
        NotchPresenceItem item;
        bool expand;
        int leavesAfterMs; // -1: stays
    };
    const QList<Row> rows = {
        {"transient mention", transientMention("ping"), false, timings.transientMentionMs},
        {"reply", item("done"), false, timings.replyMs},
        {"lasting mention", item("hey", NotchPresenceItem::Kind::mention), false, -1},
        {"expanded reply", item("long"), true, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QElapsedTimer shown;
        // Started before present(), so the measured time is never shorter than the time the item
        // was really on show, and the lower bound below cannot fail because of a late start.
        shown.start();
        controller->present(row.item);
        if (row.expand) controller->expandPresence();
        ASSERT_EQ(state().queue().size(), 1);
        if (row.leavesAfterMs < 0) {
            // The sum is longer than either period alone, so an item that had been given one of
            // the two countdowns would be gone by now.
            QTest::qWait(timings.replyMs + timings.transientMentionMs);
            EXPECT_EQ(state().queue().size(), 1) << "never dismissed automatically";
            controller->dismissPresence();
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return state().queue().isEmpty(); }, 5000));
            // Checks that the item did not leave too early. The 5 s of the wait above are only a
            // generous upper limit for slow machines.
            EXPECT_GE(shown.elapsed(), row.leavesAfterMs - 50);
        }
        ASSERT_TRUE(state().queue().isEmpty());
    }
}

// Every refused row breaks one condition: length, number of words, distance of the pointer, or
// speech being on. The other conditions hold, so a failure points at a single rule.
TEST_F(NotchPresenceTest, TheTeleprompterStartsOnlyForShortRepliesWhileTheUserLooks) {
    // Thirteen words of 5 and one of 12 make 77 letters, and 13 spaces bring that to 90. One more
    // letter in the last word gives 91 and still 14 words, so only the length differs.
    const QString ninety = wordsOf({5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 12});
    ASSERT_EQ(ninety.size(), 90);
    const QString ninetyOne = wordsOf({5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 13});
    // Fifteen words of 2 letters with 14 spaces are 44 characters, well within the length limit,
    // so only the number of words can refuse this text.
    const QString fifteenWords = wordsOf({2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2});
    struct Row {
        const char* name;
        QString text;
        bool near;
        bool speak;
        bool tele;
        // The value of teleCount straight after present(): 1 when the text has words, and 0 for
        // blank text even though the teleprompter is active.
        int count;
    };
    const QList<Row> rows = {
        {"90 characters and 14 words near the notch", ninety, true, false, true, 1},
        {"91 characters", ninetyOne, true, false, false, 0},
        {"15 words", fifteenWords, true, false, false, 0},
        {"mouse far away", "short one", false, false, false, 0},
        {"spoken instead", "short one", true, true, false, 0},
        {"no words at all", "   ", true, false, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        state().setSpeakOn(row.speak);
        // The first round checks only that the text is queued and can be dismissed. The pointer
        // still stands where the previous row left it, so the teleprompter is not checked yet.
        controller->present(item(row.text));
        ASSERT_FALSE(state().queue().isEmpty());
        controller->dismissPresence();
        ASSERT_TRUE(state().queue().isEmpty());
        QTest::qWait(20);
        // Near or far is measured against the rectangle the pill is drawn in.
        controller->present(item("x"));
        // Read while the "x" pill is on show, because the rectangle of interest is that of a
        // visible pill. The pill is dismissed afterwards so that the row's own text comes to the
        // front at once.
        const QRectF visible = controller->visibleNotchRect();
        controller->dismissPresence();
        ASSERT_FALSE(visible.isEmpty());
        // The two points enclose the horizontal reach: 110 to the right still counts as near, even
        // 80 below the edge, while 130 to the right does not. QRectF::right() is the true edge,
        // without the off-by-one of QRect.
        pointer = row.near ? QPointF(visible.right() + 110, visible.bottom() + 80) : QPointF(visible.right() + 130, 0);
        controller->present(item(row.text));
        EXPECT_EQ(state().teleActive(), row.tele);
        EXPECT_EQ(state().teleCount(), row.count);
        controller->dismissPresence();
    }
}

// The gate is the sum of several switches, so each row starts from the initial preferences and
// changes one of them. Turning the notch off closes the gate only on a screen that has one.
TEST_F(NotchPresenceTest, TheOnScreenGateFollowsPreferencesAndTheDesktop) {
    EXPECT_TRUE(controller->onScreenAllowed());
    struct Row {
        const char* name;
        std::function<void(NotchEventPrefs&)> change;
        bool hasNotch;
        bool allowed;
    };
    const QList<Row> rows = {
        {"messages off", [](NotchEventPrefs& p) { p.messages = false; }, true, false},
        {"notch off on a notched screen", [](NotchEventPrefs& p) { p.notchEnabled = false; }, true, false},
        {"notch off without a notch", [](NotchEventPrefs& p) { p.notchEnabled = false; }, false, true},
        {"full screen hidden while none is active", [](NotchEventPrefs& p) { p.hideFullscreen = true; }, true, true},
    };
    const NotchEventPrefs initial = prefs();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy for every row keeps one row's change from leaking into the next.
        NotchEventPrefs changed = initial;
        row.change(changed);
        controller->setEventPrefs(changed);
        // Set directly on the state, overriding what the notch source reported at the start. It is
        // put back after the loop because the focus checks need a gate that is open to begin with.
        state().setHasNotch(row.hasNotch);
        EXPECT_EQ(controller->onScreenAllowed(), row.allowed);
    }
    controller->setEventPrefs(initial);
    state().setHasNotch(true);

    // A unique name keeps this server apart from the desktop's real notification service and from
    // other test runs.
    const QString service = TestNotificationServer::uniqueServiceName();
    NotificationServerThread server(service, true);
    controller->setDoNotDisturbProbe(std::make_shared<DoNotDisturbProbe>(service));
    // The answer arrives later, so the gate is polled in the event loop and not read right away.
    controller->refreshFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller->onScreenAllowed(); }, 5000)) << "do not disturb is respected";
    NotchEventPrefs ignoreFocus = initial;
    ignoreFocus.respectFocus = false;
    controller->setEventPrefs(ignoreFocus);
    // No new probe is needed: the known focus state is simply no longer considered, so the gate
    // opens as soon as the preferences change.
    EXPECT_TRUE(controller->onScreenAllowed()) << "unless the user says otherwise";
}

// With allActivity off, a session id decides alone when there is one. The time an agent was last
// addressed counts only when the session is missing or empty.
TEST_F(NotchPresenceTest, TheScopeGateKnowsNotchSessionsAndRecentlyAddressedAgents) {
    NotchEventPrefs narrow = prefs();
    narrow.allActivity = false;
    controller->setEventPrefs(narrow);
    // One second on either side of the 3600 s limit in the timings, counted back from the injected
    // clock: 3599 s ago still counts and 3601 s ago does not.
    controller->noteAgentAddressed("recent", clock.addSecs(-3599));
    controller->noteAgentAddressed("stale", clock.addSecs(-3601));
    struct Row {
        const char* agent;
        std::optional<QString> session;
        bool allowed;
    };
    // The agent "x" was never addressed, so its accepted rows can pass only through the stored
    // sessions "uuid1" and "plain". In "uuid1_other" the part looked up is "other", which is not
    // stored.
    const QList<Row> rows = {
        {"x", QString("cli_abc_uuid1"), true},  // looked up by the part after the last "_"
        {"x", QString("plain"), true},          // no underscore: looked up whole
        {"x", QString("uuid1_other"), false},
        {"recent", QString("cli_unknown"), false}, // a session never falls back to the agent
        {"recent", QString(""), true},           // an empty session does
        {"recent", std::nullopt, true},
        {"stale", std::nullopt, false},
        {"never", std::nullopt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.agent) + " / " + row.session.value_or("<none>").toStdString());
        EXPECT_EQ(controller->scopeAllows(row.agent, row.session), row.allowed);
    }
    narrow.allActivity = true;
    controller->setEventPrefs(narrow);
    // Neither this agent nor this session is known, so only allActivity can let it through.
    EXPECT_TRUE(controller->scopeAllows("never", QString("cli_unknown")));
}

// A mention passes through several filters before it is queued: the preference, the kind, the
// agent id, muting and a minimum interval per agent and session. What remains gets its text from
// the body, then the title, then a fixed phrase.
TEST_F(NotchPresenceTest, PageNotificationsBecomeMentionsOnceInAWhile) {
    MenuAgentsModel::shared()->setAgents({rosterAgent("a"), rosterAgent("quiet", false, true)});
    const QVariantMap note{{"agentId", "a"}, {"sessionId", "s_1"}, {"body", "look here"}};
    controller->onMention(note);
    ASSERT_EQ(state().queue().size(), 1);
    const NotchPresenceItem first = state().queue().first();
    EXPECT_EQ(first.text, QString("look here"));
    EXPECT_EQ(first.kind, NotchPresenceItem::Kind::mention);
    EXPECT_FALSE(first.transient);
    EXPECT_EQ(first.sessionId, QString("s_1"));

    clock = clock.addSecs(3);
    // The body differs from the first one on purpose. Otherwise the rule against equal items in
    // the queue could hide a missing interval check.
    controller->onMention(QVariantMap{{"agentId", "a"}, {"sessionId", "s_1"}, {"body", "again"}});
    EXPECT_EQ(state().queue().size(), 1) << "3 s later the same agent and session are dropped";
    // Now 5 s after the first mention but only 2 s after the dropped one. That it passes shows
    // that a dropped mention does not restart the interval.
    clock = clock.addSecs(2);
    controller->onMention(QVariantMap{{"agentId", "a"}, {"sessionId", "s_1"}, {"body", "again"}});
    EXPECT_EQ(state().queue().size(), 2) << "5 s after the first it passes";

    struct Row {
        const char* name;
        QVariantMap info;
        std::optional<QString> text; // none: nothing presented
    };
    // Rows that present something use an agent of their own, so the interval does not interfere.
    // These agents are missing from the roster, which does not count as muted. A body that is not
    // a string, like 3, is treated as missing.
    const QList<Row> rows = {
        {"empty", {}, std::nullopt},
        {"an update", {{"agentId", "b"}, {"kind", "update"}, {"body", "v2"}}, std::nullopt},
        {"no agent", {{"body", "who"}}, std::nullopt},
        {"agent not a string", {{"agentId", 7}, {"body", "who"}}, std::nullopt},
        {"muted agent", {{"agentId", "quiet"}, {"body", "psst"}}, std::nullopt},
        {"empty body uses the title", {{"agentId", "c"}, {"body", ""}, {"title", "Title"}}, QString("Title")},
        {"an empty title still counts", {{"agentId", "d"}, {"title", ""}}, QString("")},
        {"neither", {{"agentId", "e"}, {"body", 3}}, QString("wants your attention")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // These mentions are not transient and stay in the queue, so it grows from row to row and
        // sizes are compared with the one just before the call.
        const qsizetype before = state().queue().size();
        controller->onMention(row.info);
        if (!row.text) {
            EXPECT_EQ(state().queue().size(), before);
        } else {
            ASSERT_EQ(state().queue().size(), before + 1);
            EXPECT_EQ(state().queue().last().text, *row.text);
        }
    }

    NotchEventPrefs off = prefs();
    off.mentions = false;
    controller->setEventPrefs(off);
    // A minute later and with a new agent, the interval can no longer be the reason for dropping
    // it, which leaves the preference.
    clock = clock.addSecs(60);
    const qsizetype before = state().queue().size();
    controller->onMention(QVariantMap{{"agentId", "f"}, {"body", "x"}});
    EXPECT_EQ(state().queue().size(), before) << "mentions switched off";
}

// The same attention within 4 s shows once, measured on the controller's clock.
TEST_F(NotchPresenceTest, RepeatedAttentionIsToldApartOnTheControllersClock) {
    // Each with its own words: equal pills would show once anyway.
    const auto attention = [&](const QString& reason) {
        // Agent and session stay the same in every call, so only the time between the calls
        // decides.
        controller->handleAttention("a", QString("s_1"), reason, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    };
    attention("look");
    ASSERT_EQ(state().queue().size(), 1);
    clock = clock.addSecs(3);
    attention("look again");
    EXPECT_EQ(state().queue().size(), 1) << "3 s later: the same";
    // As with mentions, the dropped call at 3 s does not restart the interval: this one comes 2 s
    // after it and still passes.
    clock = clock.addSecs(2);
    attention("and again");
    EXPECT_EQ(state().queue().size(), 2) << "5 s after the first: again";
}

// Opening has two routes. With the registered main window visible a notification is posted and the
// deep link stays untouched; otherwise the deep link is written and the window is asked to reopen.
TEST_F(NotchPresenceTest, OpeningAPillGoesToTheMainWindowOrAsksForIt) {
    PostLog open(AppNotificationNames::openAgentSession), reopen(AppNotificationNames::reopenMainWindow),
        health(AppNotificationNames::openHealthProblems);
    // Left unencoded, the & and = here and the # and & in the session would end a value early or
    // begin another field.
    NotchPresenceItem tricky = item("hi", NotchPresenceItem::Kind::reply, "a&b=c");
    tricky.sessionId = QString("s#1&x");
    controller->present(tricky);
    controller->openPresenceSession();
    EXPECT_EQ(store.settings->deepLinkPath(), QString("/?agent=a%26b%3Dc&session=s%231%26x"))
        << "ids are percent-encoded and cannot add query fields";
    EXPECT_EQ(reopen.posts.size(), 1);
    EXPECT_TRUE(open.posts.isEmpty());
    EXPECT_TRUE(state().queue().isEmpty()) << "opened pills go away";

    QWindow mainWindow;
    mainWindow.resize(200, 100);
    // Only the app's registered main window counts as open.
    MainWindowPresence::shared().setWindow(&mainWindow);
    // Declared after the window, so it runs before the window is destroyed, also when an ASSERT
    // leaves the test early. The shared presence object never keeps a pointer to a dead window.
    const auto forget = qScopeGuard([] { MainWindowPresence::shared().setWindow(nullptr); });
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return mainWindow.isVisible(); }, 2000));
    // Back to a neutral path, so the check below can show that the route through the open window
    // does not write one.
    store.settings->setDeepLinkPath("/");
    controller->present(item("hello", NotchPresenceItem::Kind::reply, "b"));
    controller->openPresenceSession();
    ASSERT_EQ(open.posts.size(), 1);
    EXPECT_EQ(open.posts.first().value("agentId"), QString("b"));
    EXPECT_EQ(open.posts.first().value("sessionId"), QString(""));
    EXPECT_EQ(reopen.posts.size(), 1);
    EXPECT_EQ(store.settings->deepLinkPath(), QString("/"));

    NotchPresenceItem warning = item("Engine needs attention");
    warning.notice = NotchNotice::health;
    controller->present(warning);
    controller->openPresenceSession();
    EXPECT_EQ(health.posts.size(), 1) << "with the window open the page is told";
    mainWindow.hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mainWindow.isVisible(); }, 2000));
    // The health pill is still on show after being opened above, unlike the replies, so it can be
    // opened again without another present().
    controller->openPresenceSession();
    EXPECT_EQ(store.settings->deepLinkPath(), QString("/?health=1"));
    EXPECT_EQ(reopen.posts.size(), 2);

    // This clears the health pill. With no item in front there is no target, so neither the path
    // nor a request may follow.
    controller->dismissPresence();
    controller->openPresenceSession();
    EXPECT_EQ(reopen.posts.size(), 2) << "nothing on show, nothing opened";
}

TEST_F(NotchPresenceTest, OpeningASessionAsksTheOpenPageOrWritesTheDeepLink) {
    PostLog open(AppNotificationNames::openAgentSession), reopen(AppNotificationNames::reopenMainWindow);
    controller->openSession("a?b", QString(""));
    EXPECT_EQ(store.settings->deepLinkPath(), QString("/?agent=a%3Fb")) << "an empty session adds no part";
    // The new path replaces the one above and is not added to it. In the session, = becomes %3D
    // and # becomes %23.
    controller->openSession("a", QString("s=1#2"));
    EXPECT_EQ(store.settings->deepLinkPath(), QString("/?agent=a&session=s%3D1%232"));
    EXPECT_EQ(reopen.posts.size(), 2);
    EXPECT_TRUE(open.posts.isEmpty());

    QWindow mainWindow;
    mainWindow.resize(200, 100);
    // Only the app's registered main window counts as open.
    MainWindowPresence::shared().setWindow(&mainWindow);
    const auto forget = qScopeGuard([] { MainWindowPresence::shared().setWindow(nullptr); });
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return mainWindow.isVisible(); }, 2000));
    // A missing session is posted as an empty string, so the receiver finds the same value as for
    // an empty one.
    controller->openSession("a", std::nullopt);
    ASSERT_EQ(open.posts.size(), 1);
    EXPECT_EQ(open.posts.first().value("sessionId"), QString(""));
    EXPECT_EQ(store.settings->deepLinkPath(), QString("/?agent=a&session=s%3D1%232")) << "left alone";
    mainWindow.hide();

    // Without settings the main window is still asked for.
    store.settings.reset();
    // While the window still counts as visible the open page would be told instead, so the test
    // waits until it is really hidden.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mainWindow.isVisible(); }, 2000));
    controller->openSession("a", std::nullopt);
    EXPECT_EQ(reopen.posts.size(), 3);
}

// A flash needs a change from read to unread between two lists, an agent that is not muted and no
// pill on show. The lists are therefore passed in a fixed order, each one being the baseline for
// the next.
TEST_F(NotchPresenceTest, TheAgentsListBringsTheWingsOutAndFlashesNewUnread) {
    QSignalSpy wings(&state(), &NotchState::wingsOutChanged);
    controller->onAgents({});
    controller->onAgents({rosterAgent("a"), rosterAgent("m", false, true)});
    EXPECT_FALSE(state().wingsOut()) << "the wings come out a moment later";
    ASSERT_TRUE(wings.wait(3000));
    EXPECT_TRUE(state().wingsOut());

    // Only "a" goes from read to unread here. "m" loses its mute but stays read, so it adds
    // nothing to the flash.
    controller->onAgents({rosterAgent("a", true), rosterAgent("m")});
    EXPECT_EQ(state().flash(), QString("💬 A"));
    // Created after the flash has been set, so the signal awaited is the one that clears it again.
    QSignalSpy flashes(&state(), &NotchState::flashChanged);
    ASSERT_TRUE(flashes.wait(3000));
    EXPECT_FALSE(state().flash().has_value());

    controller->onAgents({rosterAgent("a", true), rosterAgent("m")});
    EXPECT_FALSE(state().flash().has_value()) << "still unread is not new";
    controller->onAgents({rosterAgent("a", true), rosterAgent("m", true, true)});
    EXPECT_FALSE(state().flash().has_value()) << "a muted agent does not flash";
    controller->present(item("on show"));
    // This list marks "a" as read, so the next one is a real change to unread. Without it the
    // flash would be missing for the wrong reason.
    controller->onAgents({rosterAgent("a"), rosterAgent("m")});
    controller->onAgents({rosterAgent("a", true), rosterAgent("m")});
    EXPECT_FALSE(state().flash().has_value()) << "a pill on show is not covered";
}
