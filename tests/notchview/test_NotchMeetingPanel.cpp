/*
 * Runs the meeting teleprompter from the engine's side to the screen and back. The simulator
 * pushes transcript events, the socket hands them to the router, and the controller's state then
 * fills the QML items that the tests look up by object name. Clicks and drags made through X go
 * the other way, and the tests read the resulting requests from the simulator's log. The agents
 * model is shared by the whole process, while simulator, router and socket belong to one test.
 * Pushing needs a connected socket, so startAll comes before the first push.
 */
#include "NotchPanelFixture.h"
#include "shell/EngineEventRouter.h"
#include "app/EngineSocket.h"
#include "support/EngineSim.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

namespace {
// The teleprompter with its real panel, fed by the simulator's pushes over the event socket.
class NotchMeetingPanelTest : public NotchPanelTest {
protected:
    // The base fixture goes first because the router is given its controller, and the simulator
    // starts before its URL goes into the settings. A failed ASSERT here keeps gtest from running
    // the test body.
    void SetUp() override {
        NotchPanelTest::SetUp();
        ASSERT_TRUE(sim.start());
        engine = std::make_unique<TestSettings>(sim.baseURLString());
        router = std::make_unique<EngineEventRouter>(MenuAgentsModel::shared(), controller.get());
        socket.setReceiver(router.get());
    }
    void TearDown() override {
        // The socket lets go of the router first, so a push that still arrives is not handed on
        // while the base fixture tears down.
        socket.setReceiver(nullptr);
        NotchPanelTest::TearDown();
    }
    void startAll(const NotchController::MeetingTimings& timings) {
        controller->setMeetingTimings(timings);
        controller->start(engine->settings.get());
        ASSERT_NE(host, nullptr);
        socket.start(engine->settings.get());
        // A push reaches only clients that are connected, so the test goes on once the simulator
        // counts this socket.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim.wsStats().value("clients").toInt() == 1; }, 10000));
    }
    // The speaker is put before the text, so "hello" is held as "Ada: hello". With isFinal false
    // the text becomes the interim line and is not added to the finished ones.
    void pushLine(const QString& text, bool isFinal = true) {
        sim.push(QJsonObject{{"type", "chat.transcript"}, {"agentId", "a1"}, {"meetingId", "m1"},
                             {"speaker", "Ada"}, {"text", text}, {"final", isFinal}});
    }
    // Looks the item up afresh each time and gives null while the panel has not built it, so tests
    // wait for a result before they use it.
    QQuickItem* item(const char* name) { return host->root()->findChild<QQuickItem*>(name); }
    // In screen coordinates, as xClick and xdotool need them: for an item of 60 by 20 it maps the
    // local point (30, 10). The result is out of date as soon as the layout moves.
    QPoint centreOf(QQuickItem* it) { return it->mapToGlobal(QPointF(it->width() / 2, it->height() / 2)).toPoint(); }
    QJsonArray controls() { return sim.call("GET", "/__sim/state").toObject().value("meetingControls").toArray(); }
    // The visible shape with 10 px of its surroundings on each side, so a shape of 460 by 250
    // gives a shot of 480 by 270.
    QRect panelArea() {
        const QRectF r = controller->visibleNotchRect();
        return r.adjusted(-10, -10, 10, 10).toRect();
    }
    // Shots show what was last drawn: let one more frame reach the screen first.
    void shot(const QString& name) {
        drawn();
        saveShot(grabScreen(panelArea()), name);
    }
    // Items are laid out again, and the screen shows them, only with a new frame.
    void drawn() {
        if (!QTest::qWaitFor([&] { return layerAtRest(); }, 3000)) ADD_FAILURE() << "the panel never came to rest";
        auto* window = qobject_cast<QQuickWindow*>(panel());
        // The spy is in place before update() asks for a frame, so the swap it waits for is the
        // one that shows the current layout.
        QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
        window->update();
        if (!swapped.wait(3000)) ADD_FAILURE() << "no frame drawn";
    }
    // The clock text's seconds since the start.
    int clockSeconds() {
        // Folds the parts from the left, so it reads a clock with or without hours: "02:05" gives
        // 2 * 60 + 5 = 125, and "1:02:03" gives (1 * 60 + 2) * 60 + 3 = 3723. An empty clock gives
        // 0.
        const QStringList parts = state().meetingElapsed().split(':');
        int seconds = 0;
        for (const QString& part : parts) seconds = seconds * 60 + part.toInt();
        return seconds;
    }

