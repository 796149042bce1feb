#include "NotchPanelFixture.h"
#include "app/MainWindowPresence.h"
#include "../platformx11/X11TestSupport.h"
#include "support/RosterAgent.h"

#include <QRasterWindow>
#include <functional>
#include <cstdlib>
#include <xcb/xcb.h>

// Whatever in the notch opens the main window brings the app to the front, also from behind the
// window the user was in, under a real window manager (openbox) on the test's own display.
namespace {

// A plain window of one colour: the app's main window as the notch knows it, or another app's.
class PlainWindow : public QRasterWindow {
public:
    explicit PlainWindow(QColor colour) : colour_(colour) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(0, 0), size()), colour_); }

private:
    QColor colour_;
};

class NotchBringsAppForwardTest : public NotchPanelTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(startWindowManager());
        NotchPanelTest::SetUp();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        main->setGeometry(QRect(100, 150, 1040, 720));
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        MainWindowPresence::shared().setWindow(main.get());
        other.setGeometry(screen.adjusted(0, 60, 0, 0));
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    }
    void TearDown() override {
        NotchPanelTest::TearDown();
        MainWindowPresence::shared().setWindow(nullptr);
        main.reset();
        openbox.terminate();
        openbox.waitForFinished(5000);
    }
    // The root window's list of window ids under `property`.
    QList<xcb_window_t> rootWindows(const char* property) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            x.connection(), xcb_get_property(x.connection(), 0, x.root(), x.atom(property), XCB_ATOM_WINDOW, 0, 1024),
            nullptr);
        QList<xcb_window_t> windows;
        if (reply && reply->format == 32) {
            const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
            for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i) windows.append(ids[i]);
        }
        std::free(reply);
        return windows;
    }
    // The window manager is ready once its event loop answers a request, here for a probe
    // window's frame extents. One sent while it still starts may sit unread in its queue until
    // another event comes, so the request is sent again until the answer is there.
    bool startWindowManager() {
        openbox.start("openbox", {"--sm-disable"});
        if (!openbox.waitForStarted(5000) || !x.isOpen()) return false;
        xcb_connection_t* c = x.connection();
        const xcb_window_t probe = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, x.root(), 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = probe;
        request.type = x.atom("_NET_REQUEST_FRAME_EXTENTS");
        const xcb_atom_t extents = x.atom("_NET_FRAME_EXTENTS");
        const bool answered = QTest::qWaitFor([&] {
            xcb_send_event(c, 0, x.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&request));
            xcb_get_property_reply_t* reply =
                xcb_get_property_reply(c, xcb_get_property(c, 0, probe, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
            const bool set = reply && reply->value_len == 4;
            std::free(reply);
            return set;
        }, 10000);
        x.destroyWindow(probe);
        return answered;
    }
    // The user moves to the other app's window: it is in front and has the keyboard.
    bool userInOtherWindow() {
        xClick(other.geometry().bottomRight() - QPoint(40, 40));
        return QTest::qWaitFor([&] { return other.isActive() && !main->isActive() && mainIsBehind(); }, 5000);
    }
    bool mainIsBehind() {
        const QList<xcb_window_t> stacking = rootWindows("_NET_CLIENT_LIST_STACKING");
        return stacking.indexOf(xcb_window_t(main->winId())) < stacking.indexOf(xcb_window_t(other.winId()));
    }
    bool mainInFront() {
        return QTest::qWaitFor([&] { return main->isActive() && !mainIsBehind(); }, 5000);
    }

    XClient x{qgetenv("DISPLAY")};
    QProcess openbox;
    std::unique_ptr<PlainWindow> main = std::make_unique<PlainWindow>(QColor(40, 160, 80));
    PlainWindow other{QColor(30, 90, 160)};
};

NotchPresenceItem mention(const QString& text) {
    NotchPresenceItem item;
    item.agentId = "a1";
    item.sessionId = QString("web_s1");
    item.text = text;
    item.kind = NotchPresenceItem::Kind::mention;
    return item;
}

} // namespace

TEST_F(NotchBringsAppForwardTest, OpeningAPillTheHotKeyAndTheHealthPillBringTheMainWindowForward) {
    MenuAgentsModel::shared()->setAgents({rosterAgent("a1", "Scout")});
    start();
    controller->setHotkeyEnabled(true);
    struct Row {
        const char* name;
        std::function<void()> trigger;
    };
    const std::vector<Row> rows = {
        {"the open control of an opened pill",
         [&] {
             controller->present(mention("look at this"));
             controller->expandPresence();
             ASSERT_TRUE(clickItem("openButton"));
         }},
        {"the open-session hot key",
         [&] {
             controller->present(mention("and this"));
             QProcess::execute("xdotool", {"key", "ctrl+alt+o"});
         }},
        {"the health pill",
         [&] {
             controller->handleHealthProblems(1, QString("git is missing"), QString("a1"));
             ASSERT_TRUE(clickItem("presencePill"));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(userInOtherWindow());
        row.trigger();
        EXPECT_TRUE(mainInFront()) << "the main window stayed behind";
        EXPECT_TRUE(QTest::qWaitFor([&] { return state().queue().isEmpty(); }, 3000));
        saveShot(grabScreen(QGuiApplication::primaryScreen()->geometry()), "main-window-forward");
        controller->handleHealthProblems(0, std::nullopt, std::nullopt);
    }
}

TEST_F(NotchBringsAppForwardTest, TheHealthTriangleBringsTheMainWindowForward) {
    QScreen* screen = QGuiApplication::primaryScreen();
    NotchController::setNotchInfoSource([screen] { return NotchInfo{screen, true, 200, 32}; });
    MenuAgentsModel::shared()->setAgents({rosterAgent("a1", "Scout")});
    start();
    // The triangle sits in the wings, out once the roster has an agent.
    controller->onAgents(MenuAgentsModel::shared()->agents());
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().wingsOut(); }, 3000));
    controller->handleHealthProblems(2, QString("git is missing"), QString("a1"));
    // Clicked where it rests: the wings and the triangle move in before.
    QQuickItem* wings = findInTree(host->root(), "chromeWings");
    ASSERT_TRUE(waitShownWith(QSizeF(84 + 200 + 18, 32)));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QQuickItem* triangle = item("healthTriangle");
        return wings && wings->opacity() == 1 && triangle && triangle->opacity() == 1 && triangle->scale() == 1;
    }, 5000));
    ASSERT_TRUE(userInOtherWindow());
    ASSERT_TRUE(clickItem("healthTriangle"));
    EXPECT_TRUE(mainInFront()) << "the main window stayed behind";
}
