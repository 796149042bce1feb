#include "agents/MenuAgentsModel.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"
#include "support/EngineSim.h"
#include "support/TestSettings.h"
#include "support/TimerTicks.h"
#include "StoredDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>

// Spoken replies and the teleprompter: the word sync over readings of a player of the tests' own,
// the word timer at its four paces, and the say request against the engine simulator.
namespace {

NotchPresenceItem reply(const QString& text, const QString& agentId = "a1") {
    NotchPresenceItem item;
    item.agentId = agentId;
    item.text = text;
    item.kind = NotchPresenceItem::Kind::reply;
    return item;
}

QString words(int n) {
    QStringList list;
    for (int i = 1; i <= n; ++i) list << QStringLiteral("w%1").arg(i);
    return list.join(' ');
}

class NotchSpeechTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.start());
        settings = std::make_unique<TestSettings>(sim.baseURLString());
        controller = std::make_unique<NotchController>(defaults.get());
        controller->setPresenceTimings({400, 30000, 60, 50, 0.3, 3600});
        // Far from the notch: nobody is attentive, so no reply starts the teleprompter by itself.
        controller->setPointerSource([] { return QPointF(-5000, -5000); });
        controller->start(settings->settings.get());
        sim.clearRequests();
    }
    void TearDown() override { controller.reset(); }
    NotchState& state() { return *controller->state(); }

    EngineSim sim;
    StoredDefaults defaults{QJsonObject{}};
    std::unique_ptr<TestSettings> settings;
    std::unique_ptr<NotchController> controller;
};

} // namespace

TEST(WordSyncTest, TheTargetFollowsTheTimedWordsElseThePlayedShare) {
    struct Case { QList<double> starts; int total; double t; double duration; double playerDuration; int target; };
    QList<double> ten;
    for (int i = 0; i < 10; ++i) ten << i * 0.5;
    const Case cases[] = {
        {ten, 20, 1.6, 5, 5, 8},     // the 4th of 10 timed words has begun: round(4 × 20 / 10)
        {ten, 20, 0.0, 5, 5, 2},     // the first word: round(1 × 20 / 10)
        {{0.5, 1.0}, 4, 0.2, 2, 2, 1}, // nothing begun yet counts as the first word
        {ten, 3, 4.9, 5, 5, 3},
        {{}, 10, 1.0, 4, 9, 3},      // no timings: round(1 / 4 × 10), the stated length first
        {{}, 10, 1.0, 0, 2, 5},      // no stated length: the player's
        {{}, 10, 0.03, 0, 0.05, 3},  // a length of 0.1 s or less counts as 0.1 s: round(0.3 × 10)
        {{}, 10, 0.0, 0, 0, 1},
        {{}, 4, 0.625, 5, 5, 1},     // round(0.5) is 1, halves away from zero
        {{}, 4, 1.875, 5, 5, 2},     // round(1.5) is 2
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NotchController::wordSyncTarget(c.starts, c.total, c.t, c.duration, c.playerDuration), c.target)
            << "t " << c.t << ", total " << c.total;
    }
}

TEST(WordSyncTest, ASpokenReplyStaysItsLengthAndSixSecondsAtLeastThirty) {
    EXPECT_EQ(NotchController::spokenStayMs(4, 30000), 30000);
    EXPECT_EQ(NotchController::spokenStayMs(40, 30000), 46000);
    EXPECT_EQ(NotchController::spokenStayMs(24.5, 30000), 30500);
    EXPECT_EQ(NotchController::spokenStayMs(0, 30000), 30000);
}

TEST_F(NotchSpeechTest, TheCountOnlyGrowsStaysWithinTheWordsAndEndsWithTheWholeText) {
    const NotchPresenceItem item = reply(words(6));
    controller->present(item);
    state().setTeleCount(1);
    state().setSpeaking(true);
    const QList<double> starts{0, 0.5, 1.0, 1.5, 2.0, 2.5};
    struct Tick { NotchController::PlayerReading reading; int count; bool goesOn; };
    const Tick ticks[] = {
        {{0.1, 3, true}, 1, true},
        {{1.1, 3, true}, 3, true},
        {{0.6, 3, true}, 3, true},   // a position read back earlier does not take words away
        {{2.9, 3, true}, 6, true},
        {{3.0, 3, false}, 6, false}, // playback over: the whole text, and no longer speaking
    };
    for (const Tick& tick : ticks) {
        EXPECT_EQ(controller->syncWords(item, starts, 3, tick.reading), tick.goesOn);
        EXPECT_EQ(state().teleCount(), tick.count) << "at " << tick.reading.position;
    }
    EXPECT_FALSE(state().speaking());
    // Timings for more words than the pill has never raise the count past its words.
    state().setTeleCount(1);
    controller->syncWords(item, {0, 0.1}, 1, {5, 1, true});
    EXPECT_EQ(state().teleCount(), 6);
    // Another pill in front: the sync is over and changes nothing.
    controller->dismissPresence();
    controller->present(reply("other"));
    state().setTeleCount(0);
    EXPECT_FALSE(controller->syncWords(item, starts, 3, {1, 3, true}));
    EXPECT_EQ(state().teleCount(), 0);
}