    // Members are destroyed in reverse order: the socket first, then the router it feeds and the
    // settings, and the simulator last.
    EngineSim sim;
    std::unique_ptr<TestSettings> engine;
    std::unique_ptr<EngineEventRouter> router;
    EngineSocket socket;
};
} // namespace

TEST_F(NotchMeetingPanelTest, PushedLinesShowInTheTeleprompterAndPauseByClickFreezesTheClock) {
    MenuAgentsModel::shared()->setAgents({[] {
        MenuAgent a;
        a.id = "a1";
        // The tags must come back unchanged in the header's text below, neither stripped nor
        // escaped.
        a.displayName = "Ada <b>Lovelace</b>";
        a.emoji = "*";
        a.status = "ready";
        return a;
    }()});
    // Ten minutes for both timers, so neither expiry nor a check with the engine can end the
    // meeting during the test.
    startAll({.expiryMs = 600000, .reconcileMs = 600000});
    pushLine("<i>hello</i> everyone, let's start");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().meetingLines().size() == 1; }, 10000));
    EXPECT_EQ(state().meetingAgents(), QSet<QString>{"a1"});
    pushLine("the budget first", false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().meetingInterim().has_value(); }, 10000));

    controller->toggleMeeting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("meetingTeleprompter") && item("meetingPauseButton"); }, 10000));
    // The panel is the transcript's height plus 102 px for everything around it: 148 + 102 = 250
    // before any drag.
    ASSERT_TRUE(waitShownWith(QSizeF(460, state().meetingHeight() + 102)));
    EXPECT_EQ(item("meetingStateLabel")->property("text").toString(), "recording meeting");
    EXPECT_EQ(item("meetingHostName")->property("text").toString(), "· Ada <b>Lovelace</b>");
    EXPECT_FALSE(item("meetingPlaceholder")->isVisible());
    // The clock runs on real time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clockSeconds() >= 2; }, 10000));
    // Both sides are read again on every try, since the clock may tick between the state's change
    // and the label's update.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("meetingClock")->property("text").toString() == state().meetingElapsed(); }, 3000));
    shot("meeting-recording");

    xClick(centreOf(item("meetingPauseButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controls().size() == 1; }, 10000));
    EXPECT_EQ(controls().at(0).toObject().value("body").toObject(),
              (QJsonObject{{"action", "pause"}, {"meetingId", "m1"}}));
    EXPECT_TRUE(state().meetingPaused());
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("meetingStateLabel")->property("text").toString() == "meeting paused"; }, 3000));
    // Read only after the label says paused. The wait that follows spans at least two whole
    // seconds, so a clock that still ran would have moved on.
    const int frozen = clockSeconds();
    // Nothing signals a clock that does not move: give it time to move.
    QTest::qWait(2200);
    EXPECT_EQ(clockSeconds(), frozen);
    shot("meeting-paused");

    xClick(centreOf(item("meetingPauseButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controls().size() == 2; }, 10000));
    EXPECT_EQ(controls().at(1).toObject().value("body").toObject().value("action").toString(), "resume");
    EXPECT_FALSE(state().meetingPaused());
    // The paused span is folded out: the clock goes on from where it froze, not from the wall time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clockSeconds() == frozen + 1; }, 5000));
}

TEST_F(NotchMeetingPanelTest, TheTranscriptFollowsNewLinesPastTheCap) {
    startAll({.expiryMs = 600000, .reconcileMs = 600000});
    for (int n = 1; n <= 200; ++n) controller->meetingLine("a1", QString("m1"), std::nullopt, QString("line %1").arg(n), true);
    controller->toggleMeeting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("meetingTranscript") != nullptr; }, 10000));
    QQuickItem* transcript = item("meetingTranscript");
    // The end is measured from originY, which a list view may move as rows come and go. With
    // origin 0, content 4000 and a height of 148 the bottom is 3852, and 3851.5 still counts.
    // Requiring bottom > top rules out a transcript too short to scroll, which would pass wherever
    // it stood.
    auto atBottom = [&] {
        const qreal top = transcript->property("originY").toReal();
        const qreal bottom = top + transcript->property("contentHeight").toReal() - transcript->height();
        return bottom > top && qAbs(transcript->property("contentY").toReal() - bottom) < 1;
    };
    ASSERT_TRUE(QTest::qWaitFor(atBottom, 10000));
    // Scrolled back by hand, then a push while 200 lines are held: the view comes back to the end.
    transcript->setProperty("contentY", transcript->property("originY"));
    ASSERT_FALSE(atBottom());
    pushLine("line 201, past the cap");
    // The size cannot show that the push arrived, because it stays at 200 when the oldest line
    // drops out, so the wait is on the last text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().meetingLines().last().text == "Ada: line 201, past the cap"; }, 10000));
    EXPECT_EQ(state().meetingLines().size(), 200);
    ASSERT_TRUE(QTest::qWaitFor(atBottom, 5000));
    shot("meeting-followed");
}

