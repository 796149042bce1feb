#include "../window/WindowTestSupport.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"

#include <gtest/gtest.h>

// On a display of its own: no other test's window can take the keyboard between two keys.
// The notch's key rules see every key of the app's windows first; the page still gets its typing.
TEST(NotchKeysInThePage, KeysTypedIntoThePageReachItPastTheNotchKeyRules) {
    NotchController notch;
    notch.start(nullptr);
    WindowHarness h;
    ASSERT_TRUE(h.start(simPath({QJsonObject{{"typing", true}}})));
    ASSERT_FALSE(h.waitForRecords("typing", 1).isEmpty());
    QQuickWindow* window = h.window->window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // A click in the page gives the view the keyboard.
    QQuickItem* view = h.item("webEngineView");
    ASSERT_NE(view, nullptr);
    clickCentre(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasActiveFocus(); }, 5000));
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
