/*
 * Drives the notch overlay through voice recording, the teleprompter and the permission cards, and
 * compares the controller's state with what the QML items show. A fake audio input takes the
 * microphone's place, so a test decides what sound arrives, while hotkeys and hovers come from
 * outside the process through xdotool. Those inputs and the scene's updates land asynchronously,
 * so a check that follows one usually polls with a timeout, first for the state and then for the
 * items that depend on it. SetUp installs the fake input, the long timings and the roster before
 * start(), and the tests rely on that order.
 */
#include "NotchPanelFixture.h"
#include "notch/MicRecorder.h"
#include "support/FakeAudioInput.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

// The voice pane, the teleprompter pill and the permission cards in the real overlay window, with
// real clicks through the X server; each is also photographed.
namespace {

// The id is what ties a presence item to its agent: "a1" is put in the roster below, while an id
// such as "gone" has no entry and makes the reply chip fall back to a plain word.
MenuAgent rosterAgent(const QString& id, const QString& name) {
    MenuAgent a;
    a.id = id;
    a.displayName = name;
    a.status = "ready";
    a.avatar = AgentAvatar{.rows = {"..##..", ".#..#.", "######"}, .colors = {{"#", "#FF8A3D"}, {"o", "#3DD6FF"}}};
    return a;
}

class NotchVoiceViewsTest : public NotchPanelTest {
protected:
    void SetUp() override {
        NotchPanelTest::SetUp();
        auto input = std::make_unique<FakeAudioInput>();
        // The raw pointer is taken before the move. Ownership then passes to the controller's
        // recorder, so this pointer is good only while the recorder keeps this input.
        mic = input.get();
        controller->mic().setInput(std::move(input));
        // The opener only notes which permission was asked for, so no settings window appears over
        // the panel and the permission test can compare the list.
        controller->setPermissionSettingsOpener([this](NotchPermission p) { opened.append(p); return true; });
        // The grace period outlasts the photographs: the discard is what ends it here.
        controller->setVoiceTimings({60000, 60000, 1 << 20});
        MenuAgentsModel::shared()->setAgents({rosterAgent("a1", "Scout")});
        MenuAgentsModel::shared()->setOnTopId("a1");
        start();
    }
    void TearDown() override {
        // The model is shared by the whole process, so the on-top agent would carry over into the
        // next test. The agent list itself stays, and the next SetUp replaces it.
        MenuAgentsModel::shared()->setOnTopId(QString());
        NotchPanelTest::TearDown();
    }
    // Gives global coordinates, because xdotool moves the pointer on the screen and not within the
    // window.
    QPoint middleOf(QQuickItem* target) {
        return target->mapToGlobal(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }
    // A missing item reads as an empty string, so a polling loop can call this while the scene is
    // still being built: the comparison fails and is tried again.
    QString textOf(const QString& name) {
        QQuickItem* target = item(name);
        return target ? target->property("text").toString() : QString();
    }
    // The panel as the X server shows it, once its present scene is drawn.
    void shoot(const QString& name) { saveShot(screenOnceDrawn(panel()->geometry()), name); }
    // A microphone that keeps hearing a tone.
    void keepFeeding(double amplitude) {
        // 800 samples every 50 ms come to 16000 samples a second, the same amount the tests use
        // for one second of sound.
        feeder.setInterval(50);
        // Call keepFeeding once per test: a second call would add another connection, and both
        // tones would then be fed on each tick. The lambda uses the fixture, which is fine because
        // the timer is a member and its connections go with it.
        QObject::connect(&feeder, &QTimer::timeout, [this, amplitude] { mic->feed(FakeAudioInput::tone(800, amplitude)); });
        feeder.start();
    }

    FakeAudioInput* mic = nullptr;
    QList<NotchPermission> opened;
    QTimer feeder;
};

} // namespace

TEST_F(NotchVoiceViewsTest, TheVoicePaneListensThenSendsAndItsDiscardEndsIt) {
    keepFeeding(0.08);
    controller->startVoice();
    // Checked without a wait: startVoice has to reach the recording state before it returns. Only
    // the pane needs time to appear.
    ASSERT_EQ(state().voice(), VoiceState::recording);
    ASSERT_TRUE(onScreen("voicePane"));
    EXPECT_FALSE(item("messageRow")->isVisible());
    EXPECT_EQ(textOf("voiceStatus"), "listening — release Ctrl+Alt+V to send");
    EXPECT_TRUE(item("voiceLiveDot")->isVisible());
    EXPECT_TRUE(item("voiceSend")->isVisible());
    EXPECT_FALSE(item("voiceReplyChip")->isVisible());
    // The grid lights more cells with the level up.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        int lit = 0;
        // Each cell is a boolean that adds 0 or 1, so the sum is the number of lit cells. Polling
        // is needed because the level rises only as the feeder's ticks arrive.
        for (const QVariant& cell : item("voiceGrid")->property("cells").toList()) lit += cell.toBool();
        return lit > 20;
    }, 3000));
    shoot("voice-pane-recording");

    // Stop and send: the pane turns to its sending line while the engine transcribes. The stop
    // hands over a second of sound, so the message is long enough however slow the feeding was.
    mic->tailOnStop = FakeAudioInput::tone(16000, 0.08);
    ASSERT_TRUE(clickItem("voiceSend"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().voice() == VoiceState::grace; }, 3000));
    // The state can reach grace before the items have followed it, so the send button's
    // disappearance is awaited before the status text and the live dot are read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !item("voiceSend")->isVisible(); }, 3000));
    EXPECT_EQ(textOf("voiceStatus"), "sending…  Backspace to cancel");
    EXPECT_FALSE(item("voiceLiveDot")->isVisible());
    shoot("voice-pane-sending");
    ASSERT_TRUE(clickItem("voiceDiscard"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().voice() == VoiceState::idle; }, 3000));
    EXPECT_EQ(state().flash().value_or(QString()), "voice message discarded");
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("messageRow") && item("messageRow")->isVisible(); }, 3000));
}