// A new line is one row more: the rows already drawn stay as they are, and only the lines in view
// have rows at all.
TEST_F(NotchMeetingPanelTest, ANewLineAddsOneRowAndKeepsTheRowsDrawn) {
    startAll({.expiryMs = 600000, .reconcileMs = 600000});
    for (int n = 1; n <= 200; ++n) controller->meetingLine("a1", QString("m1"), std::nullopt, QString("line %1").arg(n), true);
    // The spies are made after the 200 lines are in, so they count only what the later push does
    // to the model.
    QSignalSpy inserted(state().meetingLineModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(state().meetingLineModel(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(state().meetingLineModel(), &QAbstractItemModel::modelReset);
    controller->toggleMeeting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("meetingTranscript") != nullptr; }, 10000));
    QQuickItem* transcript = item("meetingTranscript");
    // Collects the visible rows by walking the visual children, and leaves out rows that exist but
    // are hidden. The lambda has a std::function type because it calls itself.
    auto rows = [&] {
        QList<QQuickItem*> shown;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            if (at->objectName() == "meetingLineRow" && at->isVisible()) shown.append(at);
            for (QQuickItem* child : at->childItems()) walk(child);
        };
        walk(transcript);
        return shown;
    };
    auto rowShowing = [&](const QString& text) -> QQuickItem* {
        for (QQuickItem* row : rows())
            if (row->property("line").toString() == text) return row;
        return nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowShowing("line 200") != nullptr; }, 10000));
    drawn();
    EXPECT_LT(rows().size(), 40) << "rows for the lines in view, not for all 200";
    // A QPointer turns null when its item is destroyed, which tells a row that was kept from a new
    // one showing the same text.
    const QPointer<QQuickItem> newest = rowShowing("line 200");

    pushLine("line 201, past the cap");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowShowing("Ada: line 201, past the cap") != nullptr; }, 10000));
    drawn();
    // At the cap one push is one row in at the end and one row out for the oldest line. A model
    // reset would make the view build its rows again.
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(reset.count(), 0);
    ASSERT_FALSE(newest.isNull()) << "the row drawn for line 200 was built again";
    EXPECT_EQ(newest->property("line").toString(), "line 200");
    EXPECT_EQ(rowShowing("line 200"), newest.data());
    EXPECT_LT(rows().size(), 40);
}

