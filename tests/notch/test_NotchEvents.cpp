/*
 * Feeds engine events straight into a notch controller, with no engine behind it, and checks the
 * state they leave. Health problems turn into a queued pill, tool starts and ends fill an agent's
 * wing, and a settled turn offers the files written as a box. Controller and tests meet in two
 * places: the controller's state object and the process-wide agent roster, which supplies display
 * names and tells a busy agent from an idle one. Timers are shortened, and results that come late
 * are awaited with the event loop running.
 */
#include "agents/MenuAgentsModel.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"
#include "support/TestSettings.h"
#include "StoredDefaults.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <malloc.h>

namespace {

// The display name is the id in capitals, so agent "a" appears as "A" in notes such as "A wrote 11
// files".
MenuAgent rosterAgent(const QString& id, const QString& status = "ready") {
    MenuAgent a;
    a.id = id;
    a.displayName = id.toUpper();
    a.status = status;
    return a;
}

class NotchEventsTest : public ::testing::Test {
protected:
    // The pauses are cut to 150 ms and 20 ms before the controller starts, so tests can wait them
    // out in real time.
    void SetUp() override {
        controller = std::make_unique<NotchController>(defaults.get());
        NotchController::PresenceTimings timings;
        timings.wingRemovalMs = 150;
        timings.wingFlashMs = 150;
        timings.nextItemMs = 20;
        controller->setPresenceTimings(timings);
        controller->start(store.settings.get());
    }
    // The roster outlives the test, so it is emptied for the next one. The controller goes first
    // and does not see that change.
    void TearDown() override {
        controller.reset();
        MenuAgentsModel::shared()->setAgents({});
    }
    NotchState& state() { return *controller->state(); }
    NotchPresenceItem plain(const QString& text) {
        NotchPresenceItem item;
        item.agentId = "a";
        item.text = text;
        return item;
    }

    // Settings and defaults are declared before the controller that is handed pointers to them, so
    // they are destroyed after it.
    StoredDefaults defaults{QJsonObject{}};
    TestSettings store;
    std::unique_ptr<NotchController> controller;
};

} // namespace

// The pill follows the change between no problems and some: it is queued on the way up, taken out
// at zero, and left alone while the count moves from 2 to 3.
TEST_F(NotchEventsTest, HealthProblemsQueueOnePillAndTakeItDown) {
    controller->handleHealthProblems(2, QString("git missing"), QString("a"));
    EXPECT_EQ(state().healthCount(), 2);
    ASSERT_EQ(state().queue().size(), 1);
    const NotchPresenceItem pill = state().queue().first();
    EXPECT_EQ(pill.text, QString("git missing — click to open ondrel and fix it"));
    EXPECT_EQ(pill.notice, NotchNotice::health);
    EXPECT_EQ(pill.kind, NotchPresenceItem::Kind::mention);

    controller->handleHealthProblems(3, QString("other"), QString("a"));
    EXPECT_EQ(state().queue().size(), 1) << "problems going on queue nothing new";
    EXPECT_EQ(state().healthTitle(), QString("other"));

    // This item queues behind the pill, so when the problems end it should be the one left at the
    // front.
    controller->present(plain("next"));
    controller->handleHealthProblems(0, std::nullopt, std::nullopt);
    EXPECT_FALSE(state().healthTitle().has_value());
    ASSERT_EQ(state().queue().size(), 1) << "the front pill is dismissed";
    QSignalSpy shown(&state(), &NotchState::teleCountChanged);
    EXPECT_EQ(state().queue().first().text, QString("next"));

    // Clears "next" so that "front" comes first and the new pill second, the case where the pill
    // must be taken from the middle of the queue.
    controller->dismissPresence();
    controller->present(plain("front"));
    controller->handleHealthProblems(1, QString("t"), QString("a"));
    ASSERT_EQ(state().queue().size(), 2);
    controller->handleHealthProblems(0, std::nullopt, std::nullopt);
    ASSERT_EQ(state().queue().size(), 1) << "a pill further back is removed, the front kept";
    EXPECT_EQ(state().queue().first().text, QString("front"));

    controller->handleHealthProblems(1, std::nullopt, QString("a"));
    EXPECT_EQ(state().queue().size(), 1) << "no title, no pill";
    controller->handleHealthProblems(0, std::nullopt, std::nullopt);
    // With a notch set, the count is still stored but the queue stays at the one item it had.
    state().setHasNotch(true);
    controller->handleHealthProblems(1, QString("t"), QString("a"));
    EXPECT_EQ(state().queue().size(), 1) << "a notched screen shows only the counters";
    EXPECT_EQ(state().healthCount(), 1);
}

