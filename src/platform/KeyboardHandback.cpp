#include "platform/KeyboardHandback.h"

#include "platform/X11Display.h"

#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {
// A pager's request: the window manager honours it as the user's own choice.
constexpr uint32_t kSourceUserAction = 2;

xcb_window_t windowProperty(xcb_connection_t* c, xcb_window_t window, const char* name) {
    const xcb_atom_t atom = X11Display::internAtom(c, name);
    if (atom == XCB_ATOM_NONE) return XCB_WINDOW_NONE;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t value = XCB_WINDOW_NONE;
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

xcb_window_t rootOf(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

// A window manager that follows the EWMH names its check window on the root, and the window
// names itself back.
bool windowManagerRuns(xcb_connection_t* c, xcb_window_t root) {
    const xcb_window_t check = windowProperty(c, root, "_NET_SUPPORTING_WM_CHECK");
    return check != XCB_WINDOW_NONE && windowProperty(c, check, "_NET_SUPPORTING_WM_CHECK") == check;
}

xcb_window_t inputFocus(xcb_connection_t* c) {
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t focus = reply ? reply->focus : XCB_WINDOW_NONE;
    std::free(reply);
    // None and PointerRoot name no window.
    return focus > XCB_INPUT_FOCUS_POINTER_ROOT ? focus : XCB_WINDOW_NONE;
}

bool isViewable(xcb_connection_t* c, xcb_window_t window) {
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

bool hasWmState(xcb_connection_t* c, xcb_window_t window) {
    const xcb_atom_t atom = X11Display::internAtom(c, "WM_STATE");
    if (atom == XCB_ATOM_NONE) return false;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr);
    const bool has = reply && reply->type != XCB_ATOM_NONE;
    std::free(reply);
    return has;
}

// The application window under the pointer: the top-level child of the root there, and inside a
// window manager's frame the window that carries WM_STATE.
xcb_window_t windowBeneathPointer(xcb_connection_t* c, xcb_window_t root, bool managed) {
    xcb_window_t window = root;
    for (int depth = 0; depth < 8; ++depth) {
        xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, window), nullptr);
        const xcb_window_t child = reply ? reply->child : XCB_WINDOW_NONE;
        std::free(reply);
        if (child == XCB_WINDOW_NONE) break;
        window = child;
        if (!managed || hasWmState(c, window)) return window;
    }
    return managed && window != root && hasWmState(c, window) ? window : XCB_WINDOW_NONE;
}

void askForActiveWindow(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, uint32_t time, xcb_window_t from) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = X11Display::internAtom(c, "_NET_ACTIVE_WINDOW");
    message.data.data32[0] = kSourceUserAction;
    message.data.data32[1] = time;
    message.data.data32[2] = from;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}
} // namespace

void KeyboardHandback::take(QWindow* overlay) {
    xcb_connection_t* c = X11Display::qtConnection();
    if (!c || !overlay) return;
    const xcb_window_t self = xcb_window_t(overlay->winId());
    const xcb_window_t root = rootOf(c);
    const bool managed = windowManagerRuns(c, root);
    xcb_window_t holder = managed ? windowProperty(c, root, "_NET_ACTIVE_WINDOW") : XCB_WINDOW_NONE;
    if (holder == XCB_WINDOW_NONE) holder = inputFocus(c);
    // Taking the keyboard again while holding it keeps the first holder.
    if (holder != self) holder_ = holder;
    if (!managed && isViewable(c, self)) {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, self, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
}

bool KeyboardHandback::handBack(QWindow* overlay, uint32_t time) {
    xcb_connection_t* c = X11Display::qtConnection();
    if (!c || !overlay) return false;
    const xcb_window_t self = xcb_window_t(overlay->winId());
    const xcb_window_t root = rootOf(c);
    const bool managed = windowManagerRuns(c, root);
    const bool holding = inputFocus(c) == self || (managed && windowProperty(c, root, "_NET_ACTIVE_WINDOW") == self);
    xcb_window_t target = holder_;
    holder_ = XCB_WINDOW_NONE;
    if (!holding) return false;
    if (target != XCB_WINDOW_NONE && !isViewable(c, target)) target = XCB_WINDOW_NONE;
    if (target == XCB_WINDOW_NONE) target = windowBeneathPointer(c, root, managed);
    if (target == self) target = XCB_WINDOW_NONE;
    if (managed && target != XCB_WINDOW_NONE) {
        askForActiveWindow(c, root, target, time, self);
    } else {
        // Set directly, the focus takes the current time: an older one than the overlay's own
        // taking of the keyboard would be ignored. With no window, the pointer's window gets the keys.
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, target != XCB_WINDOW_NONE ? target : XCB_INPUT_FOCUS_POINTER_ROOT,
                            XCB_CURRENT_TIME);
    }
    xcb_flush(c);
    return true;
}