// The recording dot pulses between full and 0.3 opacity, in steps that draw the panel a dozen
// times a second rather than sixty, and only while it shows.
TEST_F(NotchMeetingPanelTest, TheRecordingDotPulsesWithoutDrawingEveryFrame) {
    startAll({.expiryMs = 600000, .reconcileMs = 600000});
    controller->meetingLine("a1", QString("m1"), std::nullopt, "hello", true);
    controller->toggleMeeting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("recordingPulse") != nullptr; }, 10000));
    ASSERT_TRUE(waitShownWith(QSizeF(460, state().meetingHeight() + 102)));
    QQuickItem* pulse = item("recordingPulse");
    // Each starts at the far end of the opacity range, so the first sample replaces both.
    qreal lowest = 1, highest = 0;
    int frames = 0;
    auto* window = qobject_cast<QQuickWindow*>(panel());
    const auto counting = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    QElapsedTimer watched;
    watched.start();
    (void)QTest::qWaitFor([&] {
        // The condition doubles as the sampler: qWaitFor calls it again and again while events
        // run, and it ends the wait after 2 s. Samples can miss the exact turning points, so the
        // limits below are 0.35 and 0.95 rather than 0.3 and 1.
        lowest = std::min(lowest, pulse->opacity());
        highest = std::max(highest, pulse->opacity());
        return watched.elapsed() >= 2000;
    }, 5000);
    QObject::disconnect(counting);
    EXPECT_LT(lowest, 0.35);
    EXPECT_GT(highest, 0.95);
    // The limit is 60 frames. A dozen a second makes about 24 in 2 s, while drawing at sixty a
    // second would make about 120.
    EXPECT_LT(frames, 2 * 30) << "frames drawn in 2 s with nothing but the dot moving";

    controller->controlMeeting("pause");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pulse->isVisible(); }, 3000));
    const qreal still = pulse->opacity();
    frames = 0;
    const auto paused = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    QTest::qWait(500); // nothing signals a pulse that does not move
    QObject::disconnect(paused);
    EXPECT_EQ(pulse->opacity(), still);
    // Two frames are allowed for a repaint already on its way when the count starts.
    EXPECT_LE(frames, 2) << "a paused meeting draws nothing";
}

TEST_F(NotchMeetingPanelTest, TwoAnswersWithoutALiveMeetingCloseTheTeleprompter) {
    // Checks come every 300 ms while expiry stays ten minutes away, so it is the engine's answers
    // that end this meeting.
    startAll({.expiryMs = 600000, .reconcileMs = 300});
    // Set before the line is pushed, so even the first check is told that a1 has no live meeting.
    sim.setState(QJsonObject{{"meetingLive", QJsonObject{{"a1", QJsonObject{{"live", QJsonValue::Null}}}}}});
    pushLine("short meeting");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().meetingAgents().isEmpty(); }, 10000));
    controller->toggleMeeting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("meetingTeleprompter") != nullptr; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().meetingAgents().isEmpty(); }, 10000));
    // Read after the meeting is gone: had a single answer been enough to end it, only one request
    // would be in the log.
    EXPECT_GE(sim.requests("/api/agents/a1/meeting/live").size(), 2);
    EXPECT_FALSE(state().showMeeting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("meetingTeleprompter") == nullptr; }, 5000));
    // Lines were held: the input opens with the finished meeting attached.
    EXPECT_EQ(state().meetingEndedFor(), QString("a1"));
    EXPECT_EQ(state().mode(), NotchMode::input);
}

