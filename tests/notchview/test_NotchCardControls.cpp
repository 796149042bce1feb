/*
 * Raises notch cards through the controller or the state, clicks a named QML item and checks the
 * resulting state together with the posts the simulated engine recorded. The table test takes its
 * rows from controlCases and runs each one in the same order: fresh start, cleared requests,
 * raise, click, wait for the state, exact comparison of the post paths. The hand-over test catches
 * what leaves the notch with a signal spy, an opener callback and a reveal hook. The last test
 * scrolls to items that start out of view and then clicks the files pill's cross.
 */
#include "NotchCardsFixture.h"
#include "platform/FileReveal.h"
#include "support/TestFiles.h"

#include <QSignalSpy>

// Every control of every card, clicked through the X server as a user clicks it: the request the
// engine receives, or the state that follows. A control whose call QML cannot make fails here
// twice: nothing happens, and the QML error fails the test.
namespace {

using T = NotchCardsTest;
using C = NotchController;
using S = NotchState;

// One row of the table. An empty list of posts is a claim too: the click must send nothing to the
// engine.
struct ControlCase {
    const char* name;
    std::function<void(T&, C&, S&)> raise;
    QString control;
    QStringList sent;                            // the posts the engine must receive, in order
    std::function<bool(T&, S&)> follows;         // the state after the click
};

// True when none of these cards is up; parked sticky rows, the mode and voice are not looked at.
// It also holds before a card is raised, so it proves a dismissal only after the card's control
// has been clicked.
bool noCards(S& s) {
    return !s.approval() && !s.pairing() && !s.envGrant() && !s.pathGrant() && !s.capabilityRequest() &&
           !s.creditsDepleted() && !s.permission() && !s.ask() && !s.filesBox();
}

// Two messages are held so that settling m1 must bring up m2. With one alone, moving on to the
// next could not be told from closing the card.
void twoHeld(T&, C& c, S&) {
    c.handleQuarantine(heldMessage("m1"));
    c.handleQuarantine(heldMessage("m2"));
}
void pairing(T&, C& c, S&) { c.handlePairing("p1", "Pixel", "10.0.0.2", "12345678"); }
void env(T&, C& c, S&) { c.handleEnvGrant("e1", "a1", "deploy", {"REGION", "DB_URL"}, QString("to deploy"), {"DB_URL"}); }
void folder(T&, C& c, S&) { c.handlePathGrant("f1", "a1", "/srv/site", "read", QString("to build"), QString("s1")); }
// The keys run from key_0 to key_39. Such a long list could push the buttons out of reach, and the
// capability rows check that they can still be clicked.
void capability40(T&, C& c, S&) {
    QStringList keys;
    for (int i = 0; i < 40; ++i) keys << QString("key_%1").arg(i);
    c.handleCapabilityRequest("c1", "a1", keys, QString("to do it all"));
}
void credits(T&, C& c, S&) { c.handleCreditsDepleted("a1", "Ada", std::nullopt, std::nullopt, std::nullopt, "No credits.", QString("t1")); }
void microphone(T&, C& c, S&) { c.showPermission(NotchPermission::microphone); }
void oneQuestion(T&, C& c, S&) { c.handleCliAsk("a1", "s1", "q1", {askQuestion("Deploy?", {"stage", "prod"})}); }
// The files are really written into the engine's directory, and each call gives the items new ids,
// so a test has to compare with the ids held in the state rather than with an earlier list.
QList<NotchFileItem> twoFiles(T& t) {
    QList<NotchFileItem> items;
    for (const char* name : {"a.txt", "b.txt"}) {
        const QString path = t.engine->dir.filePath(name);
        EXPECT_TRUE(testfiles::writeFile(path, "x"));
        items.append(NotchFileItem{QUuid::createUuid(), path, name, false, false});
    }
    return items;
}
void files(T& t, C& c, S&) { c.presentFilesBox("a1", std::nullopt, twoFiles(t)); }
// The card as it is once opened, without the pill before it: a card that replaced the pill a
// moment ago would rightly take no click yet.
void filesCard(T& t, C& c, S& s) {
    NotchFilesBox box;
    box.agentId = "a1";
    box.items = twoFiles(t);
    box.expanded = true;
    s.setFilesBox(box);
    // The box was put into the state directly, not presented by the controller, so the controller
    // is told separately to reposition.
    c.reposition();
}
// Leaves one minimized approval as row 0 of the sticky list and no approval card up. Closing the
// row keeps input mode; opening it brings the approval back and collapses the notch.
void parked(T&, C& c, S&) {
    c.handleQuarantine(heldMessage("m1"));
    c.minimizeApproval();
    c.setMode(NotchMode::input);
}

QList<ControlCase> controlCases() {
    // These prefixes repeat the agent and request ids used by the raising functions, so the two
    // have to change together. For example, q followed by "m1/reject" is the path expected for the
    // first held message.
    const QString q = "/api/agents/a1/quarantine/";
    const QString e = "/api/agents/a1/env-grants/requests/e1/";
    const QString f = "/api/agents/a1/path-grants/requests/f1/";
    const QString k = "/api/agents/a1/capability-requests/c1/";
    // Item names do not all count alike: askOption2 is the second option, while fileTile1 is the
    // second file, items[1], and stickyRow0 is the first parked row.
    QList<ControlCase> cases{
        {"approval ✕ shows the next held message", twoHeld, "approvalCloseButton", {},
         [](T&, S& s) { return s.approval() && s.approval()->id == "m2"; }},
        {"approval reject", twoHeld, "approvalReject", {q + "m1/reject"},
         [](T&, S& s) { return s.approval() && s.approval()->id == "m2"; }},
        {"approval approve & send", twoHeld, "approvalApprove", {q + "m1/approve"},
         [](T&, S& s) { return s.approval() && s.approval()->id == "m2"; }},
        {"pairing ✕", pairing, "pairingCloseButton", {}, [](T&, S& s) { return noCards(s); }},
        {"pairing reject", pairing, "pairingReject", {"/api/pair/p1/reject"}, [](T&, S& s) { return noCards(s); }},
        {"pairing accept", pairing, "pairingAccept", {"/api/pair/p1/approve"}, [](T&, S& s) { return noCards(s); }},
        {"environment ✕", env, "envGrantCloseButton", {}, [](T&, S& s) { return noCards(s); }},
        {"environment reject", env, "envGrantReject", {e + "reject"}, [](T&, S& s) { return noCards(s); }},
        {"environment allow", env, "envGrantAllow", {e + "approve"}, [](T&, S& s) { return noCards(s); }},
        {"folder ✕", folder, "pathGrantCloseButton", {}, [](T&, S& s) { return noCards(s); }},
        {"folder deny", folder, "pathGrantDeny", {f + "reject"}, [](T&, S& s) { return noCards(s); }},
        {"folder approve", folder, "pathGrantApprove", {f + "approve"}, [](T&, S& s) { return noCards(s); }},
        {"capability ✕, 40 keys", capability40, "capabilityCloseButton", {}, [](T&, S& s) { return noCards(s); }},
        {"capability refuse, 40 keys", capability40, "capabilityRefuse", {k + "reject"}, [](T&, S& s) { return noCards(s); }},
        {"capability allow, 40 keys", capability40, "capabilityAllow", {k + "approve"}, [](T&, S& s) { return noCards(s); }},
        {"credits ✕", credits, "creditsCloseButton", {}, [](T&, S& s) { return noCards(s); }},
        {"credits later", credits, "creditsLater", {}, [](T&, S& s) { return noCards(s); }},
        {"permission not now", microphone, "permissionNotNow", {}, [](T&, S& s) { return noCards(s); }},
        {"permission ✕", microphone, "permissionCloseButton", {}, [](T&, S& s) { return noCards(s); }},
        {"question ✕", oneQuestion, "askCloseButton", {}, [](T&, S& s) { return noCards(s); }},
        {"question option", oneQuestion, "askOption2", {"/api/agents/a1/dispatch"}, [](T&, S& s) { return noCards(s); }},
        {"question other…", oneQuestion, "askOtherRow", {}, [](T&, S& s) { return s.ask() && s.askOtherOpen(); }},
        {"question step button", [](T&, C& c, S&) {
             c.handleCliAsk("a1", "s1", "q1", {askQuestion("Regions?", {"eu", "us"}, true)});
             // The pick is made through the controller so that the click tests the step button
             // alone; the one expected dispatch has to come from that click.
             c.askPick(2);
         }, "askStepButton", {"/api/agents/a1/dispatch"}, [](T&, S& s) { return noCards(s); }},
        {"question send", [](T& t, C& c, S& s) {
             // A question without options leaves only the free answer. Its field is opened through
             // the state and its draft set on the root item, in place of typing, before the send
             // button is clicked.
             c.handleCliAsk("a1", "s1", "q1", {askQuestion("When?", {})});
             s.setAskOtherOpen(true);
             t.root()->setProperty("askOtherDraft", "tomorrow");
         }, "askSend", {"/api/agents/a1/dispatch"}, [](T&, S& s) { return noCards(s); }},
        {"files pill", files, "filesBoxPill", {}, [](T&, S& s) { return s.filesBox() && s.filesBox()->expanded; }},
        {"files card ✕", filesCard, "filesBoxCloseButton", {}, [](T&, S& s) { return noCards(s); }},
        {"files tile", filesCard, "fileTile1", {},
         [](T&, S& s) { return s.filesBox() && s.filesBox()->selected.contains(s.filesBox()->items[1].id); }},
        {"files send", filesCard, "filesBoxSend", {"/api/agents/a1/dispatch"}, [](T&, S& s) { return noCards(s); }},
        {"sticky ✕", parked, "stickyClose0", {},
         [](T&, S& s) { return s.sticky().isEmpty() && s.mode() == NotchMode::input && !s.approval(); }},
        {"sticky row", parked, "stickyRow0", {},
         [](T&, S& s) { return s.sticky().isEmpty() && s.mode() == NotchMode::collapsed && s.approval(); }},
    };
    // Each chip is named after its key: envTtl-24h must set the duration to 24h and post nothing.
    // The check copies the key, since it runs long after this loop's variable is gone.
    for (const QString key : {"1h", "24h", "1w", "1mo", "forever"})
        cases.append({"environment duration chip", env, "envTtl-" + key, {}, [key](T&, S& s) { return s.envGrantTtl() == key; }});
    return cases;
}

} // namespace

