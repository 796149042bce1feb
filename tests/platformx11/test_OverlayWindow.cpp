/*
 * Checks the window manager hints and the input region of overlay windows against the X server
 * itself, not against Qt's view of them. Qt's requests and the test's travel on separate
 * connections, between which the server promises no order, so syncQt() is called between a change
 * made through Qt and its inspection or the next click. Hints are read back as window properties
 * and, once the window is mapped, also as messages sent to the root. Input regions are proved by
 * real clicks on two stacked windows.
 */
#include "ShapeTestWindows.h"
#include "X11TestSupport.h"
#include "platform/OverlayWindow.h"
#include "platform/X11Display.h"

#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace {
// In the bottom-right corner, clear of the windows other test programs on this display show
// (centred main windows, the menu window at the top right, the overlay at the top centre).
const QRect kArea(1500, 740, 400, 300);
// Where the traits tests show theirs: the click test runs beside them and must not be covered.
const QRect kTraitsArea(1700, 500, 200, 150);

// Returns the property's 32-bit values, at most 64 of them. A property that is not set comes back
// with format 0 and so gives an empty list, as does a failed request.
std::vector<xcb_atom_t> atomsOf(XClient& x, xcb_window_t window, const char* property) {
    auto* reply = xcb_get_property_reply(
        x.connection(), xcb_get_property(x.connection(), 0, window, x.atom(property), XCB_ATOM_ANY, 0, 64), nullptr);
    std::vector<xcb_atom_t> values;
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // The length is in bytes, so 16 bytes make four atoms.
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return values;
}

// Asks only that the four states are present; others, such as those Qt adds, do not matter.
bool holdsOverlayStates(XClient& x, xcb_window_t window) {
    const auto states = atomsOf(x, window, "_NET_WM_STATE");
    for (const char* wanted : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                               "_NET_WM_STATE_ABOVE"})
        if (std::find(states.begin(), states.end(), x.atom(wanted)) == states.end()) return false;
    return true;
}

// 0xFFFFFFFF is the value the window manager specification gives to "on all desktops". The
// comparison also demands that it is the only value.
bool onEveryDesktop(XClient& x, xcb_window_t window) {
    return atomsOf(x, window, "_NET_WM_DESKTOP") == std::vector<xcb_atom_t>{0xFFFFFFFF};
}

// Qt's requests reach the server before the test's input does.
void syncQt() {
    // A round trip: the server handles the requests of one connection in order, so once this reply
    // is in, everything Qt sent earlier has been handled. The answer itself is of no interest.
    xcb_connection_t* c = X11Display::qtConnection();
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}
} // namespace

TEST(OverlayWindow, MarksTheWindowStickySkippedAndAboveBeforeAndAfterItIsMapped) {
    ASSERT_TRUE(OverlayWindow::isAvailable());
    XClient x(qgetenv("DISPLAY"));
    SolidWindow window(Qt::darkGreen, kTraitsArea);
    window.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    ASSERT_TRUE(OverlayWindow::applyOverlayTraits(&window));
    syncQt();
    EXPECT_TRUE(holdsOverlayStates(x, window.winId()));
    EXPECT_TRUE(onEveryDesktop(x, window.winId()));

    // Qt writes its own states when it maps the window; ours stay.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    syncQt();
    EXPECT_TRUE(holdsOverlayStates(x, window.winId()));

    // Once mapped, the window manager is asked through the root: listen as one would.
    const uint32_t substructure = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Messages to a window manager are sent to the root for holders of the substructure masks.
    // Many clients may select the notify mask, while the redirect mask belongs to a single one, so
    // this works beside a running window manager.
    xcb_change_window_attributes(x.connection(), x.root(), XCB_CW_EVENT_MASK, &substructure);
    // The selection must be in force before the traits are applied again, or their messages would
    // go by unheard.
    x.sync();
    ASSERT_TRUE(OverlayWindow::applyOverlayTraits(&window));
    std::vector<xcb_atom_t> asked;
    bool askedForAllDesktops = false;
    const bool heard = QTest::qWaitFor(
        [&] {
            while (xcb_generic_event_t* event = xcb_poll_for_event(x.connection())) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                // The top bit marks events made by a client's send request, as these are, and has
                // to be masked off: 0xA1 & 0x7f gives 0x21, the client message type.
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && message->window == window.winId()) {
                    // A first value of 1 means "add". One message names up to two states, in the
                    // second and third values, so the four states take two messages.
                    if (message->type == x.atom("_NET_WM_STATE") && message->data.data32[0] == 1) {
                        asked.push_back(message->data.data32[1]);
                        asked.push_back(message->data.data32[2]);
                    }
                    if (message->type == x.atom("_NET_WM_DESKTOP"))
                        askedForAllDesktops = message->data.data32[0] == 0xFFFFFFFF;
                }
                free(event);
            }
            // Four collected atoms are two state messages; the desktop request comes as a message
            // of its own and may arrive on either side of them.
            return asked.size() == 4 && askedForAllDesktops;
        },
        10000);
    ASSERT_TRUE(heard);
    for (const char* wanted : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                               "_NET_WM_STATE_ABOVE"})
        EXPECT_NE(std::find(asked.begin(), asked.end(), x.atom(wanted)), asked.end()) << wanted;
}

