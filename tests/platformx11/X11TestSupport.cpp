/*
 * Starts a private X server, with a compositor on request, and drives it over a separate xcb
 * connection. Input is faked through the XTEST extension, while windows, root properties and the
 * key map are changed with plain requests. Requests are queued in order, and most XClient methods
 * that send input or change something end with sync(), so the server has handled them before the
 * caller looks at the effect; pressKey() and releaseKey() only flush.
 */
#include "X11TestSupport.h"

#include <QDeadlineTimer>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>

PrivateXServer::PrivateXServer(QSize screen) {
    // Xvfb picks a free display and writes its number to the descriptor given: here its stdout.
    xvfb_.start("Xvfb", {"-displayfd", "1", "-screen", "0", QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                         "-nolisten", "tcp"});
    // On failure display_ is never assigned here.
    if (!xvfb_.waitForStarted(5000)) return;
    QByteArray number;
    const QDeadlineTimer deadline(15000);
    // The number can arrive in pieces, so only the newline shows it is complete. The loop also
    // ends when the server exits or 15 seconds pass. Output of "7" and a newline gives the display
    // ":7".
    while (!number.contains('\n') && !deadline.hasExpired() && xvfb_.state() == QProcess::Running) {
        xvfb_.waitForReadyRead(200);
        number += xvfb_.readAllStandardOutput();
    }
    if (number.contains('\n')) display_ = ":" + number.trimmed();
}

PrivateXServer::~PrivateXServer() {
    // The compositor is a client of this server, so it goes first, while its display still exists.
    stopCompositor();
    if (xvfb_.state() == QProcess::NotRunning) return;
    xvfb_.terminate();
    // The server gets five seconds to leave by itself before it is killed; the wait after that
    // collects the killed process.
    if (!xvfb_.waitForFinished(5000)) xvfb_.kill();
    xvfb_.waitForFinished(5000);
}

bool PrivateXServer::startCompositor() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The compositor inherits everything else, but must connect to the private server and not to
    // the user's desktop.
    env.insert("DISPLAY", QString::fromLatin1(display_));
    compositor_.setProcessEnvironment(env);
    compositor_.start("xcompmgr", {});
    // True means the process has started, not that it is already compositing.
    return compositor_.waitForStarted(5000);
}

void PrivateXServer::stopCompositor() {
    if (compositor_.state() == QProcess::NotRunning) return;
    compositor_.kill();
    compositor_.waitForFinished(5000);
}

XClient::XClient(const QByteArray& display) {
    int screen = 0;
    // xcb_connect does not return null on failure; the error is read from the connection. It also
    // stores the screen number from the display name, so ":7.1" gives 1.
    c_ = xcb_connect(display.constData(), &screen);
    if (xcb_connection_has_error(c_)) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    // Screens can only be reached by stepping through the list, so this walks to the one the
    // display name chose.
    for (int i = 0; i < screen; ++i) xcb_screen_next(&it);
    root_ = it.data->root;
}

// A connection that failed to open must be released this way too.
XClient::~XClient() { xcb_disconnect(c_); }

bool XClient::isOpen() const { return c_ && !xcb_connection_has_error(c_); }

