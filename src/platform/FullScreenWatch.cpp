#include "platform/FullScreenWatch.h"

#include "platform/X11Display.h"
#include "platform/XcbEventConnection.h"

#include <cstdlib>

FullScreenWatch::FullScreenWatch(const QByteArray& displayName, QObject* parent)
    : QObject(parent), x_(std::make_unique<XcbEventConnection>(displayName)) {
    if (!x_->isOpen()) return;
    activeWindowAtom_ = x_->atom("_NET_ACTIVE_WINDOW");
    currentDesktopAtom_ = x_->atom("_NET_CURRENT_DESKTOP");
    stateAtom_ = x_->atom("_NET_WM_STATE");
    fullscreenAtom_ = x_->atom("_NET_WM_STATE_FULLSCREEN");
    x_->setEventHandler([this](const xcb_generic_event_t* event) { onEvent(event); });
    // Other clients select on the root as well; event masks are kept per client.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x_->connection(), x_->root(), XCB_CW_EVENT_MASK, &mask);
    followActiveWindow();
    x_->flushAndDrainSoon();
}

FullScreenWatch::~FullScreenWatch() = default;

bool FullScreenWatch::available() const { return activeWindowAtom_ != 0 && x_->isOpen(); }

void FullScreenWatch::onEvent(const void* raw) {
    const auto* event = static_cast<const xcb_generic_event_t*>(raw);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
    const auto* notify = static_cast<const xcb_property_notify_event_t*>(raw);
    if (notify->window == x_->root()) {
        if (notify->atom == activeWindowAtom_) followActiveWindow();
        if (notify->atom == activeWindowAtom_ || notify->atom == currentDesktopAtom_) Q_EMIT changed();
    } else if (notify->window == followed_ && notify->atom == stateAtom_) {
        Q_EMIT changed();
    }
}

// Selects property changes on the active window too, so going full screen in place is seen at
// once rather than at the caller's next periodic check.
void FullScreenWatch::followActiveWindow() {
    const uint32_t active = activeWindow();
    if (active == followed_) return;
    xcb_connection_t* c = x_->connection();
    const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    const uint32_t propertyChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The old window may be gone already: its error is dropped unchecked.
    if (followed_ != XCB_WINDOW_NONE) xcb_change_window_attributes(c, followed_, XCB_CW_EVENT_MASK, &none);
    if (active != XCB_WINDOW_NONE) xcb_change_window_attributes(c, active, XCB_CW_EVENT_MASK, &propertyChanges);
    followed_ = active;
}

uint32_t FullScreenWatch::activeWindow() const {
    xcb_connection_t* c = x_->connection();
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, x_->root(), activeWindowAtom_, XCB_ATOM_WINDOW, 0, 1), nullptr);
    uint32_t window = XCB_WINDOW_NONE;
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        window = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return window;
}

bool FullScreenWatch::hasFullscreenFlag(uint32_t window) const {
    xcb_connection_t* c = x_->connection();
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, stateAtom_, XCB_ATOM_ATOM, 0, 64), nullptr);
    bool flagged = false;
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* states = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count && !flagged; ++i) flagged = states[i] == fullscreenAtom_;
    }
    std::free(reply);
    return flagged;
}

// The window's outermost ancestor below the root is the frame a window manager drew around it
// (the window itself when none did), in root coordinates. Empty when the window is gone.
QRect FullScreenWatch::frameGeometry(uint32_t window) const {
    xcb_connection_t* c = x_->connection();
    uint32_t frame = window;
    for (;;) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, frame), nullptr);
        if (!tree) return {};
        const uint32_t parent = tree->parent;
        std::free(tree);
        if (parent == x_->root() || parent == XCB_WINDOW_NONE) break;
        frame = parent;
    }
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, frame), nullptr);
    if (!geometry) return {};
    const QRect rect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                     geometry->height + 2 * geometry->border_width);
    std::free(geometry);
    return rect;
}

ActiveWindowState FullScreenWatch::activeWindowState(const QRect& screenGeometry) const {
    ActiveWindowState state;
    // The root's property changes keep the followed window current: no active window costs no
    // round trip, so a periodic check on a desktop without one wakes nothing.
    const uint32_t active = followed_;
    if (!available() || active == XCB_WINDOW_NONE) return state;
    const QRect frame = frameGeometry(active);
    if (!frame.isEmpty()) {
        const QRect screen =
            x_->isQtDisplay() ? X11Display::toNative(screenGeometry, X11Display::qtScreens()) : screenGeometry;
        state.known = true;
        state.fullscreenFlag = hasFullscreenFlag(active);
        state.coversScreen = frame.contains(screen);
    }
    x_->flushAndDrainSoon();
    return state;
}
