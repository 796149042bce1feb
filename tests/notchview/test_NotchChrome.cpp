/*
 * Drives the collapsed band, its wings and the pills through a real controller and panel, then
 * checks the item tree, the pixels on screen and where real clicks lead. A test prepares its
 * surroundings first (an injected notch, a simulated engine, a browser opener), then calls
 * start(), then puts one agent on top through the shared MenuAgentsModel. After that it changes
 * the controller or its state and waits, because animations, painting and network replies need the
 * event loop to run. Items are looked up by object name, so renaming one in the interface breaks
 * the tests that ask for it.
 */
#include "NotchPanelFixture.h"
#include "support/EngineSim.h"

#include <QJsonArray>
#include <QQuickItem>

// The collapsed chrome under an injected notch (Linux screens have none), the busy face, the
// sent check and the pills' reply controls, on a real panel.

namespace {
// The tests work out the band's expected size from these: 200 + 18 = 218 wide with the wings in,
// 84 + 200 + 18 = 302 with them out, and 32 high in both cases.
constexpr qreal kNotchW = 200;
constexpr qreal kNotchH = 32;

// A four by four face in two colours; the dots have no entry in the colour table. The busy face
// test expects a palette of exactly two, and the wing test looks for strongly saturated pixels, so
// a change of colours here reaches both.
AgentAvatar avatar() {
    AgentAvatar made;
    made.rows = {".aa.", "abba", "abba", ".aa."};
    made.colors = {{"a", "#FF9F0A"}, {"b", "#30D158"}};
    return made;
}

MenuAgent rosterAgent(const QString& id, const QString& name, const QString& status = "ready") {
    MenuAgent made;
    made.id = id;
    made.displayName = name;
    made.status = status;
    made.avatar = avatar();
    return made;
}

class NotchChromeTest : public NotchPanelTest {
protected:
    void TearDown() override {
        // The model is a singleton that outlives the fixture, so an id left on top would carry
        // over into the next test of the same process.
        MenuAgentsModel::shared()->setOnTopId(QString());
        NotchPanelTest::TearDown();
    }
    // Called ahead of start(), so that the controller already finds the notch when it comes up.
    // The source gives the same answer at each query, holding on to the primary screen it was
    // given here.
    void injectNotch() {
        QScreen* screen = QGuiApplication::primaryScreen();
        NotchController::setNotchInfoSource([screen] { return NotchInfo{screen, true, kNotchW, kNotchH}; });
    }
    // Replaces the whole list by this one agent. The list goes in before the id, so the id names a
    // listed agent by the time it is set; calling again with the same id swaps the agent's status
    // and marks.
    void setTop(const MenuAgent& agent) {
        MenuAgentsModel::shared()->setAgents({agent});
        MenuAgentsModel::shared()->setOnTopId(agent.id);
    }
    // A strip at the top of the screen whose image column 280 is the screen's centre. Pixel checks
    // on a grab of it count from that column.
    QRect area() const {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        return QRect(screen.center().x() - 280, 0, 560, 200);
    }
    QQuickItem* find(const char* name) { return host->root()->findChild<QQuickItem*>(name); }
    // Null both for an item that does not exist and for one that is hidden, itself or through a
    // parent. Opacity plays no part: an item faded to 0 still counts as shown, which is why the
    // wings' fade is checked on the opacity itself.
    QQuickItem* shown(const QString& name) {
        QQuickItem* item = findInTree(host->root(), name);
        return item && item->isVisible() ? item : nullptr;
    }
    // The loader's "kind" says which status item the right wing carries. A missing loader gives
    // "(none)", so a failed comparison tells it apart from a loader with an empty kind.
    QString rightWing() {
        QQuickItem* loader = findInTree(host->root(), "rightWingItem");
        return loader ? loader->property("kind").toString() : QString("(none)");
    }
    // Goes from the item's own middle to the window's scene and from there to the screen, the
    // coordinates that xdotool and the grabs use. The item is dereferenced at once, so a null one
    // has to be caught before the call.
    QPoint screenCentre(QQuickItem* item) {
        return panel()->mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    // Moves the real pointer and blocks until xdotool has exited. The window learns of the move
    // later, from its event loop, so a hover effect has to be waited for.
    static void xMove(const QPoint& at) {
        QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())});
    }
};

