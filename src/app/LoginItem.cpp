/*
 * Switches launching at login by installing or removing the autostart entry, and reads the state
 * back from that entry, so no copy is kept here.
 */
#include "app/LoginItem.h"
#include "platform/AppBundle.h"
#include "platform/AutostartEntry.h"

#include <QDebug>

namespace LoginItem {

bool setEnabled(bool on) {
    QString error;
    const bool ok = on ? AutostartEntry::install(AppBundle::launchablePath(), &error) : AutostartEntry::remove(&error);
    if (!ok) qWarning().noquote() << QStringLiteral("ondrel: failed to %1 login item: %2").arg(on ? "register" : "unregister", error);
    return ok;
}

bool isEnabled() { return AutostartEntry::isInstalled(); }

} // namespace LoginItem