TEST_F(NotchSpeechTest, TheSpeedIsClampedStoredAndRetimesARunningTeleprompter) {
    const NotchPresenceItem item = reply(words(12));
    controller->present(item);
    controller->startTeleIfNeeded();
    ASSERT_TRUE(state().teleActive());
    EXPECT_EQ(state().teleCount(), 1);
    controller->setTeleSpeed(7);
    EXPECT_EQ(state().teleSpeed(), 3);
    EXPECT_DOUBLE_EQ(controller->teleInterval(), 0.2);
    controller->setTeleSpeed(-1);
    EXPECT_EQ(state().teleSpeed(), 0);
    EXPECT_DOUBLE_EQ(controller->teleInterval(), 0.9);
    EXPECT_EQ(defaults.reread("NotchTeleSpeed").toInt(), 0);
    controller->setTeleSpeed(3);
    // At 0.2 s a word, 4 more words within about a second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state().teleCount() >= 5; }, 1500));
    EXPECT_TRUE(QTest::qWaitFor([&] { return state().teleCount() == 12; }, 4000));
    QTest::qWait(300);
    EXPECT_EQ(state().teleCount(), 12);
    for (auto [speed, interval] : {std::pair{1, 0.55}, {2, 0.34}}) {
        controller->setTeleSpeed(speed);
        EXPECT_DOUBLE_EQ(controller->teleInterval(), interval);
    }
    // A stored speed out of range paces at the nearer end.
    state().setTeleSpeed(9);
    EXPECT_DOUBLE_EQ(controller->teleInterval(), 0.2);
}

// The word timer wakes once a word and goes with the last one, not a tick after it.
TEST_F(NotchSpeechTest, TheWordTimerGoesWithTheLastWord) {
    controller->present(reply(words(3)));
    controller->setTeleSpeed(3); // 0.2 s a word
    TimerTicks ticks(controller->speech());
    controller->startTeleIfNeeded();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().teleCount() == 3; }, 2000));
    EXPECT_EQ(ticks.count(), 2); // words 2 and 3
    QTest::qWait(600);
    EXPECT_EQ(ticks.count(), 2) << "the timer ticked on after the last word: " << ticks.intervals().toStdString();
}

// When the next word of a spoken reply is due: at the start of the next timed word that raises
// the count, else halfway through the share of the audio that rounds to one more word.
TEST(WordSyncTest, TheNextWakeIsWhenTheNextWordIsDue) {
    struct Case { QList<double> starts; int total; int count; double t; double duration; double playerDuration; int due; };
    const QList<double> five{0, 0.4, 0.8, 1.2, 1.6};
    const Case cases[] = {
        {five, 5, 1, 0.1, 2, 2, 300},     // word 2 starts at 0.4
        {five, 5, 2, 0.75, 2, 2, 50},     // word 3 at 0.8
        {five, 5, 5, 1.7, 2, 2, -1},      // every word out: only the audio's end is left
        {five, 10, 4, 0.5, 2, 2, 300},    // ten words on five timings: each timing two words
        {{}, 4, 1, 0.0, 2, 2, 750},       // no timings: round(t / 2 × 4) reaches 2 at t = 0.75
        {{}, 4, 1, 1.0, 2, 2, 0},         // already past it: at once
        {{}, 4, 1, 0.0, 0, 0.05, 38},     // a length of 0.05 s counts as 0.1 s
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NotchController::nextWordDueMs(c.starts, c.total, c.count, c.t, c.duration, c.playerDuration), c.due)
            << c.total << " words, " << c.count << " shown, at " << c.t;
    }
}

