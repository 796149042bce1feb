/*
 * Opens a separate connection to an X server, finds the root window of the chosen screen and hands
 * incoming events to a handler from the Qt event loop. drain() empties the event queue; it runs
 * when the socket has data and once more after flushAndDrainSoon(). If opening fails, connection_
 * stays null and isOpen() is false.
 */
#include "platform/XcbEventConnection.h"

#include "platform/X11Display.h"

#include <QSocketNotifier>
#include <cstdlib>
#include <cstring>

XcbEventConnection::XcbEventConnection(const QByteArray& displayName, QObject* parent) : QObject(parent) {
    QByteArray name = displayName;
    if (name.isEmpty()) {
        if (!X11Display::qtIsOnX11()) return;
        name = X11Display::qtDisplayName();
        qtDisplay_ = true;
    } else {
        qtDisplay_ = X11Display::qtIsOnX11() && name == X11Display::qtDisplayName();
    }
    connection_ = xcb_connect(name.constData(), &screenNumber_);
    // xcb_connect() returns an object even on failure, and it must be disconnected to be freed.
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // A display name ending in ".1" gives screen number 1, hence one step. `rem` counts the
    // screens left including the current one, so 0 afterwards means there is no such screen.
    for (int i = 0; i < screenNumber_ && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    root_ = screens.data->root;
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &XcbEventConnection::drain);
}

XcbEventConnection::~XcbEventConnection() {
    // The notifier goes first because it watches the descriptor that disconnecting closes.
    delete notifier_;
    if (connection_) xcb_disconnect(connection_);
}

bool XcbEventConnection::isOpen() const { return connection_ && !xcb_connection_has_error(connection_); }

xcb_atom_t XcbEventConnection::atom(const char* name) const {
    if (!isOpen()) return XCB_ATOM_NONE;
    const auto cookie = xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

void XcbEventConnection::flushAndDrainSoon() {
    if (!isOpen()) return;
    // Waiting for a reply can move events from the socket into xcb's own queue, where the notifier
    // does not see them; the queued drain() picks them up.
    xcb_flush(connection_);
    if (drainQueued_) return;
    drainQueued_ = true;
    QMetaObject::invokeMethod(this, &XcbEventConnection::drain, Qt::QueuedConnection);
}

void XcbEventConnection::drain() {
    // Resetting this first lets a handler queue another pass.
    drainQueued_ = false;
    if (!connection_) return;
    // The handler may run round trips of its own; their events land in the queue this loop reads.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        if (handler_) handler_(event);
        // The event is freed once the handler returns, so a handler must copy what it keeps.
        std::free(event);
    }
    // A closed socket stays readable, so the notifier would otherwise keep firing.
    if (xcb_connection_has_error(connection_)) notifier_->setEnabled(false); // the server went away
}