TEST_F(NotchEventsTest, ActivityFillsTheWingAndASettledTurnShowsTheFilesWritten) {
    QTemporaryDir dir;
    QStringList written;
    // Makes f00.PNG to f14.txt, of which f13 is named but never created. The capital extension
    // checks that pictures are recognised whatever the case.
    for (int i = 0; i < 15; ++i) {
        const QString path = dir.filePath(QString("f%1.%2").arg(i, 2, 10, QChar('0')).arg(i == 0 ? "PNG" : "txt"));
        if (i < 13 || i == 14) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        written << path;
    }
    // Of the first twelve names, f00 to f11, this leaves eleven on disk. A missing file still uses
    // up its place, as f12 does not move up to fill the gap.
    QFile::remove(written[3]); // deleted since, inside the first twelve
    MenuAgentsModel::shared()->setAgents({rosterAgent("a")});
    // Reported from last to first, so the order expected in the box has to come from the paths and
    // not from arrival.
    for (int i = 14; i >= 0; --i)
        controller->handleActivity("a", "start", QString("t%1").arg(i), false, QString("Write"), written[i], std::nullopt);
    // A call with a relative path counts as a running tool, but its file does not turn up in the
    // box.
    controller->handleActivity("a", "start", "rel", false, QString("Edit"), QString("relative/path"), std::nullopt);
    controller->handleActivity("a", "start", "sub1", true, QString("Task"), std::nullopt, std::nullopt);
    controller->handleActivity("a", "end", "t14", false, std::nullopt, std::nullopt, std::nullopt);
    // An end without a start must leave the wing as it was: 15 writes and the edit make 16, and
    // the end of t14 brings that to 15.
    controller->handleActivity("a", "end", "never-started", false, std::nullopt, std::nullopt, std::nullopt);
    controller->handleTodos("a", 2, 5);
    const WingActivity wing = state().wing().value("a");
    EXPECT_EQ(wing.tools.size(), 15) << "fourteen files and the relative one still running";
    EXPECT_EQ(wing.subs, QSet<QString>{"sub1"});
    EXPECT_EQ(wing.todosDone, 2);
    EXPECT_EQ(wing.todosTotal, 5);

    controller->turnSettled("a");
    // The files are looked up off the GUI thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().filesBox().has_value(); }, 3000));
    const NotchFilesBox box = *state().filesBox();
    ASSERT_EQ(box.items.size(), 11) << "the first twelve in order, less the deleted one";
    EXPECT_EQ(box.items.first().name, QString("f00.PNG"));
    EXPECT_TRUE(box.items.first().isImage);
    EXPECT_FALSE(box.items[1].isImage);
    EXPECT_EQ(box.items.last().name, QString("f11.txt"));
    EXPECT_EQ(box.note, QString("A wrote 11 files"));
    // The wing outlasts the settled turn by the 150 ms set in SetUp, so its removal is awaited as
    // a signal.
    QSignalSpy wingChanges(&state(), &NotchState::wingChanged);
    ASSERT_TRUE(wingChanges.wait(3000));
    EXPECT_FALSE(state().wing().contains("a")) << "an idle agent's wing goes after the pause";

    // The old box is cleared by hand, otherwise it would hide whether the second settling brought
    // a new one.
    state().setFilesBox(std::nullopt);
    controller->turnSettled("a");
    EXPECT_FALSE(state().filesBox().has_value()) << "the files were forgotten with the last turn";

    // The status "running" is what makes this agent busy. Its file exists, so the open question is
    // the reason no box appears.
    MenuAgentsModel::shared()->setAgents({rosterAgent("b", "running")});
    controller->handleActivity("b", "start", "t", false, QString("Write"), written[0], std::nullopt);
    NotchAsk ask;
    ask.agentId = "b";
    state().setAsk(ask);
    controller->turnSettled("b");
    // Nothing is expected to happen, so there is no signal to wait for; 400 ms is well past the
    // 150 ms after which an idle agent's wing goes.
    QTest::qWait(400);
    EXPECT_FALSE(state().filesBox().has_value()) << "no files card over a question card";
    EXPECT_TRUE(state().wing().contains("b")) << "a busy agent keeps its wing";
}