TEST_F(NotchVoiceViewsTest, AReplyChipNamesTheAgentAnsweredOrSaysReply) {
    NotchPresenceItem target;
    target.agentId = "a1";
    target.text = "which room?";
    // toggleVoice starts a recording only from idle. The cancel further down matters for that
    // reason: without it the second toggle would meet a recording still in progress.
    controller->toggleVoice(QVariant::fromValue(target));
    ASSERT_TRUE(onScreen("voiceReplyChip"));
    shoot("voice-pane-replying");
    controller->cancelVoice(true);
    target.agentId = "gone";
    controller->toggleVoice(QVariant::fromValue(target));
    ASSERT_TRUE(onScreen("voiceReplyChip"));
    QStringList texts;
    // The chip's first child is a container and the texts sit one level below it. Children with no
    // text property add an empty string, which does no harm to the contains check.
    for (QQuickItem* child : item("voiceReplyChip")->childItems().first()->childItems())
        texts << child->property("text").toString();
    EXPECT_TRUE(texts.contains("reply"));
}

TEST_F(NotchVoiceViewsTest, TheTeleprompterCentresTheCurrentWordAndItsSpeedDotsSetThePace) {
    NotchPresenceItem reply;
    reply.agentId = "a1";
    reply.text = "the build passed and the deploy is queued for noon";
    reply.kind = NotchPresenceItem::Kind::reply;
    controller->present(reply);
    controller->startTeleIfNeeded();
    ASSERT_TRUE(onScreen("teleprompterPill"));
    EXPECT_FALSE(item("presencePill")->isVisible());
    // The count is one-based: at 3 the current word is words.at(2), here "passed". Waiting for a
    // count above zero also keeps the index below from becoming -1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().teleCount() >= 3; }, 5000));
    const QStringList words = reply.words();
    // The count is read anew on each poll, since the teleprompter moves on while the test waits
    // and a stored word would go stale.
    ASSERT_TRUE(QTest::qWaitFor([&] { return textOf("teleCurrent") == words.at(state().teleCount() - 1); }, 2000));
    // The current word sits at the middle of the strip.
    QQuickItem* current = item("teleCurrent");
    QQuickItem* strip = item("centeredTele");
    // Only x matters here, so y is left at 0. The word's middle is mapped into the strip's own
    // coordinates and may be one pixel off, which leaves room for rounding.
    const QPointF centre = current->mapToItem(strip, QPointF(current->width() / 2, 0));
    EXPECT_NEAR(centre.x(), strip->width() / 2, 1.0);
    shoot("teleprompter-pill");

    // Hovering the gauge opens the dots; the fastest one sets speed 3.
    QQuickItem* gauge = onScreen("speedControl");
    ASSERT_TRUE(gauge);
    QProcess::execute("xdotool", {"mousemove", QString::number(middleOf(gauge).x()), QString::number(middleOf(gauge).y())});
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("speedDot3") && item("speedDot3")->isVisible(); }, 3000));
    shoot("teleprompter-speed");
    ASSERT_TRUE(clickItem("speedDot3"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().teleSpeed() == 3; }, 3000));
    // The click on the dot must stay with the dot: if it also reached the pill beneath, the panel
    // would expand.
    EXPECT_FALSE(state().expanded());
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().teleCount() == int(words.size()); }, 5000));
}