// The agent id matches the one the tests put on top. Whether a session id is given decides whether
// the pill offers its reply button.
NotchPresenceItem reply(const QString& text, const std::optional<QString>& sessionId) {
    NotchPresenceItem item;
    item.agentId = "a1";
    item.sessionId = sessionId;
    item.text = text;
    return item;
}
} // namespace

// One pass through the band's states in order: wings in, wings out and idle, marks set, then the
// taps. The later steps use the marks and the parked message of the earlier ones, so the order
// matters.
TEST_F(NotchChromeTest, TheWingsCarryTheFaceTheMarksAndOneStatusItem) {
    injectNotch();
    // Parks the pointer well below the band, so that a position left by an earlier test cannot
    // hover over a control.
    xMove(QPoint(5, 700));
    start();
    setTop(rosterAgent("a1", "Nova"));
    // Wings in: the band is the notch and its margins, and nothing of the wings shows.
    ASSERT_TRUE(waitShownWith(QSizeF(kNotchW + 18, kNotchH)));
    // The wings exist before they come out, at opacity 0, so they are fetched once here and the
    // same item is watched through its fade.
    QQuickItem* wings = findInTree(host->root(), "chromeWings");
    ASSERT_NE(wings, nullptr);
    EXPECT_EQ(wings->opacity(), 0);
    // Filling the model alone left the wings in, as the size above shows; handing the list to the
    // controller is what brings them out.
    controller->onAgents(MenuAgentsModel::shared()->agents());
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().wingsOut(); }, 3000)) << "a non-empty list brings the wings out";
    ASSERT_TRUE(waitShownWith(QSizeF(84 + kNotchW + 18, kNotchH)));
    // The opacity is waited for separately, as the fade may end after the band has reached its
    // full width.
    EXPECT_TRUE(QTest::qWaitFor([&] { return wings->opacity() == 1; }, 3000));
    EXPECT_EQ(rightWing(), "record") << "an agent with nothing going on offers a recording";
    EXPECT_EQ(shown("offlineGlobe"), nullptr);
    EXPECT_EQ(shown("attentionDot"), nullptr);
    EXPECT_EQ(shown("busyNoiseFace"), nullptr);
    QTest::qWait(500);
    const QImage idle = grabScreen(area());
    saveShot(idle, "chrome-wings-idle");
    // The face's orange and green cells sit in the left wing, left of the housing.
    bool colouredFace = false;
    // The band is 302 wide and centred, so it begins 151 left of column 280, at 129; the notch of
    // 200 begins 100 left of it, at 180. Columns 129 to 179 are therefore the left wing alone.
    for (int x = 280 - 151; x < 280 - 100 && !colouredFace; ++x) {
        // Rows 4 to 27 keep clear of the edges of the 32 high band. Saturation runs from 0 for
        // grey to 255; the face's orange comes to about 245 and its green to about 196, so both
        // pass 150 while black, white and grey do not.
        for (int y = 4; y < 28 && !colouredFace; ++y) colouredFace = idle.pixelColor(x, y).saturation() > 150;
    }
    EXPECT_TRUE(colouredFace) << "the agent's face in the left wing";

    // Marks: offline (dimmed face and globe), attention, parked messages, health.
    MenuAgent away = rosterAgent("a1", "Nova");
    away.hostOffline = true;
    away.needsAttention = true;
    // The host carries markup on purpose, for the check of the tip's text further down.
    away.host = "<b>studio</b>";
    setTop(away);
    StickyItem parked;
    parked.id = "s1";
    parked.agentId = "a1";
    parked.text = "held";
    state().setSticky({parked});
    controller->handleHealthProblems(2, QString("git is missing"), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("offlineGlobe") && shown("healthTriangle"); }, 3000));
    EXPECT_NE(shown("attentionDot"), nullptr);
    EXPECT_NE(shown("stickyCount"), nullptr);
    QTest::qWait(500);
    saveShot(grabScreen(area()), "chrome-wings-marks");

    // The globe's tip names the engine's host as written, never as markup.
    xMove(screenCentre(shown("offlineGlobe")));
    QQuickItem* tipText = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Several tips can share this object name, so the one that is open is picked. They are
        // searched for as plain objects because a popup is not an item; its text sits in the
        // content item.
        for (QObject* tip : host->root()->findChildren<QObject*>("notchToolTip")) {
            if (tip->property("opened").toBool()) tipText = tip->property("contentItem").value<QQuickItem*>();
        }
        return tipText != nullptr;
    }, 5000));
    EXPECT_EQ(tipText->property("textFormat").toInt(), 0 /* Text.PlainText */);
    EXPECT_EQ(tipText->property("text").toString(), "Nova is offline — its computer (<b>studio</b>) is unreachable");
    // Takes the pointer off the globe again, so the tip does not stay open over the controls
    // clicked next.
    xMove(QPoint(5, 700));

    // The health triangle's tap opens the health view (the main window is closed).
    controller->dismissPresence();
    xClick(screenCentre(shown("healthTriangle")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return store.settings->deepLinkPath() == "/?health=1"; }, 3000));
    EXPECT_EQ(state().mode(), NotchMode::collapsed) << "the triangle's tap is its own";

    // The parked count's tap opens the input, as does any other tap on the band.
    xClick(screenCentre(shown("stickyCount")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::input; }, 3000));
    EXPECT_EQ(shown("chromeWings"), nullptr) << "input mode has no wings";
    controller->setMode(NotchMode::collapsed);
}

