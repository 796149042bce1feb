/*
 * Sends one asynchronous property read to the portal and turns its outcome into a yes or no: a
 * reply counts as yes whatever version it carries, an error or time-out as no.
 */
#include "platform/PortalInterfaceCheck.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>

namespace PortalInterfaceCheck {

void ask(const QDBusConnection& bus, const QString& service, const QString& interface, QObject* context,
         std::function<void(bool)> done, int timeoutMs) {
    QDBusMessage get = QDBusMessage::createMethodCall(service, QString::fromLatin1(kPortalPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << interface << QStringLiteral("version");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(get, timeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [done = std::move(done)](QDBusPendingCallWatcher* call) {
                         // Deletion is deferred because the watcher is still emitting this signal
                         // and is read once more below.
                         call->deleteLater();
                         done(!call->isError());
                     });
}

} // namespace PortalInterfaceCheck
