/*
 * Combines two independent sources, a D-Bus name and an X selection's owner, into one answer. Each
 * source's callback passes its new value along with the other's stored one to setPresence, which
 * stores both.
 */
#include "platform/TrayPresence.h"

#include "platform/SelectionOwnerWatch.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>

TrayPresence::TrayPresence(const QDBusConnection& bus, QObject* parent)
    : QObject(parent),
      watcher_(kWatcherName, bus, QDBusServiceWatcher::WatchForOwnerChange),
      xembedTrayOwner_(new SelectionOwnerWatch("_NET_SYSTEM_TRAY_S", {}, this)) {
    connect(&watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { setPresence(true, xembedTray_); });
    connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] { setPresence(false, xembedTray_); });
    connect(xembedTrayOwner_, &SelectionOwnerWatch::ownedChanged, this,
            [this](bool owned) { setPresence(statusNotifierHost_, owned); });
    // The signals tell only of later changes, so the starting state is asked for here. The
    // interface pointer is tested before it is used.
    const bool watcherThere = bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kWatcherName).value();
    setPresence(watcherThere, xembedTrayOwner_->owned());
}

TrayPresence& TrayPresence::shared() {
    static TrayPresence* presence = new TrayPresence(QDBusConnection::sessionBus(), QCoreApplication::instance());
    return *presence;
}

void TrayPresence::setPresence(bool statusNotifierHost, bool xembedTray) {
    const bool before = available();
    statusNotifierHost_ = statusNotifierHost;
    xembedTray_ = xembedTray;
    // Losing one kind of tray while the other remains leaves the answer true, so nothing is
    // signalled.
    if (available() != before) Q_EMIT availableChanged();
}
