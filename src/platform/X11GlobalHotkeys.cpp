/*
 * Grabs keys on the X root window and turns the server's key events into pressed() and released().
 * grab() looks up each row's keycode, tries it and records the row in grabs_ even when refused, so
 * followKeyboard() can try again. handle() receives the events: keyboard changes start a timer
 * that leads to followKeyboard(), and a key release waits briefly so that auto-repeat can be
 * recognised. held_ lists rows whose key is down; Grab::held instead says that the server granted
 * the grab.
 */
#include "platform/X11GlobalHotkeys.h"
#include "platform/XcbEventConnection.h"

#include <QTimer>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>
// The header uses `explicit`, a C++ keyword, as an identifier, so the word is renamed while it is
// read.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

namespace {
// NumLock is Mod2 on every common keymap; CapsLock is the Lock modifier.
constexpr uint16_t kNumLock = XCB_MOD_MASK_2;
constexpr uint16_t kCapsLock = XCB_MOD_MASK_LOCK;
constexpr uint16_t kIgnored = kNumLock | kCapsLock;
// The server matches a grab's modifiers exactly, so a grab without the lock bits would stay silent
// while NumLock or CapsLock is on. The four entries cover each combination of the two.
const uint16_t kVariants[] = {0, kNumLock, kCapsLock, kNumLock | kCapsLock};

struct ContextFree {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct KeymapFree {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
} // namespace

X11GlobalHotkeys::X11GlobalHotkeys(const QByteArray& displayName, QObject* parent, int releaseWaitMs)
    : QObject(parent),
      connection_(new XcbEventConnection(displayName, this)),
      releaseWait_(new QTimer(this)),
      keyboardChanged_(new QTimer(this)) {
    connection_->setEventHandler([this](const xcb_generic_event_t* event) { handle(event); });
    releaseWait_->setSingleShot(true);
    releaseWait_->setInterval(releaseWaitMs);
    connect(releaseWait_, &QTimer::timeout, this, &X11GlobalHotkeys::settleRelease);
    keyboardChanged_->setSingleShot(true);
    // With 0 the timer fires only after control returns to the event loop, so several keyboard
    // events drained in one go lead to one lookup.
    keyboardChanged_->setInterval(0);
    connect(keyboardChanged_, &QTimer::timeout, this, &X11GlobalHotkeys::followKeyboard);
    if (isAvailable()) setUpKeyboardEvents();
}

X11GlobalHotkeys::~X11GlobalHotkeys() {
    if (!isAvailable()) return;
    for (Grab& grab : grabs_) release(grab);
    // release() only queues its ungrab requests; the flush sends them.
    xcb_flush(connection_->connection());
}

bool X11GlobalHotkeys::isAvailable() const { return connection_->isOpen(); }

// The keyboard extension tells of a new keyboard and of a changed mapping; the core protocol's
// mapping notice comes unasked.
void X11GlobalHotkeys::setUpKeyboardEvents() {
    xcb_connection_t* c = connection_->connection();
    if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &xkbFirstEvent_, nullptr)) {
        // Zero also switches the key lookup off: keycodesFor() then gives 0 for each row, and
        // take() grabs nothing.
        xkbFirstEvent_ = 0;
        return;
    }
    const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    // All events of this extension share one response type, which handle() compares with
    // xkbFirstEvent_; only the two kinds selected here are asked for.
    xcb_xkb_select_events(c, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, 0xff, 0xff, nullptr);
    connection_->flushAndDrainSoon();
}

// Each row's key by its position in the keyboard's current keymap; 0 where it has none.
QList<uint8_t> X11GlobalHotkeys::keycodesFor(const QList<Row>& rows) const {
    QList<uint8_t> keycodes(rows.size(), 0);
    if (!xkbFirstEvent_) return keycodes;
    xcb_connection_t* c = connection_->connection();
    // The keymap is read from the server, so the context needs neither include folders nor names
    // from the environment.
    const std::unique_ptr<xkb_context, ContextFree> context(
        xkb_context_new(xkb_context_flags(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES)));
    if (!context) return keycodes;
    const int32_t device = xkb_x11_get_core_keyboard_device_id(c);
    const std::unique_ptr<xkb_keymap, KeymapFree> keymap(
        device < 0 ? nullptr : xkb_x11_keymap_new_from_device(context.get(), c, device, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) return keycodes;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const xkb_keycode_t keycode = xkb_keymap_key_by_name(keymap.get(), rows[i].keyName.constData());
        // Core key grabs carry an 8-bit keycode, so a key numbered above 255 counts as absent.
        if (keycode != XKB_KEYCODE_INVALID && keycode <= 255) keycodes[i] = uint8_t(keycode);
    }
    return keycodes;
}

