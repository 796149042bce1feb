/*
 * Puts pending escalations into a simulated server, has the controller poll them into a question
 * card, and answers the card with keys sent by xdotool. Each test goes through setEscalations,
 * pollAsk and waitCardWithKeyboard before its first key, because xdotool types into whichever
 * window has the focus. Results are read from three sides: the controller's state, the properties
 * of the QML items, and the answers the simulator has stored. Keys and replies arrive
 * asynchronously, so the tests poll for an effect before they take the next step.
 */
#include "NotchPanelFixture.h"
#include "support/EngineSim.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QJsonDocument>

// The question card on a real panel, answered by real keys, against the simulator.
namespace {
// Returning means that xdotool has finished, not that the panel has handled the key, so callers
// wait for the key's effect.
void xKey(const char* key) { QProcess::execute("xdotool", {"key", key}); }
void xType(const char* text) { QProcess::execute("xdotool", {"type", "--delay", "30", text}); }

class QuestionCardTest : public NotchPanelTest {
protected:
    void SetUp() override {
        NotchPanelTest::SetUp();
        // The order is fixed: the simulator has to be running before its address goes into the
        // settings, and the settings must exist before the controller starts with them.
        ASSERT_TRUE(sim.start());
        local = std::make_unique<TestSettings>(sim.baseURLString());
        controller->start(local->settings.get());
        ASSERT_NE(host, nullptr);
    }
    void setEscalations(const QString& agentId, const QJsonArray& list) {
        // The outer "escalations" maps agent ids to objects, and each of those holds its own
        // "escalations" list.
        sim.setState({{"escalations", QJsonObject{{agentId, QJsonObject{{"escalations", list}}}}}});
    }
    QQuickItem* card() {
        return host->root() ? host->root()->findChild<QQuickItem*>("questionCard") : nullptr;
    }
    // The card is drawn and the panel has the keyboard.
    bool waitCardWithKeyboard() {
        // A visible card is not enough: the window must also be exposed and hold the focus, or the
        // first key would be lost or land elsewhere.
        const bool ready = QTest::qWaitFor([&] {
            return card() && card()->isVisible() && panel()->isExposed() && QGuiApplication::focusWindow() == panel();
        }, 5000);
        if (!ready) ADD_FAILURE() << "card " << (card() != nullptr) << ", focus on panel "
                                  << (QGuiApplication::focusWindow() == panel());
        return ready;
    }
    QJsonArray answers() { return sim.call("GET", "/__sim/state").toObject().value("answers").toArray(); }
    // Gives an empty string when either the card or the item is missing, so it can be polled while
    // the card is being built.
    QString shownText(const char* name) {
        auto* item = card() ? card()->findChild<QQuickItem*>(name) : nullptr;
        return item ? item->property("text").toString() : QString();
    }
    QQuickItem* cardItem(const QString& name) { return findInTree(card(), name); }
    // The screen once the panel has drawn what its items hold now.
    QImage drawnShot() {
        return screenOnceDrawn(shotArea());
    }
    QRect shotArea() const {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // A strip 560 wide and 260 high at the top centre. On a screen 1280 wide the centre is x =
        // 639, so it covers 359 to 918.
        return QRect(screen.center().x() - 280, 0, 560, 260);
    }

    EngineSim sim;
    std::unique_ptr<TestSettings> local;
};
} // namespace

TEST_F(QuestionCardTest, DigitsAndReturnStepThroughAndSendExactlyTheAnswers) {
    setEscalations("a", {QJsonObject{
        {"id", "q/1#2"}, {"channel", "operator"}, {"status", "pending"}, {"question", "Deploy?"},
        {"asks", QJsonArray{QJsonObject{{"question", "Deploy where? <b>now</b>"}, {"options", QJsonArray{"Stage", "Prod"}}},
                            QJsonObject{{"question", "Regions?"}, {"options", QJsonArray{"eu", "us", "asia"}}, {"multi", true}}}}}});
    controller->pollAsk("a");
    ASSERT_TRUE(waitCardWithKeyboard());
    EXPECT_EQ(shownText("askCounter"), "1/2");
    EXPECT_EQ(shownText("askQuestion"), "Deploy where? <b>now</b>");
    saveShot(drawnShot(), "question-first");

    // The digit is one-based and the step zero-based: "2" picks Prod, the step goes from 0 to 1,
    // and the counter then reads 2/2.
    xKey("2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().askStep() == 1; }, 3000)) << "a single-choice digit advances";
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownText("askCounter") == "2/2"; }, 3000));
    // On a multiple-choice question digits add picks without advancing. "1" and "3" become indexes
    // 0 and 2, stored under step 1.
    xKey("1");
    xKey("3");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().askPicks().value(1) == QSet<int>({0, 2}); }, 3000));
    // The rows show the picks, and the step button is live once something is picked.
    const auto shown = [&](const char* name, const char* property) {
        QQuickItem* item = cardItem(name);
        // A missing item gives an invalid QVariant, which reads as false or 0.0, so the poll goes
        // on instead of crashing.
        return item ? item->property(property) : QVariant();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return shown("askOption1", "picked").toBool() && !shown("askOption2", "picked").toBool() &&
               shown("askOption3", "picked").toBool() && shown("askStepButton", "opacity").toDouble() == 1.0;
    }, 3000)) << "option 1 picked " << shown("askOption1", "picked").toBool() << ", option 3 picked "
              << shown("askOption3", "picked").toBool() << ", step button " << shown("askStepButton", "opacity").toDouble();
    saveShot(drawnShot(), "question-multi");
    xKey("Return");

    ASSERT_TRUE(QTest::qWaitFor([&] { return answers().size() == 1; }, 5000));
    EXPECT_FALSE(state().ask());
    const QJsonObject answer = answers().at(0).toObject();
    EXPECT_EQ(answer.value("escalationId").toString(), "q/1#2");
    // Each question gives one Q and A pair, with a blank line between pairs. Several picks are
    // joined by a comma, and the question's markup is sent as it was written.
    EXPECT_EQ(answer.value("body").toObject().value("answer").toString(),
              "Q: Deploy where? <b>now</b>\nA: Prod\n\nQ: Regions?\nA: eu, asia");
    // The id has to be percent-encoded as one path segment, / as %2F and # as %23. Unencoded, the
    // slash would split the path and the hash would begin a fragment.
    EXPECT_EQ(sim.requests("/api/agents/a/escalations/q%2F1%232/answer").size(), 1);
    EXPECT_EQ(answers().size(), 1);
}