TEST_F(NotchVoiceViewsTest, EachPermissionCardSaysItsOwnAndItsControlsGoToTheController) {
    // The last field says whether using the control should reach the settings opener. Only the
    // microphone card's control does; the other two just dismiss their card.
    struct Case { NotchPermission kind; const char* shot; QString title; QString sentence; QString control; bool opens; };
    const Case cases[] = {
        {NotchPermission::microphone, "permission-microphone", "Microphone permission needed",
         "To send voice messages, choose a working microphone for ondrel in the sound settings, then hold Ctrl+Alt+V again.",
         "permissionOpen", true},
        {NotchPermission::screenRecording, "permission-screen-recording", "Screen Recording permission needed",
         "To attach screenshots, allow ondrel to take them when the desktop asks, then tap the camera again.",
         "permissionNotNow", false},
        {NotchPermission::accessibility, "permission-accessibility", "Accessibility permission (optional)",
         "With Accessibility enabled, Ctrl+Alt+Space won't pop the input while you're typing in another app's text field.",
         "permissionCloseButton", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        // Cleared for each case, so the comparison below sees this card's request alone and not
        // the microphone's from the first round.
        opened.clear();
        controller->showPermission(c.kind);
        ASSERT_TRUE(onScreen("permissionCard"));
        EXPECT_EQ(textOf("permissionTitle"), c.title);
        EXPECT_EQ(textOf("permissionSentence"), c.sentence);
        shoot(c.shot);
        ASSERT_TRUE(clickItem(c.control));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !state().permission(); }, 3000));
        EXPECT_EQ(opened, c.opens ? QList<NotchPermission>{c.kind} : QList<NotchPermission>{});
        // The old card must be gone before the next round, or onScreen could find it again and the
        // texts would be compared with the wrong case.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !item("permissionCard"); }, 3000));
    }
}

