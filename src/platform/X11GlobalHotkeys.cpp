#include "platform/X11GlobalHotkeys.h"
#include "platform/XcbEventConnection.h"

#include <QTimer>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {
// NumLock is Mod2 on every common keymap; CapsLock is the Lock modifier.
constexpr uint16_t kNumLock = XCB_MOD_MASK_2;
constexpr uint16_t kCapsLock = XCB_MOD_MASK_LOCK;
constexpr uint16_t kIgnored = kNumLock | kCapsLock;
const uint16_t kVariants[] = {0, kNumLock, kCapsLock, kNumLock | kCapsLock};
} // namespace

X11GlobalHotkeys::X11GlobalHotkeys(const QByteArray& displayName, QObject* parent, int releaseWaitMs)
    : QObject(parent), connection_(new XcbEventConnection(displayName, this)), releaseWait_(new QTimer(this)) {
    connection_->setEventHandler([this](const xcb_generic_event_t* event) { handle(event); });
    releaseWait_->setSingleShot(true);
    releaseWait_->setInterval(releaseWaitMs);
    connect(releaseWait_, &QTimer::timeout, this, &X11GlobalHotkeys::settleRelease);
}

X11GlobalHotkeys::~X11GlobalHotkeys() {
    if (!isAvailable()) return;
    for (const Grab& grab : grabs_) ungrabAllVariants(grab.keycode, grab.modifiers);
    xcb_flush(connection_->connection());
}

bool X11GlobalHotkeys::isAvailable() const { return connection_->isOpen(); }

uint8_t X11GlobalHotkeys::keycodeFor(uint32_t keysym) const {
    xcb_connection_t* c = connection_->connection();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
    if (!mapping) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
    uint8_t found = 0;
    for (int i = 0; i < count && !found; ++i) {
        if (syms[i * mapping->keysyms_per_keycode] == keysym) found = uint8_t(setup->min_keycode + i);
    }
    std::free(mapping);
    return found;
}

bool X11GlobalHotkeys::grabAllVariants(uint8_t keycode, uint16_t modifiers) {
    xcb_connection_t* c = connection_->connection();
    QList<xcb_void_cookie_t> cookies;
    for (uint16_t variant : kVariants) {
        cookies.append(xcb_grab_key_checked(c, 1, connection_->root(), modifiers | variant, keycode,
                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    bool refused = false;
    for (const xcb_void_cookie_t& cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    // A row is all or nothing: a half-grabbed row would work only with some lock keys on.
    if (refused) ungrabAllVariants(keycode, modifiers);
    return !refused;
}

void X11GlobalHotkeys::ungrabAllVariants(uint8_t keycode, uint16_t modifiers) {
    for (uint16_t variant : kVariants)
        xcb_ungrab_key(connection_->connection(), keycode, connection_->root(), modifiers | variant);
}

QList<quint32> X11GlobalHotkeys::grab(const QList<Row>& rows) {
    QList<quint32> grabbed;
    if (!isAvailable()) return grabbed;
    for (const Row& row : rows) {
        const uint8_t keycode = keycodeFor(row.keysym);
        if (!keycode) continue;
        const uint16_t modifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | (row.shift ? XCB_MOD_MASK_SHIFT : 0);
        if (!grabAllVariants(keycode, modifiers)) continue;
        grabs_.append({row.id, keycode, modifiers});
        grabbed.append(row.id);
    }
    connection_->flushAndDrainSoon();
    return grabbed;
}

void X11GlobalHotkeys::ungrab(const QList<quint32>& ids) {
    if (!isAvailable()) return;
    for (qsizetype i = grabs_.size() - 1; i >= 0; --i) {
        if (!ids.contains(grabs_[i].id)) continue;
        ungrabAllVariants(grabs_[i].keycode, grabs_[i].modifiers);
        held_.removeAll(grabs_[i].id);
        grabs_.removeAt(i);
    }
    xcb_flush(connection_->connection());
}

const X11GlobalHotkeys::Grab* X11GlobalHotkeys::grabFor(uint8_t keycode, uint16_t state) const {
    const uint16_t modifiers = state & ~kIgnored & (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT);
    for (const Grab& grab : grabs_)
        if (grab.keycode == keycode && grab.modifiers == modifiers) return &grab;
    return nullptr;
}

// The server repeats a held key as release and press pairs with one timestamp: a release waits
// a moment for its press, and the pair is dropped when it comes.
void X11GlobalHotkeys::handle(const xcb_generic_event_t* event) {
    const uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return;
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (type == XCB_KEY_RELEASE) {
        pendingRelease_ = PendingRelease{key->detail, key->time};
        releaseWait_->start();
        return;
    }
    if (pendingRelease_ && pendingRelease_->keycode == key->detail && pendingRelease_->time == key->time) {
        pendingRelease_.reset();
        releaseWait_->stop();
        return;
    }
    settleRelease();
    const Grab* grab = grabFor(key->detail, key->state);
    if (!grab || held_.contains(grab->id)) return;
    held_.append(grab->id);
    Q_EMIT pressed(grab->id);
}

// The release matches the grab by key alone: the modifiers may be let go first.
void X11GlobalHotkeys::settleRelease() {
    if (!pendingRelease_) return;
    const uint8_t keycode = pendingRelease_->keycode;
    pendingRelease_.reset();
    releaseWait_->stop();
    for (const Grab& grab : grabs_) {
        if (grab.keycode != keycode || !held_.contains(grab.id)) continue;
        held_.removeAll(grab.id);
        Q_EMIT released(grab.id);
    }
}
