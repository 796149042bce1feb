#include "NotchCardsFixture.h"

// A click acts on the card that was drawn under the pointer when the button went down: the
// second click of a double click never decides the item that took the first one's place, and a
// press that began on a card the engine then replaced decides nothing.
namespace {

void xDoubleClick(const QPoint& at, int delayMs) {
    QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "--repeat",
                                  "2", "--delay", QString::number(delayMs), "1"});
}
QPoint centreOf(QQuickItem* item) { return item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }

} // namespace

TEST_F(NotchCardsTest, ADoubleClickDecidesOnlyTheHeldMessageItLandedOn) {
    const struct {
        const char* button;
        const char* verb;
        int delayMs;
    } cases[] = {
        {"approvalApprove", "approve", 250},
        {"approvalApprove", "approve", 120},
        {"approvalReject", "reject", 250},
        {"approvalReject", "reject", 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " at " + std::to_string(c.delayMs) + " ms");
        fresh();
        sim.clearRequests();
        controller->handleQuarantine(heldMessage("d1"));
        controller->handleQuarantine(heldMessage("d2"));
        QQuickItem* button = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return reachable(button = item(c.button)); }, 4000));
        xDoubleClick(centreOf(button), c.delayMs);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answers().isEmpty(); }, 4000));
        // The second click, and anything it might still send, has had its time.
        QTest::qWait(c.delayMs + 600);
        EXPECT_EQ(answerPaths(), QStringList{QString("/api/agents/a1/quarantine/d1/") + c.verb});
        ASSERT_TRUE(state().approval());
        EXPECT_EQ(state().approval()->id, "d2") << "the next held message waits, undecided";

        // Once it has been seen for a moment, the next held message takes its click.
        ASSERT_TRUE(clickReachable(c.button));
        EXPECT_TRUE(QTest::qWaitFor([&] { return answers().size() == 2; }, 4000));
        EXPECT_EQ(answerPaths().value(1), QString("/api/agents/a1/quarantine/d2/") + c.verb);
    }
}

// The next question comes up where the first one's options were: a double click on an option of
// a single-choice question answers that question only.
TEST_F(NotchCardsTest, ADoubleClickOnAnOptionAnswersOnlyTheQuestionItLandedOn) {
    for (const int delayMs : {250, 120}) {
        SCOPED_TRACE(delayMs);
        fresh();
        controller->handleCliAsk("a1", "s1", "q1",
                                 {askQuestion("Where?", {"stage", "prod"}), askQuestion("When?", {"now", "later"})});
        QQuickItem* option = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return reachable(option = item("askOption1")); }, 4000));
        xDoubleClick(centreOf(option), delayMs);
        ASSERT_TRUE(QTest::qWaitFor([&] { return state().askStep() == 1; }, 4000));
        QTest::qWait(delayMs + 600);
        ASSERT_TRUE(state().ask());
        EXPECT_EQ(state().askStep(), 1);
        EXPECT_EQ(state().askPicks().value(0), QSet<int>{0});
        EXPECT_TRUE(state().askPicks().value(1).isEmpty()) << "the second question was not answered unseen";
        EXPECT_TRUE(answers().isEmpty());
    }
}

// The button goes down on one card; before it comes up the engine puts another in its place.
TEST_F(NotchCardsTest, APressThatBeganOnACardThatWasThenReplacedDecidesNothing) {
    const struct {
        const char* name;
        std::function<void(NotchController&)> raise;
        const char* button;
        std::function<void(NotchController&)> replace;
        std::function<bool(NotchState&)> replaced;
    } cases[] = {
        {"held message decided elsewhere", [](NotchController& c) {
             c.handleQuarantine(heldMessage("d1"));
             c.handleQuarantine(heldMessage("d2"));
         }, "approvalApprove",
         [](NotchController& c) { c.handleQuarantine(heldMessage("d1", {{"status", "approved"}})); },
         [](NotchState& s) { return s.approval() && s.approval()->id == "d2"; }},
        {"newer environment request", [](NotchController& c) {
             c.handleEnvGrant("e1", "a1", "deploy", {"A"}, std::nullopt, {});
         }, "envGrantAllow",
         [](NotchController& c) { c.handleEnvGrant("e2", "a1", "deploy", {"SECRET"}, std::nullopt, {}); },
         [](NotchState& s) { return s.envGrant() && s.envGrant()->id == "e2"; }},
        {"newer pairing request", [](NotchController& c) { c.handlePairing("p1", "Pixel", "", "12345678"); },
         "pairingAccept", [](NotchController& c) { c.handlePairing("p2", "Intruder", "", "87654321"); },
         [](NotchState& s) { return s.pairing() && s.pairing()->id == "p2"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        sim.clearRequests();
        c.raise(*controller);
        QQuickItem* button = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return reachable(button = item(c.button)); }, 4000));
        const QPoint at = centreOf(button);
        QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "mousedown", "1"});
        QTest::qWait(100); // the press has reached the button
        c.replace(*controller);
        ASSERT_TRUE(c.replaced(state()));
        QTest::qWait(50);
        QProcess::execute("xdotool", {"mouseup", "1"});
        QTest::qWait(500);
        EXPECT_TRUE(answers().isEmpty()) << answerPaths().join(", ").toStdString();
        EXPECT_TRUE(c.replaced(state())) << "the card in its place is still there, undecided";
    }
}

// A card goes out as it was shown: it keeps its record and its height while it slides away, and
// takes no click on its way; the one that comes in slides down from the top edge.
TEST_F(NotchCardsTest, ACardGoesOutAsItWasShownAndTheNextComesIn) {
    fresh();
    controller->handleQuarantine(heldMessage("d1", {{"title", "Quarterly numbers"}}));
    QQuickItem* card = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (card = item("approvalCard")) && layerAtRest(); }, 4000));
    const qreal height = card->height();
    QQuickItem* layer = item("repliesLayer");
    ASSERT_NE(layer, nullptr);
    const auto leaving = [&]() -> QQuickItem* {
        for (QQuickItem* child : layer->childItems())
            if (child->objectName() == "leavingSlot") return child;
        return nullptr;
    };
    controller->decideApproval(false);
    QQuickItem* goingOut = leaving();
    ASSERT_NE(goingOut, nullptr) << "the card slides away rather than vanishing";
    EXPECT_EQ(goingOut->height(), height);
    EXPECT_FALSE(goingOut->isEnabled());
    controller->handlePairing("p1", "Pixel", "", "12345678");
    QQuickItem* next = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (next = item("pairingCard")) != nullptr; }, 4000));
    EXPECT_LT(sceneRect(next).top(), layerTop()) << "it comes in from above";
    EXPECT_TRUE(QTest::qWaitFor([&] { return leaving() == nullptr && layerAtRest(); }, 4000));
    EXPECT_TRUE(within(sceneRect(next), sizedFor(470)));
}