TEST_F(NotchSpeechTest, TheTeleprompterStartsOnlyForAShortReplyNotYetRunning) {
    NotchPresenceItem mention = reply("hello there");
    mention.kind = NotchPresenceItem::Kind::mention;
    const QList<NotchPresenceItem> none{mention, reply(QString(91, 'x')), reply(words(15))};
    for (const NotchPresenceItem& item : none) {
        controller->present(item);
        controller->startTeleIfNeeded();
        EXPECT_FALSE(state().teleActive()) << item.text.toStdString();
        controller->dismissPresence();
        QTest::qWait(100);
    }
    controller->present(reply(QString(90, 'x')));
    QTest::qWait(100);
    controller->startTeleIfNeeded();
    EXPECT_TRUE(state().teleActive());
    state().setTeleCount(1);
    controller->startTeleIfNeeded();
    EXPECT_EQ(state().teleCount(), 1);
}

TEST_F(NotchSpeechTest, ExpandingStopsTheWordTimerAndCollapsingDoesNotRestartIt) {
    controller->present(reply(words(10)));
    controller->setTeleSpeed(3);
    controller->startTeleIfNeeded();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().teleCount() >= 2; }, 2000));
    controller->expandPresence();
    QTest::qWait(300);
    const int held = state().teleCount();
    state().setExpanded(false);
    QTest::qWait(600);
    EXPECT_EQ(state().teleCount(), held);
}

TEST_F(NotchSpeechTest, AFailedSayFallsBackToTheSilentTeleprompter) {
    state().setSpeakOn(true);
    struct Case { QJsonObject say; };
    const Case cases[] = {
        {{{"omit", "duration"}}},
        {{{"audio", "UklGRg==\nAAAA"}}},
        {{{"audio", "not base64!"}}},
        {{{"status", 500}, {"omit", "words"}}},
        {{{"words", QJsonArray{QJsonObject{{"w", "x"}, {"start", 0}}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.say).toJson(QJsonDocument::Compact).toStdString());
        sim.setState({{"say", c.say}});
        const NotchPresenceItem item = reply(words(5));
        controller->present(item);
        ASSERT_TRUE(QTest::qWaitFor([&] { return state().teleActive(); }, 5000));
        EXPECT_EQ(state().teleCount(), 1);
        EXPECT_FALSE(state().speaking());
        EXPECT_FALSE(controller->speechPlayer());
        controller->dismissPresence();
        QTest::qWait(100);
    }
    const QJsonArray said = sim.requests("/api/agents/a1/say");
    ASSERT_EQ(said.size(), 5);
    EXPECT_EQ(QJsonDocument::fromJson(said.at(0).toObject().value("body").toString().toUtf8())["text"].toString(), words(5));
    EXPECT_EQ(said.at(0).toObject().value("headers").toObject().value("content-type").toString(), "application/json");
}

TEST_F(NotchSpeechTest, LateSpeechForAGonePillOrWithVoiceRepliesOffShowsNothing) {
    state().setSpeakOn(true);
    sim.setState({{"say", QJsonObject{{"delayMs", 500}}}});
    controller->present(reply(words(4)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requests("/api/agents/a1/say").size() == 1; }, 5000));
    // Voice replies turned off while the speech is on its way: the audio is dropped, no teleprompter.
    state().setSpeakOn(false);
    QTest::qWait(900);
    EXPECT_FALSE(state().teleActive());
    EXPECT_FALSE(controller->speechPlayer());

    // The pill dismissed while its speech is fetched: nothing is played or shown for it.
    state().setSpeakOn(true);
    controller->dismissPresence();
    QTest::qWait(100);
    const NotchPresenceItem gone = reply(words(3), "a2");
    controller->present(gone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requests("/api/agents/a2/say").size() == 1; }, 5000));
    controller->dismissPresence();
    QTest::qWait(900);
    EXPECT_FALSE(state().presence());
    EXPECT_FALSE(controller->speechPlayer());
}

TEST_F(NotchSpeechTest, StoppingAFetchWhileItsPillIsInFrontStartsTheTeleprompter) {
    state().setSpeakOn(true);
    sim.setState({{"say", QJsonObject{{"delayMs", 3000}}}});
    controller->present(reply(words(4), "a/b"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requests("/api/agents/a%2Fb/say").size() == 1; }, 5000));
    controller->stopSpeech();
    EXPECT_TRUE(state().teleActive());
    EXPECT_EQ(state().teleCount(), 1);
}