// Walks the right wing through its order of precedence: a recording over the activity, the
// activity over the recording while a wing flash lasts, and an engine flash over the recording.
// Each flash is also taken back, to see the wing return to what still goes on underneath.
TEST_F(NotchChromeTest, TheRightWingFollowsEngineRecordingAndActivity) {
    injectNotch();
    xMove(QPoint(5, 700));
    start();
    setTop(rosterAgent("a1", "Nova"));
    // Set on the state directly, without the agent list that brings the wings out in the test
    // above; this test is about what the wing carries.
    state().setWingsOut(true);
    ASSERT_TRUE(waitShownWith(QSizeF(84 + kNotchW + 18, kNotchH)));

    // Two starts with different ids and no end leave two activities running, which is the "2"
    // expected in the wing's count.
    controller->handleActivity("a1", "start", "t1", false, QString("Bash"), std::nullopt, std::nullopt);
    controller->handleActivity("a1", "start", "t2", false, QString("Read"), std::nullopt, std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rightWing() == "activity"; }, 3000));
    QQuickItem* count = shown("wingCount");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->property("text").toString(), "2");

    // A meeting of the top agent: the dot, given way to the activity only during a wing flash.
    controller->meetingState("a1", QString("m1"), true, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rightWing() == "recording"; }, 3000));
    state().setWingFlash(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return rightWing() == "activity"; }, 3000));
    state().setWingFlash(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rightWing() == "recording"; }, 3000));
    QTest::qWait(500);
    saveShot(grabScreen(area()), "chrome-wings-recording");
    QQuickItem* dot = shown("recordingControl");
    ASSERT_NE(dot, nullptr);
    xClick(screenCentre(dot));
    EXPECT_TRUE(QTest::qWaitFor([&] { return state().showMeeting(); }, 3000)) << "the dot opens the meeting panel";
    controller->toggleMeeting();

    // An engine flash covers both.
    state().setEngineFlash(QString("codex-cli"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rightWing() == "engine"; }, 3000));
    QTest::qWait(500);
    saveShot(grabScreen(area()), "chrome-wings-engine");
    QQuickItem* badge = shown("engineBadge");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->property("kind").toString(), "codex-cli");
    // The meeting from above has not ended, so the wing falls back to the recording and not to the
    // activity.
    state().setEngineFlash(std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return rightWing() == "recording"; }, 3000));
}

