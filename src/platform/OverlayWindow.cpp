/*
 * Gives an overlay its window manager states and its shapes through the X connection that
 * X11Display hands out. The states take one of two paths, depending on whether Qt counts the
 * window as visible: properties written straight onto it, or messages to the root window. Both
 * region calls end in setShape and differ only in the kind of shape. A true result means the
 * requests were sent, not that the server or the window manager has granted them.
 */
#include "platform/OverlayWindow.h"

#include "platform/X11Display.h"

#include <QWindow>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace OverlayWindow {

namespace {
constexpr uint32_t kAllDesktops = 0xFFFFFFFF;
// Adding, unlike toggling, leaves a state that is already set as it is, so the traits can be
// applied repeatedly.
constexpr uint32_t kStateAdd = 1;
constexpr uint32_t kSourceApplication = 1;

xcb_window_t rootOf(xcb_connection_t* c, xcb_window_t window) {
    xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    const xcb_window_t root = reply ? reply->root : XCB_WINDOW_NONE;
    std::free(reply);
    return root;
}

bool hasShape(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    return shape && shape->present;
}

// The window's X id, creating the platform window when there is none.
xcb_window_t nativeWindow(QWindow* window) { return window ? xcb_window_t(window->winId()) : XCB_WINDOW_NONE; }

// A missing property, or one of another type or format, gives an empty list.
std::vector<xcb_atom_t> currentStates(xcb_connection_t* c, xcb_window_t window, xcb_atom_t stateAtom) {
    std::vector<xcb_atom_t> states;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, stateAtom, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // The length is in bytes and an atom takes four: 12 bytes are three states.
        states.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return states;
}

// The five words fill the event's data exactly. The event mask on the root is what makes the
// message reach the window manager, which listens there for redirected requests.
void sendToWindowManager(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                         const std::array<uint32_t, 5>& data) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::memcpy(message.data.data32, data.data(), sizeof(message.data.data32));
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

bool setShape(QWindow* window, xcb_shape_kind_t kind, std::optional<QRect> inWindow) {
    xcb_connection_t* c = X11Display::qtConnection();
    if (!c || !window || !hasShape(c)) return false;
    const xcb_window_t id = nativeWindow(window);
    if (!inWindow) {
        // No mask takes the shape off, so the window gets its default region back. That is the
        // opposite of an empty rectangle, which leaves no region at all.
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, kind, id, 0, 0, XCB_PIXMAP_NONE);
    } else {
        // X rectangles are 16-bit; nothing larger than a window is asked for.
        const QRect native = X11Display::toNative(*inWindow, window->devicePixelRatio())
                                 .intersected(QRect(INT16_MIN, INT16_MIN, UINT16_MAX, UINT16_MAX));
        // After the intersection the edges lie between -32768 and 32766, so these casts lose
        // nothing.
        const xcb_rectangle_t rect{int16_t(native.x()), int16_t(native.y()), uint16_t(native.width()),
                                   uint16_t(native.height())};
        // No rectangle at all is the empty region.
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                             native.isEmpty() ? 0 : 1, &rect);
    }
    xcb_flush(c);
    return true;
}
} // namespace

bool isAvailable() { return X11Display::qtConnection() != nullptr; }

bool applyOverlayTraits(QWindow* window) {
    xcb_connection_t* c = X11Display::qtConnection();
    if (!c || !window) return false;
    const xcb_window_t id = nativeWindow(window);
    const xcb_atom_t stateAtom = X11Display::internAtom(c, "_NET_WM_STATE");
    const xcb_atom_t desktopAtom = X11Display::internAtom(c, "_NET_WM_DESKTOP");
    const std::array<xcb_atom_t, 4> wanted{X11Display::internAtom(c, "_NET_WM_STATE_STICKY"),
                                           X11Display::internAtom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                                           X11Display::internAtom(c, "_NET_WM_STATE_SKIP_PAGER"),
                                           X11Display::internAtom(c, "_NET_WM_STATE_ABOVE")};

    if (!window->isVisible()) {
        // Qt merges its own states into what it finds here when it maps the window.
        std::vector<xcb_atom_t> states = currentStates(c, id, stateAtom);
        // The property is replaced as a whole, so states already there are kept in the list, and
        // only missing ones are added; a second call creates no duplicates.
        for (xcb_atom_t state : wanted)
            if (std::find(states.begin(), states.end(), state) == states.end()) states.push_back(state);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, stateAtom, XCB_ATOM_ATOM, 32, uint32_t(states.size()),
                            states.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktopAtom, XCB_ATOM_CARDINAL, 32, 1, &kAllDesktops);
    } else {
        // A mapped window's states belong to the window manager: ask it, two states a message.
        const xcb_window_t root = rootOf(c, id);
        // The word order is fixed by the protocol: action, first state, second state, source, and
        // an unused zero.
        sendToWindowManager(c, root, id, stateAtom, {kStateAdd, wanted[0], wanted[1], kSourceApplication, 0});
        sendToWindowManager(c, root, id, stateAtom, {kStateAdd, wanted[2], wanted[3], kSourceApplication, 0});
        // The desktop message has no action word; the desktop comes first and the source second.
        sendToWindowManager(c, root, id, desktopAtom, {kAllDesktops, kSourceApplication, 0, 0, 0});
    }
    xcb_flush(c);
    return true;
}

// A rectangle is passed in every case, so this can move, grow or empty the input region but not
// remove the shape.
bool setInputRegion(QWindow* window, const QRect& inWindow) {
    return setShape(window, XCB_SHAPE_SK_INPUT, inWindow);
}

// With nullopt an earlier clip is undone.
bool setBoundingRegion(QWindow* window, std::optional<QRect> inWindow) {
    return setShape(window, XCB_SHAPE_SK_BOUNDING, inWindow);
}

} // namespace OverlayWindow