xcb_atom_t XClient::atom(const char* name) {
    // The 0 asks the server to create the atom if it does not exist yet. Without a reply the
    // result is XCB_ATOM_NONE.
    auto* reply = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

// The server handles one client's requests in order, so once this reply is back, everything sent
// before it has been processed. The reply's content does not matter.
void XClient::sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

void XClient::fake(uint8_t type, uint8_t detail, QPoint rootPos) {
    // The current time as delay means at once. The position counts only for motion, where detail 0
    // makes it absolute.
    xcb_test_fake_input(c_, type, detail, XCB_CURRENT_TIME, root_, int16_t(rootPos.x()), int16_t(rootPos.y()), 0);
}

void XClient::movePointer(QPoint rootPos) {
    fake(XCB_MOTION_NOTIFY, 0, rootPos);
    sync();
}

void XClient::pressButton(int button) {
    fake(XCB_BUTTON_PRESS, uint8_t(button));
    sync();
}

void XClient::releaseButton(int button) {
    fake(XCB_BUTTON_RELEASE, uint8_t(button));
    sync();
}

void XClient::click(QPoint rootPos, int button) {
    // One burst, so nothing else moves the pointer between the move and the click.
    fake(XCB_MOTION_NOTIFY, 0, rootPos);
    fake(XCB_BUTTON_PRESS, uint8_t(button));
    fake(XCB_BUTTON_RELEASE, uint8_t(button));
    sync();
}

void XClient::tapKey(xcb_keycode_t keycode) {
    fake(XCB_KEY_PRESS, keycode);
    fake(XCB_KEY_RELEASE, keycode);
    sync();
}

void XClient::chord(std::initializer_list<xcb_keycode_t> keycodes) {
    for (xcb_keycode_t keycode : keycodes) fake(XCB_KEY_PRESS, keycode);
    // Keys come up in reverse order, so a modifier given first is held around the rest: Ctrl down,
    // C down, C up, Ctrl up.
    for (auto it = std::rbegin(keycodes); it != std::rend(keycodes); ++it) fake(XCB_KEY_RELEASE, *it);
    sync();
}

// Finds a key by its XKB name, which stands for a place on the keyboard and not for a symbol, so
// the answer does not depend on the layout. Returns 0 when there is none.
xcb_keycode_t XClient::keycodeAt(const char* keyName) {
    // The XKB extension must be set up on this connection before the keymap can be read from the
    // device.
    if (!xkb_x11_setup_xkb_extension(c_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return 0;
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap =
        xkb_x11_keymap_new_from_device(context, c_, xkb_x11_get_core_keyboard_device_id(c_), XKB_KEYMAP_COMPILE_NO_FLAGS);
    const xkb_keycode_t keycode = keymap ? xkb_keymap_key_by_name(keymap, keyName) : XKB_KEYCODE_INVALID;
    // Both unref calls accept null, so a failed keymap needs no branch of its own.
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    // Core X keycodes fit in one byte, while XKB allows larger ones, which fake() could not send.
    return keycode == XKB_KEYCODE_INVALID || keycode > 255 ? 0 : xcb_keycode_t(keycode);
}

void XClient::pressKey(xcb_keycode_t keycode) {
    fake(XCB_KEY_PRESS, keycode);
    // Only pushes the request out, without waiting for the server. The key stays down until
    // releaseKey().
    xcb_flush(c_);
}

void XClient::releaseKey(xcb_keycode_t keycode) {
    fake(XCB_KEY_RELEASE, keycode);
    xcb_flush(c_);
}

xcb_keycode_t XClient::keycodeFor(uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    // Both ends count: keycodes 8 to 255 make 248 keys.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* reply = xcb_get_keyboard_mapping_reply(c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, uint8_t(count)),
                                                 nullptr);
    xcb_keycode_t found = 0;
    if (reply && reply->keysyms_per_keycode > 0) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        // Only the first symbol of each key is compared, so a symbol that needs Shift is not found
        // and gives 0. The lowest matching keycode wins.
        for (int k = 0; k < count && !found; ++k)
            if (syms[k * reply->keysyms_per_keycode] == keysym) found = xcb_keycode_t(setup->min_keycode + k);
    }
    std::free(reply);
    return found;
}

// Gives each symbol a key of its own, using only keycodes that have no symbols yet, so existing
// keys keep their meaning. Returns false if the map cannot be read or the free keys run out;
// symbols bound before that stay bound.
bool XClient::bindKeysyms(const QList<uint32_t>& keysyms) {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* reply = xcb_get_keyboard_mapping_reply(c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, uint8_t(count)),
                                                 nullptr);
    if (!reply || reply->keysyms_per_keycode == 0) {
        std::free(reply);
        return false;
    }
    const int perKey = reply->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    qsizetype next = 0;
    // Goes down from the highest keycode and moves on to the next symbol only after a free key was
    // found.
    for (int k = count - 1; k >= 0 && next < keysyms.size(); --k) {
        bool free = true;
        // A key is free only if every level is empty; one symbol on any level rules it out.
        for (int level = 0; level < perKey && free; ++level) free = syms[k * perKey + level] == 0;
        if (!free) continue;
        // The request replaces the key's whole row, so the row is as wide as the server's and zero
        // where unused.
        std::vector<xcb_keysym_t> row(size_t(perKey), 0);
        // Shifted or not, the key gives its symbol.
        for (int level = 0; level < std::min(perKey, 2); ++level) row[size_t(level)] = keysyms[next];
        ++next;
        xcb_change_keyboard_mapping(c_, 1, xcb_keycode_t(setup->min_keycode + k), uint8_t(perKey), row.data());
    }
    std::free(reply);
    sync();
    return next == keysyms.size();
}

xcb_window_t XClient::createWindow(const QRect& geometry, bool fullscreenFlag) {
    const xcb_window_t window = xcb_generate_id(c_);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    // The values must follow the order of the mask bits, background before override-redirect. The
    // latter keeps a window manager from placing or framing the window.
    const uint32_t values[] = {screen->white_pixel, 1}; // background, override-redirect
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, root_, int16_t(geometry.x()), int16_t(geometry.y()),
                      uint16_t(geometry.width()), uint16_t(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    // Set before mapping, so the flag is already there when the window appears.
    if (fullscreenFlag) setFullscreenFlag(window, true);
    xcb_map_window(c_, window);
    sync();
    return window;
}

void XClient::destroyWindow(xcb_window_t window) {
    xcb_destroy_window(c_, window);
    sync();
}

void XClient::setActiveWindow(xcb_window_t window) {
    // Writes the root property directly, in the place of a window manager that would normally keep
    // it.
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1, &window);
    sync();
}

void XClient::setCurrentDesktop(uint32_t desktop) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &desktop);
    sync();
}

void XClient::setFullscreenFlag(xcb_window_t window, bool on) {
    const xcb_atom_t state = atom("_NET_WM_STATE_FULLSCREEN");
    // Replaces the whole state list: one atom when on, an empty list when off, so other states on
    // the window are cleared as well.
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, on ? 1 : 0, &state);
    sync();
}

xcb_window_t XClient::windowUnderPointer() {
    auto* reply = xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr);
    // The child is the root's direct child under the pointer, or none over the bare root. A
    // missing reply also gives none.
    const xcb_window_t child = reply ? reply->child : XCB_WINDOW_NONE;
    std::free(reply);
    return child;
}