TEST_F(NotchVoiceViewsTest, HoldingControlOptionVRecordsAndLettingGoEndsTheRecording) {
    controller->setHotkeyEnabled(true);
    ASSERT_TRUE(controller->hotKeyRefs().contains(quint32(NotchController::HK::voice)));
    // A tap on the key: too short for a message, so it teaches the hold.
    QProcess::execute("xdotool", {"keydown", "ctrl+alt+v"});
    // The feeder has not been started yet, so this first recording gets no sound from it and the
    // release that follows counts as a tap.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().voice() == VoiceState::recording; }, 3000));
    EXPECT_EQ(state().mode(), NotchMode::input);
    QProcess::execute("xdotool", {"keyup", "ctrl+alt+v"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().voice() == VoiceState::idle; }, 3000));
    EXPECT_EQ(state().flash().value_or(QString()), "hold Ctrl+Alt+V to record a voice message");

    // Held while the microphone hears a second of sound: the message goes on to the engine.
    QProcess::execute("xdotool", {"keydown", "ctrl+alt+v"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().voice() == VoiceState::recording; }, 3000));
    keepFeeding(0.2);
    // The key is let go only after the recorder holds this much, which is what separates this hold
    // from the tap above. Counting sound instead of time keeps the test independent of how
    // punctually the timer fires.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->mic().pcm().size() >= 16000; }, 5000));
    QProcess::execute("xdotool", {"keyup", "ctrl+alt+v"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().voice() == VoiceState::grace; }, 3000));
    EXPECT_FALSE(mic->running);
}

TEST_F(NotchVoiceViewsTest, ThePaneIsFortyFourHighItsGridStartsDarkEachTimeAndItsButtonsExplainThemselves) {
    keepFeeding(0.3);
    controller->startVoice();
    ASSERT_TRUE(onScreen("voicePane"));
    QQuickItem* pane = item("voicePane");
    EXPECT_EQ(pane->height(), 44);
    EXPECT_EQ(item("inputCapsule")->height(), 44 + 12) << "the input row's padding around it";
    QQuickItem* grid = item("voiceGrid");
    QQuickItem* discard = item("voiceDiscard");
    EXPECT_EQ(grid->mapToItem(pane, QPointF(0, 0)).x(), 12);
    // The gap on the right is the pane's width less the button's right edge: in a pane 400 wide
    // that edge has to lie at 388.
    EXPECT_EQ(pane->width() - discard->mapToItem(pane, QPointF(discard->width(), 0)).x(), 12);
    // The lambda uses the grid item fetched above, and the last checks read it after a cancel and
    // a restart, so they depend on that item outliving a recording.
    const auto lit = [&] {
        int count = 0;
        for (const QVariant& cell : grid->property("cells").toList()) count += cell.toBool();
        return count;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return lit() > 20; }, 3000));
    shoot("voice-pane-loud");

    struct Tip {
        const char* control;
        QString text;
    };
    for (const Tip& tip : {Tip{"voiceSend", "Stop and send (or release Ctrl+Alt+V)"},
                           Tip{"voiceDiscard", "Discard the recording (Backspace / Esc)"}}) {
        SCOPED_TRACE(tip.control);
        QQuickItem* control = item(tip.control);
        QObject* toolTip = control->findChild<QObject*>("notchToolTip");
        ASSERT_NE(toolTip, nullptr);
        const QPoint at = middleOf(control);
        QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())});
        EXPECT_TRUE(QTest::qWaitFor([&] { return toolTip->property("visible").toBool(); }, 5000));
        EXPECT_EQ(toolTip->property("text").toString(), tip.text);
        if (QString(tip.control) == "voiceSend") shoot("voice-pane-send-tip");
        // The pointer is parked away from the pane so that this tip closes before the next control
        // is hovered.
        QProcess::execute("xdotool", {"mousemove", "5", "700"});
        EXPECT_TRUE(QTest::qWaitFor([&] { return !toolTip->property("visible").toBool(); }, 5000));
    }

    controller->cancelVoice(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().voice() == VoiceState::idle; }, 3000));
    // The feeder stops before the restart, so no new sound can light a cell. The checks after it
    // then run without a wait: they must see the grid as the recording begins, with no level left
    // over from the loud one.
    feeder.stop();
    controller->startVoice();
    ASSERT_EQ(state().voice(), VoiceState::recording);
    EXPECT_EQ(lit(), 0) << "a new recording starts from a dark grid";
    EXPECT_EQ(grid->property("smooth").toReal(), 0);
    controller->cancelVoice(true);
}