TEST_F(NotchChromeTest, ABusyAgentShowsTheFlickeringFaceInItsColours) {
    injectNotch();
    xMove(QPoint(5, 700));
    start();
    setTop(rosterAgent("a1", "Nova", "running"));
    state().setWingsOut(true);
    ASSERT_TRUE(waitShownWith(QSizeF(84 + kNotchW + 18, kNotchH)));
    QQuickItem* face = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (face = shown("busyNoiseFace")) != nullptr; }, 3000));
    EXPECT_EQ(face->width(), 18);
    const QVariantList palette = face->property("palette").toList();
    // The avatar's table has two entries, a and b; the dots of its rows add none.
    EXPECT_EQ(palette.size(), 2) << "one colour per avatar colour";
    // Compared with a later reading instead of a fixed number, since the count may already have
    // moved on. Three further ticks show a running timer where one could be a single repaint.
    const int ticks = face->property("ticks").toInt();
    ASSERT_TRUE(QTest::qWaitFor([&] { return face->property("ticks").toInt() >= ticks + 3; }, 3000)) << "it flickers";
    EXPECT_EQ(shown("attentionDot"), nullptr);
    QTest::qWait(300);
    saveShot(grabScreen(area()), "chrome-busy-face");

    // Done: the pixel face again, and the busy face with its timer gone.
    setTop(rosterAgent("a1", "Nova", "ready"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown("busyNoiseFace") == nullptr; }, 3000));
}

TEST_F(NotchChromeTest, ASendWithoutANotchLandsTheSentCheckAndWithOneShowsNone) {
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    // The address has to be in the defaults before AppSettings is built anew over them, and both
    // before start(), so that the send reaches the simulator.
    store.defaults.setValue("engineURL", sim.baseURLString());
    store.settings = std::make_unique<AppSettings>(&store.defaults);
    xMove(QPoint(5, 700));
    start();
    setTop(rosterAgent("a1", "Nova"));
    controller->setMode(NotchMode::input);
    // When the check is called off it is still there, fading.
    bool fadingWhenCalledOff = false;
    // The slot runs inside the signal, at the very moment the effect turns to none. Looking for
    // the check there shows whether it outlives the call; polling from outside could come too late
    // to see it.
    QObject::connect(&state(), &NotchState::sendFxChanged, &state(), [&] {
        if (state().sendFx() == SendFx::none && shown("sentCheck")) fadingWhenCalledOff = true;
    });
    controller->sendWithFx("ship it");
    QQuickItem* check = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (check = shown("sentCheck")) != nullptr; }, 4000));
    EXPECT_EQ(state().mode(), NotchMode::collapsed);
    ASSERT_TRUE(waitShownWith(QSizeF(30, 24)));
    EXPECT_TRUE(check->property("landed").toBool());
    // Long enough for the check to be painted, short enough that it is still up: it goes after
    // about a second.
    QTest::qWait(450);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QImage shot = grabScreen(QRect(screen.center().x() - 60, 0, 120, 120));
    saveShot(shot, "sent-check");
    bool green = false;
    // The grab is 120 wide with the screen's centre at column 60, so columns 40 to 79 reach 20 to
    // either side and cover the 30 wide check.
    for (int x = 40; x < 80 && !green; ++x) {
        for (int y = 0; y < 120 && !green; ++y) {
            const QColor c = shot.pixelColor(x, y);
            // Asks for a strong green with the other two channels held down. White fails on red
            // and blue, and a grey cannot pass, because its three channels are equal.
            green = c.green() > 150 && c.red() < 120 && c.blue() < 140;
        }
    }
    EXPECT_TRUE(green) << "a green disc under the top edge";
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown("sentCheck") == nullptr; }, 3000)) << "it goes after a second";
    EXPECT_TRUE(fadingWhenCalledOff);
    EXPECT_EQ(sim.requests("/api/agents/a1/dispatch").size(), 1);
    // A send leaves a reply watch running. It is stopped while the simulator, a local of this
    // test, still exists.
    controller->stopReplyWatch();
}