bool X11GlobalHotkeys::grabAllVariants(uint8_t keycode, uint16_t modifiers) {
    xcb_connection_t* c = connection_->connection();
    QList<xcb_void_cookie_t> cookies;
    // All four requests go out before the first check waits, which spares a round trip for each
    // variant.
    for (uint16_t variant : kVariants) {
        cookies.append(xcb_grab_key_checked(c, 1, connection_->root(), modifiers | variant, keycode,
                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    bool refused = false;
    for (const xcb_void_cookie_t& cookie : cookies) {
        // A refusal, such as a combination another client holds, arrives as an error that the
        // caller must free. The loop goes on after one so that each cookie is checked.
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    // A row is all or nothing: a half-grabbed row would work only with some lock keys on.
    if (refused) ungrabAllVariants(keycode, modifiers);
    return !refused;
}

// This may also follow a partly refused grab: the server ignores an ungrab for a combination this
// client does not hold.
void X11GlobalHotkeys::ungrabAllVariants(uint8_t keycode, uint16_t modifiers) {
    for (uint16_t variant : kVariants)
        xcb_ungrab_key(connection_->connection(), keycode, connection_->root(), modifiers | variant);
}

bool X11GlobalHotkeys::take(Grab& grab, uint8_t keycode) {
    // The keycode is stored even when the grab is refused; a nonzero keycode with `held` false
    // makes followKeyboard() try the row again.
    grab.keycode = keycode;
    grab.held = keycode && grabAllVariants(keycode, grab.modifiers);
    return grab.held;
}

void X11GlobalHotkeys::release(Grab& grab) {
    if (grab.held) ungrabAllVariants(grab.keycode, grab.modifiers);
    grab.held = false;
    // A row let go while its key is down gets no released(), since settleRelease() reports only
    // ids in held_.
    held_.removeAll(grab.row.id);
}

QList<quint32> X11GlobalHotkeys::grab(const QList<Row>& rows) {
    QList<quint32> grabbed;
    if (!isAvailable()) return grabbed;
    const QList<uint8_t> keycodes = keycodesFor(rows);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        Grab grab{rows[i], uint16_t(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | (rows[i].shift ? XCB_MOD_MASK_SHIFT : 0))};
        if (take(grab, keycodes[i])) grabbed.append(rows[i].id);
        grabs_.append(grab);
    }
    connection_->flushAndDrainSoon();
    return grabbed;
}

void X11GlobalHotkeys::ungrab(const QList<quint32>& ids) {
    if (!isAvailable()) return;
    // Going backwards keeps removeAt() from shifting entries still to be visited.
    for (qsizetype i = grabs_.size() - 1; i >= 0; --i) {
        if (!ids.contains(grabs_[i].row.id)) continue;
        release(grabs_[i]);
        grabs_.removeAt(i);
    }
    xcb_flush(connection_->connection());
}

QList<quint32> X11GlobalHotkeys::grabbedIds() const {
    QList<quint32> ids;
    for (const Grab& grab : grabs_)
        if (grab.held) ids.append(grab.row.id);
    return ids;
}

// A position's key rarely moves (a layout change keeps every key where it is), but a new keyboard
// may number its keys anew: each row whose key moved, or that found none before, is taken again.
void X11GlobalHotkeys::followKeyboard() {
    if (grabs_.isEmpty()) return;
    QList<Row> rows;
    for (const Grab& grab : grabs_) rows.append(grab.row);
    const QList<uint8_t> keycodes = keycodesFor(rows);
    bool changed = false;
    for (qsizetype i = 0; i < grabs_.size(); ++i) {
        Grab& grab = grabs_[i];
        // A row is skipped when its keycode is unchanged and it is either held or has no key. A
        // row refused at keycode 38 and still at 38 is tried again, as the other client may have
        // let go; one that stays at 0 is not.
        if (grab.keycode == keycodes[i] && (grab.held || !keycodes[i])) continue;
        // The release needs the old keycode, which take() overwrites.
        release(grab);
        take(grab, keycodes[i]);
        changed = true;
    }
    connection_->flushAndDrainSoon();
    if (changed) Q_EMIT regrabbed(grabbedIds());
}

const X11GlobalHotkeys::Grab* X11GlobalHotkeys::grabFor(uint8_t keycode, uint16_t state) const {
    // The state may also carry lock keys and pointer buttons, so it is cut down to the bits a row
    // can have. Control (4), Mod1 (8) and NumLock (16) arrive as 28 and become 12, which matches a
    // row without Shift.
    const uint16_t modifiers = state & ~kIgnored & (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT);
    for (const Grab& grab : grabs_)
        if (grab.held && grab.keycode == keycode && grab.modifiers == modifiers) return &grab;
    return nullptr;
}

// The server repeats a held key as release and press pairs with one timestamp: a release waits
// a moment for its press, and the pair is dropped when it comes.
void X11GlobalHotkeys::handle(const xcb_generic_event_t* event) {
    // The top bit only marks events sent by another client, so it is masked off before the type is
    // compared.
    const uint8_t type = event->response_type & 0x7f;
    const bool keyboardEvent = xkbFirstEvent_ && type == xkbFirstEvent_;
    if (keyboardEvent || type == XCB_MAPPING_NOTIFY) {
        keyboardChanged_->start();
        return;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return;
    // Press and release events share one layout, so this cast serves both.
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (type == XCB_KEY_RELEASE) {
        pendingRelease_ = PendingRelease{key->detail, key->time};
        releaseWait_->start();
        return;
    }
    // A release of keycode 38 at time 5000 and a press of 38 at 5000 are auto-repeat: both are
    // dropped and held_ stays as it is. A press at 5030 is a new stroke.
    if (pendingRelease_ && pendingRelease_->keycode == key->detail && pendingRelease_->time == key->time) {
        pendingRelease_.reset();
        releaseWait_->stop();
        return;
    }
    // Any other press first reports the waiting release, so its released() comes before the new
    // pressed().
    settleRelease();
    const Grab* grab = grabFor(key->detail, key->state);
    if (!grab || held_.contains(grab->row.id)) return;
    held_.append(grab->row.id);
    Q_EMIT pressed(grab->row.id);
}

// The release matches the grab by key alone: the modifiers may be let go first.
void X11GlobalHotkeys::settleRelease() {
    if (!pendingRelease_) return;
    const uint8_t keycode = pendingRelease_->keycode;
    // This is cleared before any signal goes out, so a slot that leads back here finds nothing
    // pending.
    pendingRelease_.reset();
    releaseWait_->stop();
    for (const Grab& grab : grabs_) {
        if (grab.keycode != keycode || !held_.contains(grab.row.id)) continue;
        held_.removeAll(grab.row.id);
        Q_EMIT released(grab.row.id);
    }
}
