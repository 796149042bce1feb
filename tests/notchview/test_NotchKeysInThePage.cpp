#include "../window/WindowTestSupport.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"

#include <gtest/gtest.h>

namespace {
// The main window active and a click in its page, which gives the page's view the keyboard.
bool pageHasTheKeyboard(WindowHarness& h) {
    QQuickWindow* window = h.window->window();
    window->requestActivate();
    QQuickItem* view = h.item("webEngineView");
    if (!QTest::qWaitForWindowActive(window) || !view) return false;
    clickCentre(view);
    return QTest::qWaitFor([&] { return view->hasActiveFocus(); }, 5000);
}
} // namespace

// On a display of its own: no other test's window can take the keyboard between two keys.
// The notch's key rules see every key of the app's windows first; the page still gets its typing.
TEST(NotchKeysInThePage, KeysTypedIntoThePageReachItPastTheNotchKeyRules) {
    NotchController notch;
    notch.start(nullptr);
    WindowHarness h;
    ASSERT_TRUE(h.start(simPath({QJsonObject{{"typing", true}}})));
    ASSERT_FALSE(h.waitForRecords("typing", 1).isEmpty());
    QQuickWindow* window = h.window->window();
    ASSERT_TRUE(pageHasTheKeyboard(h));
    // Each key the page gets is recorded by a request of its own, so the records may come in any order.
    const auto typedValues = [&] {
        QStringList values;
        for (const QJsonValue& r : h.records("typed")) values << r.toObject().value("value").toString();
        return values;
    };
    // Each key is clicked again until the page has it: the view may still be taking the focus.
    for (const auto& [key, count] : {std::pair{Qt::Key_O, 1}, std::pair{Qt::Key_K, 2}}) {
        for (int attempt = 0; attempt < 5 && typedValues().size() < count; ++attempt) {
            QTest::keyClick(window, key);
            (void)QTest::qWaitFor([&] { return typedValues().size() >= count; }, 2000);
        }
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return typedValues().size() == 2; }, 15000)) << typedValues().join(",").toStdString();
    EXPECT_TRUE(typedValues().last().endsWith("k") || typedValues().first().endsWith("k"));
    // A key the rules consume does not reach the page.
    notch.state()->setVoice(VoiceState::recording);
    QTest::keyClick(window, Qt::Key_X);
    QTest::qWait(500);
    EXPECT_EQ(typedValues().size(), 2);
}

// Digits, Return and Escape alike: typed into the page, they are the page's and leave the card be.
TEST(NotchKeysInThePage, KeysTypedIntoThePageNeverActOnAQuestionCard) {
    WindowHarness h;
    ASSERT_TRUE(h.start(simPath({QJsonObject{{"typing", true}}})));
    ASSERT_FALSE(h.waitForRecords("typing", 1).isEmpty());
    NotchController notch;
    notch.start(h.app->settings());
    QQuickWindow* window = h.window->window();
    ASSERT_TRUE(pageHasTheKeyboard(h));
    const auto typed = [&] {
        QString last;
        for (const QJsonValue& r : h.records("typed")) {
            const QString value = r.toObject().value("value").toString();
            if (value.size() > last.size()) last = value;
        }
        return last;
    };
    // The page takes keys once its view has the focus through; a first key waits for that.
    for (int attempt = 0; attempt < 5 && typed().isEmpty(); ++attempt) {
        QTest::keyClick(window, Qt::Key_O);
        (void)QTest::qWaitFor([&] { return !typed().isEmpty(); }, 2000);
    }
    ASSERT_EQ(typed(), "o");

    using Q = NotchAsk::Q;
    const NotchAsk card{"cli-k1", "a", {Q{"Ship?", {"yes", "no"}, false}, Q{"When?", {"now", "later"}, false}}, QString("s1")};
    NotchState& s = *notch.state();
    s.setAskPicks({{}, {}});
    s.setAskCustom({QString(), QString()});
    s.setAsk(card);
    QProcess::execute("xdotool", {"key", "1", "Return", "Escape"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return typed() == "o1EnterEscape"; }, 10000)) << typed().toStdString();
    QTest::qWait(300); // a pick's advance would have come by now
    EXPECT_EQ(s.ask(), std::optional<NotchAsk>(card)) << "a key in the page closed or answered the card";
    EXPECT_EQ(s.askStep(), 0);
    EXPECT_EQ(s.askPicks(), (QList<QSet<int>>{{}, {}}));
    EXPECT_TRUE(h.sim.requests("/api/agents/a/dispatch").isEmpty());
}
