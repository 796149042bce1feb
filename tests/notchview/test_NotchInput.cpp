/*
 * Sends real X key presses and clicks at the notch overlay and checks who gets them: the app's own
 * window, the open input, a card or a pill. A test starts the overlay, puts the shared state into
 * one situation, sends input, then waits for the state or the window to change. Where nothing may
 * happen there is no change to wait for, so it pauses for a fixed time and then checks. A second X
 * client plays the full screen window.
 */
#include "NotchPanelFixture.h"
#include "../platformx11/X11TestSupport.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <X11/keysym.h>

// Real keys and clicks through the X server of the test's own display.
namespace {

// A window of the app's own with a focused text field, as the main window would have.
class AppWindow {
public:
    explicit AppWindow(QQmlEngine& engine) {
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            Window {
                x: 100; y: 500; width: 300; height: 100; visible: true; flags: Qt.FramelessWindowHint
                property alias text: field.text
                property int escapes: 0
                TextInput { id: field; objectName: "field"; anchors.fill: parent; focus: true }
                Shortcut { sequence: "Escape"; onActivated: escapes++; context: Qt.WindowShortcut }
            })", QUrl());
        // The cast gives null when the QML fails to load or its root is not a window. EXPECT
        // reports it, since gtest's ASSERT macros cannot return from a constructor.
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        EXPECT_TRUE(window) << component.errorString().toStdString();
    }
    QString text() const { return window->property("text").toString(); }
    int escapes() const { return window->property("escapes").toInt(); }
    bool focus() {
        window->requestActivate();
        return QTest::qWaitForWindowActive(window.get());
    }
    std::unique_ptr<QQuickWindow> window;
};

// Blocks until xdotool has exited, so two calls send their keys in order. The app handles a key
// only once its event loop runs again, so callers wait for the effect.
void xKey(const char* key) { QProcess::execute("xdotool", {"key", key}); }

class NotchInputTest : public NotchPanelTest {
protected:
    // Waits a moment for what a key or click might still do.
    static void drain() { QTest::qWait(150); }
};

} // namespace

TEST_F(NotchInputTest, KeysInTheAppsWindowsGoThroughTheKeyRules) {
    start();
    AppWindow app(qml);
    ASSERT_TRUE(app.focus());
    xKey("a");
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.text() == "a"; }, 3000)) << "an ordinary key reaches the field";

    state().setVoice(VoiceState::recording);
    xKey("b");
    drain();
    EXPECT_EQ(app.text(), "a") << "while recording no key reaches any window";
    state().setVoice(VoiceState::idle);

    // A card is the panel's own: Escape typed into another window of the app is that window's.
    state().setPermission(NotchPermission::microphone);
    xKey("Escape");
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.escapes() == 1; }, 3000)) << "the card took the window's Escape";
    EXPECT_TRUE(state().permission());
    state().setPermission(std::nullopt);

    NotchPresenceItem pill;
    pill.agentId = "a1";
    pill.text = "done";
    controller->present(pill);
    xKey("Escape");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().queue().isEmpty(); }, 3000));
    // The empty queue shows that the rule ran, not that the window missed the key. The pause gives
    // a second delivery time to raise the count above the 1 left by the earlier Escape.
    drain();
    EXPECT_EQ(app.escapes(), 1) << "the rule consumed the Escape that dismissed the pill";

    xKey("Escape");
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.escapes() == 2; }, 3000)) << "nothing shown: Escape goes on";
}

TEST_F(NotchInputTest, EscapeInTheOpenInputCollapsesItOnce) {
    start();
    controller->setMode(NotchMode::input);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel()->isActive(); }, 5000)) << "the input takes the keyboard";
    QObject* field = host->root()->findChild<QObject*>("messageField");
    ASSERT_NE(field, nullptr);
    // An active panel is not enough: letters sent before the field itself has the focus would be
    // missing from the draft.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->property("activeFocus").toBool(); }, 3000));
    xKey("h");
    xKey("i");
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->root()->property("draft").toString() == "hi"; }, 3000));
    int escapes = 0;
    AppNotifications::shared().observe(AppNotificationNames::notchEscape, panel(), [&](const QVariantMap&) { ++escapes; });
    xKey("Escape");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::collapsed; }, 3000));
    drain();
    EXPECT_EQ(escapes, 0) << "the key rules took it, the panel's own cancel did not run as well";
    EXPECT_EQ(host->root()->property("draft").toString(), "hi") << "the draft is kept while collapsed";
}

