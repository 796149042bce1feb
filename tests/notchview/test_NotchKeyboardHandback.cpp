#include "NotchPanelFixture.h"
#include "support/EngineSim.h"
#include "support/RosterAgent.h"
#include "../platformx11/X11TestSupport.h"

#include <QJsonArray>
#include <QKeyEvent>

// The keyboard goes back to the window the user was typing in once the overlay no longer reads
// keys, with a real window manager deciding focus, and real typing through the X server.
namespace {

void xKey(const QString& key) { QProcess::execute("xdotool", {"key", "--clearmodifiers", key}); }
void xType(const QString& text) { QProcess::execute("xdotool", {"type", "--delay", "20", text}); }

// The window the user types in: it keeps what reaches it.
class TypingWindow : public QRasterWindow {
public:
    QString typed;
    TypingWindow() {
        setTitle("typing target");
        setGeometry(QRect(200, 500, 500, 300));
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(0, 0), size()), QColor(40, 90, 160)); }
    void keyPressEvent(QKeyEvent* event) override { typed += event->text(); }
};

// openbox on the test's display, from the test's start to its end.
class WindowManager {
public:
    ~WindowManager() {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    bool start() {
        process_.start("openbox", {"--sm-disable"});
        if (!process_.waitForStarted(5000)) return false;
        XClient x(qgetenv("DISPLAY"));
        if (!x.isOpen()) return false;
        const xcb_atom_t check = x.atom("_NET_SUPPORTING_WM_CHECK");
        return QTest::qWaitFor([&] {
            auto* reply = xcb_get_property_reply(x.connection(),
                                                 xcb_get_property(x.connection(), 0, x.root(), check, XCB_ATOM_WINDOW, 0, 1), nullptr);
            const bool running = reply && reply->value_len > 0;
            std::free(reply);
            return running;
        }, 10000);
    }

private:
    QProcess process_;
};

class NotchKeyboardHandbackTest : public NotchPanelTest {
protected:
    void SetUp() override {
        NotchPanelTest::SetUp();
        ASSERT_TRUE(sim.start());
        engine = std::make_unique<TestSettings>(sim.baseURLString());
        MenuAgentsModel::shared()->setAgents({rosterAgent("a1", "Scout")});
        MenuAgentsModel::shared()->setOnTopId("a1");
    }
    void TearDown() override {
        NotchPanelTest::TearDown();
        MenuAgentsModel::shared()->setOnTopId(QString());
    }
    void showTarget() {
        target.show();
        target.requestActivate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return target.isActive(); }, 5000)) << "the user's window has the keyboard";
    }
    // What the user types reaches the window: typed text arrives there and nowhere in the overlay.
    void typingReachesTheTarget(const QString& text) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel()->isActive(); }, 3000)) << "the overlay lets go of the keyboard";
        xType(text);
        EXPECT_TRUE(QTest::qWaitFor([&] { return target.typed.endsWith(text); }, 3000))
            << "typed: " << target.typed.toStdString();
        EXPECT_FALSE(host->root()->property("draft").toString().contains(text));
    }
    void openInput() {
        controller->setMode(NotchMode::input);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            auto* field = host->root()->findChild<QQuickItem*>("messageField");
            return panel()->isActive() && field && field->hasActiveFocus();
        }, 5000)) << "the input takes the keyboard";
    }
    NotchPresenceItem pill(const QString& text) {
        NotchPresenceItem item;
        item.agentId = "a1";
        item.text = text;
        return item;
    }

    EngineSim sim;
    std::unique_ptr<TestSettings> engine;
    TypingWindow target;
};

} // namespace

TEST_F(NotchKeyboardHandbackTest, UnderAWindowManagerTheKeyboardGoesBackWhileAPillStays) {
    WindowManager openbox;
    ASSERT_TRUE(openbox.start());
    controller->start(engine->settings.get());
    ASSERT_NE(host, nullptr);
    showTarget();
    controller->present(pill("an earlier answer"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().presence().has_value() && panel()->isVisible(); }, 3000));

    openInput();
    xKey("Escape");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::collapsed; }, 3000));
    typingReachesTheTarget("abc");
    EXPECT_TRUE(state().presence().has_value()) << "the pill stays on screen meanwhile";

    openInput();
    xType("hello");
    xKey("Return");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requests("/api/agents/a1/dispatch").size() == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::collapsed; }, 3000));
    typingReachesTheTarget("def");
    EXPECT_TRUE(state().presence().has_value());

    // The expanded reply reads keys while it is open, and lets go when it closes.
    controller->expandPresence();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel()->isActive(); }, 5000)) << "the expanded reply takes the keyboard";
    xKey("Escape");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().expanded(); }, 3000));
    typingReachesTheTarget("ghi");
}

// With no window manager and no window noted, the keyboard goes to the window beneath the pointer.
TEST_F(NotchKeyboardHandbackTest, WithoutAWindowManagerTheWindowBeneathThePointerGetsTheKeyboard) {
    controller->start(engine->settings.get());
    ASSERT_NE(host, nullptr);
    target.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return target.isExposed(); }, 5000));
    QProcess::execute("xdotool", {"mousemove", "400", "650"});
    openInput();
    xKey("Escape");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::collapsed; }, 3000));
    typingReachesTheTarget("xyz");
}