// Starts that never end, each with a new id and a new file: the wing keeps the latest open calls and
// the turn the first twelve paths, so memory stays where it was however many arrive.
TEST_F(NotchEventsTest, StartsWithoutAnEndKeepTheWingAndTheFilesBounded) {
    QTemporaryDir dir;
    // Long names make a leak plain: at two bytes a character, 10000 kept paths would hold over 4
    // MB, against the 512 KiB allowed below.
    const QString padding(200, QChar('p'));
    auto pathOf = [&](int n) { return dir.filePath(QString("%1-%2.txt").arg(n, 5, 10, QChar('0')).arg(padding)); };
    // Files 3 and 7 are among the first twelve paths and 9000 is not, so it must be missing from
    // the box although it exists.
    for (int n : {3, 7, 9000})
        ASSERT_TRUE(QFile(pathOf(n)).open(QIODevice::WriteOnly));
    MenuAgentsModel::shared()->setAgents({rosterAgent("a")});
    // Settles the allocator's own first-use costs before the measure.
    controller->handleActivity("a", "start", "warm", false, QString("Write"), pathOf(99999), std::nullopt);
    // Counts the bytes the C library's allocator has handed out and not got back, so memory freed
    // in between does not add to the growth.
    const size_t heapBefore = mallinfo2().uordblks;
    constexpr int kStarts = 10000;
    for (int n = 0; n < kStarts; ++n)
        controller->handleActivity("a", "start", QString("t%1").arg(n), false, QString("Write"), pathOf(n), std::nullopt);
    const qint64 grown = qint64(mallinfo2().uordblks) - qint64(heapBefore);

    const WingActivity wing = state().wing().value("a");
    // These are t9968 to t9999; older calls, "warm" among them, were pushed out as new ones came.
    EXPECT_EQ(wing.tools.size(), 32) << "the latest open calls, not all ten thousand";
    EXPECT_TRUE(wing.tools.contains(QString("t%1").arg(kStarts - 1)));
    EXPECT_FALSE(wing.tools.contains("t0"));
    EXPECT_LT(grown, 512 * 1024) << "bytes held after " << kStarts << " starts";

    // An end of a call still shown takes it away; one that made room long ago changes nothing.
    controller->handleActivity("a", "end", QString("t%1").arg(kStarts - 1), false, std::nullopt, std::nullopt, std::nullopt);
    controller->handleActivity("a", "end", "t0", false, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(state().wing().value("a").tools.size(), 31);

    controller->turnSettled("a");
    // The files are looked up off the GUI thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().filesBox().has_value(); }, 3000));
    QStringList offered;
    for (const NotchFileItem& item : state().filesBox()->items) offered << item.relPath;
    EXPECT_EQ(offered, (QStringList{pathOf(3), pathOf(7)})) << "of the first twelve paths in order, those that exist";
}

TEST_F(NotchEventsTest, OutOfScopeEventsChangeNothing) {
    NotchEventPrefs narrow = controller->eventPrefs();
    narrow.allActivity = false;
    controller->setEventPrefs(narrow);
    controller->handleActivity("a", "start", "t", false, std::nullopt, std::nullopt, std::nullopt);
    controller->handleTodos("a", 1, 2);
    NotchFileItem file;
    file.relPath = "/tmp/x";
    file.name = "x";
    controller->presentFilesBox("a", QString("note"), {file});
    EXPECT_TRUE(state().wing().isEmpty());
    EXPECT_FALSE(state().filesBox().has_value());
    narrow.allActivity = true;
    controller->setEventPrefs(narrow);
    // Checked with the setting on again, so the empty list is the one reason left for showing
    // nothing.
    controller->presentFilesBox("a", QString("note"), {});
    EXPECT_FALSE(state().filesBox().has_value()) << "an empty list shows nothing";
    controller->presentFilesBox("a", QString("note"), {file});
    ASSERT_TRUE(state().filesBox().has_value());
    EXPECT_EQ(state().filesBox()->note, QString("note"));
}
