/*
 * Listens for XInput2 raw events on the root window and turns three kinds of them into signals.
 * The constructor selects the events, then loads the button map and the Escape keycodes that
 * `onRawEvent` later filters by; `onEvent` reloads either table when the server announces a new
 * mapping. Button signals also need a round trip to the server, since the pointer position is
 * asked for separately.
 */
#include "platform/GlobalInputMonitor.h"

#include "platform/X11Display.h"
#include "platform/XcbEventConnection.h"

#include <cstdlib>
#include <xcb/xinput.h>

namespace {
constexpr uint32_t kLeftButton = 1;
constexpr uint32_t kRightButton = 3;
constexpr xcb_keysym_t kEscapeKeysym = 0xff1b;

// The request reads its mask words straight after the header, so `bits` must follow `head`; the
// header's length of 1 counts that single 32-bit word.
struct RawEventMask {
    xcb_input_event_mask_t head;
    uint32_t bits;
};
} // namespace

GlobalInputMonitor::GlobalInputMonitor(const QByteArray& displayName, QObject* parent)
    : QObject(parent), x_(std::make_unique<XcbEventConnection>(displayName)) {
    // An early return leaves `available_` false and no event handler set.
    if (!x_->isOpen() || !selectRawEvents()) return;
    readButtonMapping();
    readEscapeKeycodes();
    x_->setEventHandler([this](const xcb_generic_event_t* event) { onEvent(event); });
    x_->flushAndDrainSoon();
    available_ = true;
}

GlobalInputMonitor::~GlobalInputMonitor() = default;

bool GlobalInputMonitor::selectRawEvents() {
    xcb_connection_t* c = x_->connection();
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(c, &xcb_input_id);
    if (!xinput || !xinput->present) return false;
    // Raw events reach a client that is not grabbing only from version 2.1 on.
    xcb_input_xi_query_version_reply_t* version =
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr);
    const bool recentEnough = version && (version->major_version > 2 ||
                                          (version->major_version == 2 && version->minor_version >= 1));
    std::free(version);
    if (!recentEnough) return false;
    xinputOpcode_ = xinput->major_opcode;

    // Master devices only: each slave device would report the same press a second time.
    const RawEventMask mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                            XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
                                XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS};
    // The checked form waits for the server's verdict, so a refused selection is known here and
    // makes the monitor unavailable.
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_input_xi_select_events_checked(c, x_->root(), 1, &mask.head));
    const bool selected = !error;
    std::free(error);
    return selected;
}

void GlobalInputMonitor::onEvent(const void* raw) {
    const auto* event = static_cast<const xcb_generic_event_t*>(raw);
    // The top bit only marks events sent by another client, so it is masked off before comparing
    // types.
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        const auto* mapping = static_cast<const xcb_mapping_notify_event_t*>(raw);
        if (mapping->request == XCB_MAPPING_POINTER) readButtonMapping();
        if (mapping->request == XCB_MAPPING_KEYBOARD) readEscapeKeycodes();
        return;
    }
    if (type != XCB_GE_GENERIC) return;
    const auto* generic = static_cast<const xcb_ge_generic_event_t*>(raw);
    // Extensions share the generic event type, and the server assigns their opcodes at run time,
    // so the opcode must match before the event is read as an XInput one.
    if (generic->extension != xinputOpcode_) return;
    // The three raw kinds share one layout.
    const auto* rawEvent = static_cast<const xcb_input_raw_button_press_event_t*>(raw);
    onRawEvent(generic->event_type, rawEvent->detail, rawEvent->time);
}

void GlobalInputMonitor::onRawEvent(uint16_t type, uint32_t detail, quint32 time) {
    switch (type) {
    case XCB_INPUT_RAW_BUTTON_RELEASE:
        if (logicalButton(detail) != kLeftButton) return;
        // Stored before the signal goes out, so a directly connected slot already reads this
        // event's time.
        lastEventTime_ = time;
        Q_EMIT leftButtonReleased(pointerPosition());
        return;
    case XCB_INPUT_RAW_BUTTON_PRESS:
        if (logicalButton(detail) != kRightButton) return;
        lastEventTime_ = time;
        Q_EMIT rightButtonPressed(pointerPosition());
        return;
    case XCB_INPUT_RAW_KEY_PRESS:
        if (!escapeKeycodes_.contains(detail)) return;
        lastEventTime_ = time;
        Q_EMIT escapePressed();
        return;
    default:
        return;
    }
}

// Raw events carry the physical button; a left-handed mapping makes physical 3 the left button.
void GlobalInputMonitor::readButtonMapping() {
    xcb_connection_t* c = x_->connection();
    xcb_get_pointer_mapping_reply_t* reply = xcb_get_pointer_mapping_reply(c, xcb_get_pointer_mapping(c), nullptr);
    // Cleared even when the query fails: `logicalButton` then passes physical numbers through
    // unchanged.
    buttonMap_.clear();
    if (reply) {
        const uint8_t* map = xcb_get_pointer_mapping_map(reply);
        buttonMap_.assign(map, map + xcb_get_pointer_mapping_map_length(reply));
    }
    std::free(reply);
}

// With a map of {3, 2, 1}, physical 3 reads index 2 and gives 1, the left button. Zero is tested
// first because subtracting 1 would wrap around; buttons past the map's end keep their number.
uint32_t GlobalInputMonitor::logicalButton(uint32_t physical) const {
    if (physical == 0 || physical > buttonMap_.size()) return physical;
    return buttonMap_[physical - 1];
}

void GlobalInputMonitor::readEscapeKeycodes() {
    xcb_connection_t* c = x_->connection();
    const xcb_setup_t* setup = xcb_get_setup(c);
    // Both ends are included: keycodes 8 to 255 make 248, which still fits the request's 8-bit
    // count.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr);
    escapeKeycodes_.clear();
    if (reply && reply->keysyms_per_keycode > 0) {
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply);
        const int total = xcb_get_keyboard_mapping_keysyms_length(reply);
        // The keysyms form one flat array with a fixed-size row per keycode. With a first keycode
        // of 8 and 7 keysyms each, indexes 7 to 13 all belong to keycode 9. Escape in any column
        // counts, and several keycodes may be kept.
        for (int i = 0; i < total; ++i)
            if (keysyms[i] == kEscapeKeysym) escapeKeycodes_.insert(setup->min_keycode + i / reply->keysyms_per_keycode);
    }
    std::free(reply);
}

// Gives where the pointer is when the server answers, which may be slightly past where the event
// happened. A failed query counts as native (0, 0).
QPoint GlobalInputMonitor::pointerPosition() const {
    xcb_connection_t* c = x_->connection();
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, x_->root()), nullptr);
    const QPoint native = reply ? QPoint(reply->root_x, reply->root_y) : QPoint();
    std::free(reply);
    return x_->isQtDisplay() ? X11Display::toDeviceIndependent(native, X11Display::qtScreens()) : native;
}