TEST_F(NotchMeetingPanelTest, TheGripReplyAndStopAnswerRealInput) {
    startAll({.expiryMs = 600000, .reconcileMs = 600000});
    pushLine("first words");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().meetingLines().size() == 1; }, 10000));
    controller->toggleMeeting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("meetingGrip") != nullptr; }, 10000));
    ASSERT_TRUE(waitShownWith(QSizeF(460, 148 + 102)));

    // A real drag down past the limit holds the transcript at 290; released, the next drag starts there.
    drawn();
    const QPoint grip = centreOf(item("meetingGrip"));
    // Presses at the grip's first position and moves in quarters, so a dy of 400 passes through
    // 100, 200, 300 and 400. The test's event loop stands still while xdotool runs, so the panel
    // handles the moves during the wait that follows.
    auto drag = [&](int dy) {
        QProcess::execute("xdotool", {"mousemove", QString::number(grip.x()), QString::number(grip.y()), "mousedown", "1"});
        for (int step = 1; step <= 4; ++step)
            QProcess::execute("xdotool", {"mousemove", QString::number(grip.x()), QString::number(grip.y() + dy * step / 4)});
        QProcess::execute("xdotool", {"mouseup", "1"});
    };
    drag(400);
    // 148 + 400 would be 548, and the height is held at 290.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().meetingHeight() == 290; }, 5000));
    ASSERT_TRUE(waitShownWith(QSizeF(460, 290 + 102)));
    // The column lays itself out again before the next frame.
    ASSERT_TRUE(QTest::qWaitFor([&] { return centreOf(item("meetingGrip")).y() >= grip.y() + 140; }, 5000));
    const QPoint movedGrip = centreOf(item("meetingGrip"));
    QProcess::execute("xdotool", {"mousemove", QString::number(movedGrip.x()), QString::number(movedGrip.y()), "mousedown", "1"});
    QProcess::execute("xdotool", {"mousemove", QString::number(movedGrip.x()), QString::number(movedGrip.y() - 20)});
    QProcess::execute("xdotool", {"mousemove", QString::number(movedGrip.x()), QString::number(movedGrip.y() - 40)});
    QProcess::execute("xdotool", {"mouseup", "1"});
    // 290 - 40 = 250. Had the drag kept the distance past the limit, it would start from 548, and
    // 508 would still be held at 290.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().meetingHeight() == 250; }, 5000))
        << state().meetingHeight() << " grip at " << movedGrip.y() << " input " << host->inputRect().y() << "+" << host->inputRect().height();

    // Reply hands the live meeting to the input; the recording goes on. The column lays itself out
    // at the shorter height a frame after the model has it, so wait for the button to be inside the shape.
    ASSERT_TRUE(waitShownWith(QSizeF(460, 250 + 102)));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // inputRect is relative to the panel's window and centreOf is on the screen, so the shape
        // is moved by the window's corner before the two are compared.
        const QRect shape = host->inputRect().translated(panel()->geometry().topLeft());
        return shape.contains(centreOf(item("meetingReplyButton")));
    }, 5000)) << "reply button at " << centreOf(item("meetingReplyButton")).y() << ", shape " << host->inputRect().height();
    drawn();
    // The column may still be moving to its new height: click where the button has come to rest.
    QPoint reply = centreOf(item("meetingReplyButton"));
    // True once two readings 120 ms apart agree. Each try stores its latest reading in reply, so
    // the click below goes to the point where the button came to rest.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QPoint was = reply;
        QTest::qWait(120);
        reply = centreOf(item("meetingReplyButton"));
        return reply == was;
    }, 3000));
    xClick(reply);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::input; }, 5000));
    EXPECT_TRUE(state().meetingAttachLive());
    // The same two fields hold the attached meeting whether it has ended or still runs, and
    // meetingAttachLive tells the two cases apart.
    EXPECT_EQ(state().meetingEndedFor(), QString("a1"));
    EXPECT_EQ(state().meetingEndedId(), QString("m1"));
    EXPECT_FALSE(state().showMeeting());
    EXPECT_EQ(state().meetingAgents(), QSet<QString>{"a1"});

    // Stop tells the engine and closes the panel; the meeting stays tracked until the engine ends it.
    controller->toggleMeeting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("meetingStopButton") != nullptr && item("meetingStopButton")->isVisible(); }, 5000));
    // The content size counts the top pad even where there is no notch, but the shown shape does
    // not, so the pad is taken off in that case only.
    ASSERT_TRUE(waitShownWith(controller->contentSize() - QSizeF(0, state().hasNotch() ? 0 : state().topPad())));
    drawn();
    xClick(centreOf(item("meetingStopButton")));
    // Stop is the first entry in the log, which also shows that Reply sent the engine no control.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controls().size() == 1; }, 10000));
    EXPECT_EQ(controls().at(0).toObject().value("body").toObject(), (QJsonObject{{"action", "stop"}, {"meetingId", "m1"}}));
    EXPECT_FALSE(state().showMeeting());
    EXPECT_EQ(state().meetingAgents(), QSet<QString>{"a1"});
}