TEST_F(NotchInputTest, AClickElsewhereCollapsesTheInputButOneOnTheAppsWindowDoesNot) {
    start();
    AppWindow app(qml);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.window.get()));
    controller->setMode(NotchMode::input);
    ASSERT_TRUE(waitShownWith(QSizeF(440, 44)));
    // The window covers x 100 to 400 and y 500 to 600, so this point is inside it and (1500, 900)
    // is not.
    xClick(QPoint(150, 550)); // on the app's own window
    drain();
    EXPECT_EQ(state().mode(), NotchMode::input);
    xClick(QPoint(1500, 900)); // on the desktop
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::collapsed; }, 3000));
    EXPECT_FALSE(controller->focusHeld());

    controller->flash("hello there", 30);
    state().setPermission(NotchPermission::screenRecording);
    ASSERT_TRUE(waitShownWith(QSizeF(470, 96)));
    const QRectF content = controller->visibleNotchRect();
    // A click 6 px past the right edge still counts as on the card, and one 30 px past it takes
    // the card down, so the tolerated margin ends somewhere between the two.
    xClick(QPoint(int(content.right()) + 6, int(content.center().y()))); // in the margin
    drain();
    EXPECT_TRUE(state().permission().has_value());
    xClick(QPoint(int(content.right()) + 30, int(content.center().y())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().permission(); }, 3000));
}

TEST_F(NotchInputTest, EscapeInAnotherAppTakesThePermissionCardDown) {
    start();
    state().setPermission(NotchPermission::microphone);
    ASSERT_TRUE(waitShownWith(QSizeF(470, 96)));
    ASSERT_EQ(QGuiApplication::focusWindow(), nullptr) << "the collapsed panel takes no keyboard";
    xKey("Escape");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().permission(); }, 3000));
}

TEST_F(NotchInputTest, AFullScreenWindowHidesTheOverlayUnlessTheInputIsOpen) {
    QStringList lines;
    // Only a lambda without captures converts to the plain function pointer Qt wants, so the
    // handler reaches the local list through this static pointer, which is set before the handler
    // is installed.
    static QStringList* sink = nullptr;
    sink = &lines;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        if (m.startsWith("[ondrel-notch]")) sink->append(m);
    });
    start();
    controller->flash("hi", 60);
    ASSERT_TRUE(waitShownWith(QSizeF(96, 40)));

    XClient other(qgetenv("DISPLAY"));
    ASSERT_TRUE(other.isOpen());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const xcb_window_t player = other.createWindow(screen, true);
    other.setActiveWindow(player);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->fullscreenActive(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel()->isVisible(); }, 3000));
    EXPECT_EQ(lines, QStringList{"[ondrel-notch] fullscreen=YES (sentinel visible=0 occVisible=0)"});

    controller->setMode(NotchMode::input);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel()->isVisible(); }, 3000)) << "the input shows over it";
    controller->setMode(NotchMode::collapsed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel()->isVisible(); }, 3000));

    // The player window still exists at full size. Making a smaller window the active one is what
    // ends the full screen state.
    const xcb_window_t editor = other.createWindow(QRect(0, 0, 800, 600));
    other.setActiveWindow(editor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->fullscreenActive(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel()->isVisible(); }, 3000));
    // Still one line for each change of state: opening and closing the input over the full screen
    // window logged nothing.
    EXPECT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.value(1), "[ondrel-notch] fullscreen=NO (sentinel visible=1 occVisible=1)");

    // With the switch off nothing counts as full screen.
    other.setActiveWindow(player);
    // Changes one field of a copy, so the other preferences keep their values.
    NotchEventPrefs prefs = controller->eventPrefs();
    prefs.hideFullscreen = false;
    controller->setEventPrefs(prefs);
    controller->refreshFullscreen();
    QTest::qWait(300);
    EXPECT_FALSE(controller->fullscreenActive());
    EXPECT_TRUE(panel()->isVisible());
    qInstallMessageHandler(previous);
}

TEST_F(NotchInputTest, ADigitInAnotherWindowOfTheAppIsNotAPick) {
    start();
    AppWindow app(qml);
    // One question with two options, so a 2 could name one of them. The picks and custom texts set
    // next hold one entry for that one question.
    state().setAsk(NotchAsk{"e", "a", {NotchAsk::Q{"Which?", {"x", "y"}, true}}, {}});
    state().setAskPicks({{}});
    state().setAskCustom({""});
    ASSERT_TRUE(app.focus());
    xKey("2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.text() == "2"; }, 3000)) << "the digit reaches the window it was typed in";
    EXPECT_EQ(state().askPicks().value(0), QSet<int>()) << "and picks nothing on the card";
}