TEST_F(NotchChromeTest, UnderANotchTheSameSendShowsNoCheck) {
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    store.defaults.setValue("engineURL", sim.baseURLString());
    store.settings = std::make_unique<AppSettings>(&store.defaults);
    injectNotch();
    start();
    setTop(rosterAgent("a1", "Nova"));
    // The effect depends on the notch, so the send waits until the state knows about it; otherwise
    // the test could take the path without a notch.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().hasNotch(); }, 3000));
    controller->setMode(NotchMode::input);
    bool sawCheck = false;
    // Latches the effect whenever it turns up, so even a brief one is caught. The tree check at
    // the end would see only what is left by then.
    QObject::connect(&state(), &NotchState::sendFxChanged, &state(),
                     [&] { sawCheck = sawCheck || state().sendFx() == SendFx::check; });
    controller->sendWithFx("ship it");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requests("/api/agents/a1/dispatch").size() == 1; }, 4000));
    // An absence has to be given time: this is well past the moment the check lands and goes in
    // the test without a notch.
    QTest::qWait(2600);
    EXPECT_FALSE(sawCheck);
    EXPECT_EQ(findInTree(host->root(), "sentCheck"), nullptr);
    controller->stopReplyWatch();
}

TEST_F(NotchChromeTest, PillsOfferTheReplyWhereTheyHaveSomethingToAnswer) {
    xMove(QPoint(5, 700));
    start();
    setTop(rosterAgent("a1", "Nova"));

    controller->present(reply("Short and sweet.", std::nullopt));
    ASSERT_TRUE(waitShownWith(QSizeF(462, 52)));
    EXPECT_EQ(shown("replyButton"), nullptr) << "a reply without a session has no reply button";
    controller->dismissPresence();

    controller->present(reply("Done, the tests pass.", QString("cli_1_u")));
    // The pill before had the same size, 462 by 52, so the size alone could be met by the old one.
    // The text tells that the new reply is the one present.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().presence() && state().presence()->text == "Done, the tests pass."; }, 3000));
    ASSERT_TRUE(waitShownWith(QSizeF(462, 52)));
    QQuickItem* button = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (button = shown("replyButton")) != nullptr; }, 3000));
    QTest::qWait(400);
    saveShot(grabScreen(area()), "pill-reply-button");
    xClick(screenCentre(button));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::input; }, 3000)) << "the reply opens the input";
    ASSERT_TRUE(state().replyTo());
    EXPECT_EQ(state().replyTo()->sessionId, std::optional<QString>("cli_1_u"));
    controller->setMode(NotchMode::collapsed);
    // The click left the pointer where the pill was; it moves away so the next pill does not open
    // under it.
    xMove(QPoint(5, 700));
    controller->dismissPresence();

    // A mention answers with the meeting's context; a health notice has nothing to answer.
    NotchPresenceItem mention = reply("heard: deploy friday", std::nullopt);
    mention.kind = NotchPresenceItem::Kind::mention;
    mention.highlight = QString("deploy");
    controller->present(mention);
    ASSERT_TRUE(waitShownWith(QSizeF(380, 44)));
    QQuickItem* group = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (group = shown("replyGroup")) != nullptr; }, 3000));
    QTest::qWait(400);
    saveShot(grabScreen(area()), "pill-mention-reply");
    controller->dismissPresence();
    controller->handleHealthProblems(1, QString("git is missing"), QString("a1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().presence() && state().presence()->notice; }, 3000));
    // Gives a reply control that came late the time to appear before its absence is checked.
    QTest::qWait(300);
    EXPECT_EQ(shown("replyGroup"), nullptr);
}

TEST_F(NotchChromeTest, AReplysQuestionBlockOpensTheCardAndAfterwardsOnlyTheRestShows) {
    xMove(QPoint(5, 700));
    start();
    setTop(rosterAgent("a1", "Nova"));
    // Prose first, then a fenced block holding the question as JSON. The card is made from the
    // block; the second presentation below shows the prose alone.
    const QString text = "Before I go on:\n```ondrel-ask\n{\"questions\":[{\"question\":\"Which branch?\","
                         "\"options\":[\"main\",\"release\"]}]}\n```";
    controller->present(reply(text, QString("cli_1_u")));
    QQuickItem* card = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (card = shown("questionCard")) != nullptr; }, 3000));
    QQuickItem* question = shown("askQuestion");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->property("text").toString(), "Which branch?");
    EXPECT_EQ(shown("presencePill"), nullptr);
    QTest::qWait(500);
    saveShot(grabScreen(area()), "reply-question-card");
    controller->dismissAsk();

    controller->present(reply(text, QString("cli_1_u")));
    QQuickItem* pillText = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (pillText = shown("presenceText")) != nullptr; }, 3000));
    EXPECT_EQ(pillText->property("text").toString(), "Before I go on:");
    EXPECT_FALSE(state().ask()) << "the same block does not open the card again";
    QTest::qWait(400);
    saveShot(grabScreen(area()), "reply-question-stripped");
}