TEST_F(NotchMeetingPanelTest, ReplyRestsWhileTheHostsOfflineModelIsPaused) {
    startAll({.expiryMs = 600000, .reconcileMs = 600000});
    // The last argument names the agents whose model is paused. The pushed lines come from a1, so
    // the rule applies to this meeting's host.
    MenuAgentsModel::shared()->applyOfflineLlm(false, std::nullopt, std::nullopt, {"a1"});
    pushLine("words");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().meetingLines().size() == 1; }, 10000));
    controller->toggleMeeting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("meetingReplyButton") != nullptr; }, 10000));
    ASSERT_TRUE(waitShownWith(QSizeF(460, state().meetingHeight() + 102)));
    QQuickItem* reply = item("meetingReplyButton");
    EXPECT_EQ(reply->property("title").toString(), "Reply paused");
    EXPECT_EQ(reply->property("tip").toString(), "this agent's offline model is paused for the recording");
    // A host the roster does not know: no name in the header.
    EXPECT_FALSE(item("meetingHostName")->isVisible());
    drawn();
    xClick(centreOf(reply));
    // X delivers clicks in order: once a later click on Pause has arrived, so has the one on Reply.
    xClick(centreOf(item("meetingPauseButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controls().size() == 1; }, 10000));
    EXPECT_NE(state().mode(), NotchMode::input);
    EXPECT_FALSE(state().meetingAttachLive());
    EXPECT_TRUE(state().showMeeting());

    MenuAgentsModel::shared()->applyOfflineLlm(true, std::nullopt, std::nullopt, {});
    // The same button is kept and its title changes in place, so the pointer taken earlier still
    // serves.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->property("title").toString() == "Reply"; }, 3000));
    EXPECT_EQ(reply->property("tip").toString(),
              "Send a command to the agent with the transcript so far — the recording keeps going");
}

TEST_F(NotchMeetingPanelTest, ReplyFromThePanelSendsTheTypedTextWithTheLiveTranscript) {
    MenuAgent meetingHost;
    meetingHost.id = "a1";
    meetingHost.displayName = "Scout";
    meetingHost.status = "ready";
    MenuAgentsModel::shared()->setAgents({meetingHost});
    startAll({.expiryMs = 600000, .reconcileMs = 600000});
    const QString at = "2026-03-04T09:15:00Z";
    // The time is sent in UTC but appears in the message as local time, so the expected text is
    // converted too: one hour east of UTC it reads 10:15.
    const QString clock = QDateTime::fromString(at, Qt::ISODate).toLocalTime().toString("HH:mm");
    // Pushed by hand because pushLine sends no time. The next line has none, and so it stands in
    // the message without a bracketed clock.
    sim.push(QJsonObject{{"type", "chat.transcript"}, {"agentId", "a1"}, {"meetingId", "m1"}, {"speaker", "Ada"},
                         {"text", "we ship on friday"}, {"ts", at}, {"final", true}});
    pushLine("and the docs follow");
    // An unfinished line, which the expected message below leaves out.
    pushLine("half a wor", false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().meetingLines().size() == 2 && state().meetingInterim(); }, 10000));
    controller->toggleMeeting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("meetingReplyButton") != nullptr; }, 10000));
    ASSERT_TRUE(waitShownWith(QSizeF(460, 148 + 102)));
    drawn();

    xClick(centreOf(item("meetingReplyButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::input; }, 5000));
    auto* field = host->root()->findChild<QQuickItem*>("messageField");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("meetingChip") && item("meetingChip")->isVisible(); }, 5000))
        << "the input stays open with the live meeting attached";
    shot("meeting-reply-input");
    QProcess::execute("xdotool", {"type", "--delay", "20", "what did we decide"});
    // Return is pressed only once the whole text is in the draft, or a shortened message could be
    // sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->root()->property("draft").toString() == "what did we decide"; }, 5000));
    QProcess::execute("xdotool", {"key", "Return"});

    QJsonArray sent;
    // The condition stores each answer in sent, so the checks below read the very log that ended
    // the wait, without asking the simulator again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sent = sim.requests("/api/agents/a1/dispatch")).size() == 1; }, 10000));
    // The request log keeps the body as a string, so it is parsed here, unlike the meeting
    // controls, whose body is already an object.
    const QJsonObject body = QJsonDocument::fromJson(sent.at(0).toObject().value("body").toString().toUtf8()).object();
    EXPECT_EQ(body.value("text").toString(),
              "what did we decide\n\n[Live meeting context: a meeting is RECORDING right now (id m1). Transcript so far "
              "(latest lines):\n[" + clock + "] Ada: we ship on friday\nAda: and the docs follow\nWhen it ends, the full "
              "transcript lands at files/meetings/m1/transcript.md in your workspace.]");
    EXPECT_FALSE(state().meetingEndedFor()) << "the attachment goes with the message";
    EXPECT_FALSE(state().meetingAttachLive());
    EXPECT_EQ(state().meetingAgents(), QSet<QString>{"a1"}) << "the recording goes on";
}