TEST(OverlayWindow, KeepsWorkingWhenQtRecreatesTheWindow) {
    XClient x(qgetenv("DISPLAY"));
    SolidWindow window(Qt::darkGreen, kTraitsArea);
    ASSERT_TRUE(OverlayWindow::applyOverlayTraits(&window));
    const WId first = window.winId();
    window.destroy();
    window.create();
    // The rest of the test means something only if Qt really made a new X window, since properties
    // belong to the old one and vanish with it.
    ASSERT_NE(window.winId(), first);
    syncQt();
    EXPECT_FALSE(holdsOverlayStates(x, window.winId())) << "a new X window starts bare";
    ASSERT_TRUE(OverlayWindow::applyOverlayTraits(&window));
    syncQt();
    EXPECT_TRUE(holdsOverlayStates(x, window.winId()));
    EXPECT_TRUE(onEveryDesktop(x, window.winId()));
}

TEST(OverlayWindow, ClicksOutsideTheInputRegionReachTheWindowBeneath) {
    XClient x(qgetenv("DISPLAY"));
    SolidWindow beneath(Qt::red, kArea);
    SolidWindow overlay(Qt::blue, kArea);
    overlay.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    beneath.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&beneath));
    overlay.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
    beneath.lower();
    overlay.raise();

    const QRect region(100, 80, 200, 120); // in the overlay's own coordinates
    struct Case {
        const char* name;
        std::optional<QRect> region; // nullopt: no region set yet
        QPoint clickInWindow;
        bool expectOverlay;
    };
    // The region covers x 100 to 299 and y 80 to 199, so its bottom-right pixel is (299, 199) and
    // (300, 199) is already outside. All cases share one overlay and each region stays until the
    // next replaces it, so the case without a region has to come first.
    const Case cases[] = {
        {"no region: the whole window", std::nullopt, {20, 20}, true},
        {"inside", region, {150, 130}, true},
        {"top-left pixel", region, region.topLeft(), true},
        {"bottom-right pixel", region, region.bottomRight(), true},
        {"one right of it", region, region.bottomRight() + QPoint(1, 0), false},
        {"one above it", region, region.topLeft() - QPoint(0, 1), false},
        {"far outside", region, {20, 20}, false},
        {"empty region", QRect(), {150, 130}, false},
        {"whole window again", QRect(QPoint(), kArea.size()), {20, 20}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.region) ASSERT_TRUE(OverlayWindow::setInputRegion(&overlay, *c.region));
        // Without this the click, sent on the other connection, could overtake the new region.
        syncQt();
        overlay.presses.clear();
        beneath.presses.clear();
        x.click(kArea.topLeft() + c.clickInWindow);
        // Asks the server which window it picks, apart from whether Qt then delivers the press, so
        // a failure shows which half went wrong.
        EXPECT_EQ(x.windowUnderPointer(), c.expectOverlay ? overlay.winId() : beneath.winId());
        SolidWindow& receiver = c.expectOverlay ? overlay : beneath;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !receiver.presses.isEmpty(); }, 10000));
        EXPECT_EQ(receiver.presses.constFirst(), c.clickInWindow);
        SolidWindow& other = c.expectOverlay ? beneath : overlay;
        EXPECT_TRUE(other.presses.isEmpty());
    }
}