TEST_F(NotchChromeTest, TheOpenedReplyAnswersInItsSessionFromItsActionRow) {
    xMove(QPoint(5, 700));
    start();
    setTop(rosterAgent("a1", "Nova"));
    const QString text = "I moved the socket tests onto signals and the suite is green on the loaded machine again, "
                         "with the flaky wait gone for good.";
    controller->present(reply(text, QString("cli_4_u")));
    controller->expandPresence();
    // The height is measured after expanding and is 0 until then. It has to be known before the
    // next line builds the expected size from it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().expandedH() > 0; }, 3000));
    ASSERT_TRUE(waitShownWith(QSizeF(470, state().expandedH())));
    EXPECT_NE(shown("replyActionVoice"), nullptr);
    QQuickItem* replyButton = shown("replyActionReply");
    ASSERT_NE(replyButton, nullptr);
    QTest::qWait(400);
    saveShot(grabScreen(area()), "expanded-reply-actions");
    xClick(screenCentre(replyButton));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::input; }, 3000));
    ASSERT_TRUE(state().replyTo());
    // The reply target keeps the whole text, whatever part of it the panel has room for.
    EXPECT_EQ(state().replyTo()->text, text);
    controller->setMode(NotchMode::collapsed);
}

TEST_F(NotchChromeTest, InputModeKeepsTheBandWideAndMarksAReplyAndTheRecordButtonOpensTheCapture) {
    injectNotch();
    xMove(QPoint(5, 700));
    QList<QUrl> opened;
    // Collects the addresses instead of starting a browser; returning true reports each of them as
    // opened.
    controller->setBrowserOpenerForTesting([&opened](const QUrl& url) {
        opened.append(url);
        return true;
    });
    start();
    setTop(rosterAgent("a1", "Nova"));
    state().setWingsOut(true);
    ASSERT_TRUE(waitShownWith(QSizeF(84 + kNotchW + 18, kNotchH)));
    QQuickItem* record = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (record = shown("recordButton")) != nullptr; }, 3000));
    QTest::qWait(300);
    xClick(screenCentre(record));
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }, 3000)) << "the record button opens the capture page";
    EXPECT_EQ(opened[0].path(), "/capture");
    // The record button keeps its tap to itself; had the band taken it too, the mode would be
    // input.
    EXPECT_EQ(state().mode(), NotchMode::collapsed);

    controller->setMode(NotchMode::input);
    state().setEngineFlash(QString("claude-cli"));
    // Input mode has one fixed width. It is checked here with an engine flash set and again below
    // with a reply target, either of which could have widened the band.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->contentSize().width() == 474; }, 3000));
    EXPECT_EQ(shown("chromeReplyMark"), nullptr) << "no reply target, no reply mark";
    state().setReplyTo(reply("earlier answer", QString("cli_3_u")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("chromeReplyMark") != nullptr; }, 3000));
    EXPECT_EQ(controller->contentSize().width(), 474) << "whatever the flash and the reply";
    QTest::qWait(600);
    saveShot(grabScreen(area()), "chrome-input-reply-engine");
    state().setReplyTo(std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown("chromeReplyMark") == nullptr; }, 3000));
    controller->setMode(NotchMode::collapsed);
}