TEST_F(NotchCardsTest, EveryControlOfEveryCardDoesWhatItShows) {
    for (const ControlCase& c : controlCases()) {
        SCOPED_TRACE(std::string(c.name) + " (" + c.control.toStdString() + ")");
        fresh();
        // Posts from the previous row would otherwise count towards this row's exact list.
        sim.clearRequests();
        c.raise(*this, *controller, state());
        // A control that could not be clicked ends only its own row, and the rest of the table
        // still runs.
        if (!clickReachable(c.control)) continue;
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.follows(*this, state()); }, 4000));
        // This wait ends as soon as enough posts are in. The pause after it gives a surplus one
        // time to arrive, so that a doubled approve fails the comparison below instead of slipping
        // past.
        if (!c.sent.isEmpty()) EXPECT_TRUE(QTest::qWaitFor([&] { return answers().size() >= c.sent.size(); }, 4000));
        QTest::qWait(c.sent.isEmpty() ? 200 : 50); // what a dismissal must not send would have arrived
        EXPECT_EQ(answerPaths(), c.sent);
    }
}

// The controls that hand over to the app or the desktop: the folder card's open-in-app, the credits
// card's top-up without a workspace to pay for, the permission card's settings, the files card's
// reveal and voice reply.
TEST_F(NotchCardsTest, TheControlsThatHandOverDoSoAndTakeTheCardDown) {
    QSignalSpy posts(&AppNotifications::shared(), &AppNotifications::posted);
    // Opening a session may show up in two ways: a post that names the agent, or a request to
    // reopen the main window with the agent in the settings' deep link path. Either one counts.
    const auto opened = [&](const QString& agentId) {
        for (const auto& post : posts) {
            const QString name = post.at(0).toString();
            if (name == AppNotificationNames::openAgentSession && post.at(1).toMap().value("agentId") == agentId) return true;
            if (name == AppNotificationNames::reopenMainWindow && engine->settings->deepLinkPath().contains(agentId)) return true;
        }
        return false;
    };

    fresh();
    controller->handlePathGrant("f1", "a1", "/srv/site", "read", std::nullopt, QString("s1"));
    ASSERT_TRUE(clickReachable("pathGrantOpenInApp"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened("a1") && !state().pathGrant(); }, 4000));

    // The spy keeps everything posted so far, so the folder card's posts are dropped before the
    // next hand-over is judged.
    posts.clear();
    fresh();
    controller->handleCreditsDepleted("a2", "Bo", std::nullopt, std::nullopt, std::nullopt, "none", QString("t"));
    ASSERT_TRUE(clickReachable("creditsTopUp"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened("a2") && !state().creditsDepleted(); }, 4000));

    fresh();
    QList<NotchPermission> asked;
    // The comma expression notes the permission asked for and then returns true to the controller,
    // and no real settings window is needed.
    controller->setPermissionSettingsOpener([&](NotchPermission p) { return asked.append(p), true; });
    controller->showPermission(NotchPermission::microphone);
    ASSERT_TRUE(clickReachable("permissionOpen"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state().permission(); }, 4000));
    EXPECT_EQ(asked, QList<NotchPermission>{NotchPermission::microphone});

    fresh();
    QStringList revealed;
    FileReveal::setHookForTesting([&](const QString& path) { revealed.append(path); });
    filesCard(*this, *controller, state());
    ASSERT_TRUE(clickReachable("filesBoxReveal"));
    // One click on reveal must cover both files in the box.
    EXPECT_TRUE(QTest::qWaitFor([&] { return revealed.size() == 2; }, 4000)) << revealed.join(", ").toStdString();
    // The hook is static and refers to a local list, so it is removed before that list goes out of
    // scope. The files card is still up, and the voice click below uses it without a fresh start.
    FileReveal::setHookForTesting({});

    // The voice reply records, the files staged for the message it sends.
    ASSERT_TRUE(clickReachable("filesBoxVoice"));
    // Either a voice state other than idle or a permission card counts as the reply having
    // started.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state().voice() != VoiceState::idle || state().permission(); }, 4000));
    // Voice is cancelled so that a recording does not run on into the next test.
    controller->cancelVoice(true);
}

