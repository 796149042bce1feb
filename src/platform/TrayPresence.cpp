#include "platform/TrayPresence.h"

#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <xcb/xcb.h>

#include <cstdlib>

namespace {
// The screen part of DISPLAY (":0.1" is screen 1), 0 when it has none.
int defaultScreenNumber() {
    const QByteArray display = qgetenv("DISPLAY");
    const int colon = display.lastIndexOf(':');
    const int dot = display.indexOf('.', colon < 0 ? 0 : colon);
    return dot < 0 ? 0 : display.mid(dot + 1).toInt();
}
} // namespace

TrayPresence::TrayPresence(const QDBusConnection& bus, Timings timings, QObject* parent)
    : QObject(parent), watcher_(kWatcherName, bus, QDBusServiceWatcher::WatchForOwnerChange) {
    connect(&watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { setPresence(true, xembedTray_); });
    connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] { setPresence(false, xembedTray_); });
    poll_.setInterval(timings.selectionPollMs);
    poll_.setTimerType(Qt::VeryCoarseTimer);
    connect(&poll_, &QTimer::timeout, this, [this] { setPresence(statusNotifierHost_, xembedTrayOwned()); });
    poll_.start();
    const bool watcherThere = bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kWatcherName).value();
    setPresence(watcherThere, xembedTrayOwned());
}

TrayPresence& TrayPresence::shared() {
    static TrayPresence* presence = new TrayPresence(QDBusConnection::sessionBus(), {}, QCoreApplication::instance());
    return *presence;
}

void TrayPresence::setPresence(bool statusNotifierHost, bool xembedTray) {
    const bool before = available();
    statusNotifierHost_ = statusNotifierHost;
    xembedTray_ = xembedTray;
    if (available() != before) Q_EMIT availableChanged();
}

bool TrayPresence::xembedTrayOwned() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return false;
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(defaultScreenNumber());
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom) return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE) return false; // never made: nobody ever owned it
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!owner) return false;
    const bool owned = owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}