TEST_F(NotchChromeTest, AMessageSentFromTheInputWaitsForItsReplyAndShowsItAsAPill) {
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    store.defaults.setValue("engineURL", sim.baseURLString());
    store.settings = std::make_unique<AppSettings>(&store.defaults);
    // Long enough to show as a pill rather than be paced word by word.
    const QString answer = "Merged and deployed: the release notes are in the changelog, and the staging "
                           "servers picked the build up.";
    // A minute on either side of now leaves room for a slow run: the late event stays after the
    // send and the old one before it, as long as the send happens within that minute.
    const QString later = QDateTime::currentDateTimeUtc().addSecs(60).toString(Qt::ISODateWithMs);
    const QString earlier = QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODateWithMs);
    // The engine lists an older end of turn first: only one after the send counts.
    sim.setState({{"timeline", QJsonObject{{"a1", QJsonObject{{"events", QJsonArray{
        QJsonObject{{"type", "task.completed"}, {"ts", earlier}, {"detail", "an old answer"}},
        QJsonObject{{"type", "task.completed"}, {"ts", later}, {"detail", answer},
                    {"meta", QJsonObject{{"sessionId", "cli_7_u"}}}}}}}}}}});
    controller->setReplyWatchTimings({100, 8, 240000, 3000});
    // The socket is reported as down and this test pushes no event, so the answer can come only
    // from the timeline the simulator serves.
    controller->setSocketConnectedSource([] { return false; });
    xMove(QPoint(5, 700));
    start();
    setTop(rosterAgent("a1", "Nova"));
    controller->setMode(NotchMode::input);
    controller->dispatch("merge it please");
    EXPECT_TRUE(controller->replyWatchActive()) << "the send starts the watch";
    controller->setMode(NotchMode::collapsed);
    QQuickItem* text = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (text = shown("presenceText")) != nullptr; }, 5000));
    EXPECT_EQ(text->property("text").toString(), answer);
    // The watch ends by itself once the answer is found; nothing in this test stops it.
    EXPECT_FALSE(controller->replyWatchActive());
    EXPECT_EQ(sim.requests("/api/agents/a1/dispatch").size(), 1);
    EXPECT_NE(shown("replyButton"), nullptr) << "the reply carries its session";
    QTest::qWait(400);
    saveShot(grabScreen(area()), "reply-after-send");
    // Drawn where the controller placed it, so its controls take clicks.
    QQuickItem* stackItem = shown("presenceStack");
    ASSERT_NE(stackItem, nullptr);
    EXPECT_EQ(stackItem->mapToScene(QPointF(0, 0)).y(), state().topPad());
    xClick(screenCentre(shown("replyButton")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::input; }, 3000));
    controller->setMode(NotchMode::collapsed);
    controller->dismissPresence();
}