TEST_F(QuestionCardTest, FreeTextIsTypedIntoItsFieldAndSentWithReturn) {
    // Without "asks" the escalation's own question becomes the single step, and having no options
    // it opens the text field by itself.
    setEscalations("a", {QJsonObject{{"id", "free"}, {"channel", "web"}, {"status", "pending"}, {"question", "When?"}}});
    controller->pollAsk("a");
    ASSERT_TRUE(waitCardWithKeyboard());
    EXPECT_TRUE(state().askOtherOpen());
    // With one question there is nothing to count, so the counter may be either empty or hidden.
    // The second half runs only when a text was found, hence the item exists there.
    EXPECT_TRUE(shownText("askCounter").isEmpty() || !card()->findChild<QQuickItem*>("askCounter")->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->root()->property("askOtherFocused").toBool(); }, 3000))
        << "the field takes the keyboard as it comes up";
    xType("next week");
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->root()->property("askOtherDraft").toString() == "next week"; }, 3000));
    saveShot(drawnShot(), "question-free-text");
    xKey("Return");
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers().size() == 1; }, 5000));
    EXPECT_EQ(answers().at(0).toObject().value("body").toObject().value("answer").toString(), "Q: When?\nA: next week");
    EXPECT_EQ(host->root()->property("askOtherDraft").toString(), "");
}

TEST_F(QuestionCardTest, EscapeClosesTheCardAndAPollDoesNotReopenIt) {
    setEscalations("a", {QJsonObject{{"id", "e1"}, {"channel", "operator"}, {"status", "pending"}, {"question", "Q"},
                                     {"asks", QJsonArray{QJsonObject{{"question", "Pick"}, {"options", QJsonArray{"x"}}}}}}});
    controller->pollAsk("a");
    ASSERT_TRUE(waitCardWithKeyboard());
    QQuickItem* catcher = cardItem("keyCatcher");
    ASSERT_NE(catcher, nullptr) << "the card keeps the keyboard in the panel";
    // Escape reaches the card through this item, so it must hold the active focus before the key
    // is sent.
    EXPECT_TRUE(QTest::qWaitFor([&] { return catcher->hasActiveFocus(); }, 3000));
    xKey("Escape");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().ask(); }, 3000));
    controller->pollAsk("a");
    // The simulator still lists e1 as pending, so this poll brings the same question back. Two
    // requests, one per pollAsk, show only that the simulator was asked; the pause below gives the
    // reply time to be handled before the card is checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requests("/api/agents/a/escalations").size() == 2; }, 5000));
    QTest::qWait(400);
    EXPECT_FALSE(state().ask());
    EXPECT_TRUE(answers().isEmpty());
}

TEST_F(QuestionCardTest, EscapeInTheFieldClosesOnlyTheFieldWhenTheQuestionHasOptions) {
    setEscalations("a", {QJsonObject{{"id", "e1"}, {"channel", "operator"}, {"status", "pending"}, {"question", "Q"},
                                     {"asks", QJsonArray{QJsonObject{{"question", "Pick"}, {"options", QJsonArray{"x", "y"}}},
                                                         QJsonObject{{"question", "Why?"}, {"options", QJsonArray{}}}}}}});
    controller->pollAsk("a");
    ASSERT_TRUE(waitCardWithKeyboard());
    // With two options, 3 is the first digit past them and stands for the free-text field.
    xKey("3");
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->root()->property("askOtherFocused").toBool(); }, 3000))
        << "the digit past the options opens the field, which takes the keyboard";
    xType("hm");
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->root()->property("askOtherDraft").toString() == "hm"; }, 3000));
    xKey("Escape");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().askOtherOpen(); }, 3000));
    EXPECT_TRUE(state().ask()) << "only the field closed";
    EXPECT_EQ(host->root()->property("askOtherDraft").toString(), "hm") << "Escape keeps the draft";

    // Onto a question without options: its field opens by itself, and Escape there closes the card.
    xKey("1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().askStep() == 1 && state().askOtherOpen(); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->root()->property("askOtherFocused").toBool(); }, 3000));
    xKey("Escape");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().ask(); }, 3000));
    // Closing the card discards the whole round: neither the pick made on the first question nor
    // the typed draft is sent.
    EXPECT_TRUE(answers().isEmpty());
}