// The files pill's own cross, and a parked row past what the sticky list shows.
TEST_F(NotchCardsTest, ControlsPastTheFirstScreenfulAreReachedByScrolling) {
    fresh();
    controller->handleCliAsk("a1", "s1", "q1", {askQuestion("Which one?", numbered("option ", 12))});
    // Assigned inside the wait, because the item may not exist until the card has been built. The
    // assertion guarantees that it is set before scrolling.
    QQuickItem* scroller = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (scroller = item("questionCardScroll")) && reachable(item("askOption1")); }, 4000));
    EXPECT_FALSE(reachable(item("askOption12"))) << "the twelfth option lies below the card's height";
    ASSERT_TRUE(scrollUntil(scroller, [&] { return reachable(item("askOption12")); }));
    ASSERT_TRUE(clickReachable("askOption12"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers().size() == 1; }, 4000));
    // The text is checked as well as the number of posts: after scrolling, a click that landed on
    // a neighbouring option would also send one answer.
    EXPECT_TRUE(bodyOf(answers().first()).value("text").toString().contains("option 12"))
        << QJsonDocument(answers().first().toObject()).toJson().toStdString();

    fresh();
    // Each message is minimized before the next one arrives, so that all are parked in order: m1
    // becomes row 0 and m13 row 12.
    for (int i = 1; i <= 13; ++i) {
        controller->handleQuarantine(heldMessage(QString("m%1").arg(i)));
        controller->minimizeApproval();
    }
    controller->setMode(NotchMode::input);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (scroller = item("stickyList")) && reachable(item("stickyRow0")); }, 4000));
    QQuickItem* bar = item("stickyScrollBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible() && bar->width() > 0) << "the list says there is more";
    // Row 12 is the thirteenth and last. Once it is closed, 12 rows remain and the last id is
    // a-m12, which shows that m13 went and not one of its neighbours.
    ASSERT_TRUE(scrollUntil(scroller, [&] { return reachable(item("stickyClose12")); }));
    ASSERT_TRUE(clickReachable("stickyClose12"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().sticky().size() == 12; }, 4000));
    EXPECT_EQ(state().sticky().last().id, "a-m12") << "the last row let go";

    fresh();
    files(*this, *controller, state());
    ASSERT_TRUE(QTest::qWaitFor([&] { return reachable(item("filesBoxPillClose")); }, 4000));
    // The pointer reaching the cross opens the card first (the pill expands on hover), as a user's would.
    const QPoint cross = item("filesBoxPillClose")->mapToGlobal(QPointF(9, 9)).toPoint();
    // The point was computed while the pill was still up, so the click goes to that spot on the
    // screen even if hovering has meanwhile turned the pill into the card.
    xClick(cross);
    // Which comes first, the hover or the press, is left open: the box may be gone or may have
    // opened as the card.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state().filesBox() || state().filesBox()->expanded; }, 4000));
}
