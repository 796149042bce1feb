/*
 * Sends queued notifications one by one: ask the server's capabilities, send Notify, record the id
 * it returns, then take the next. Each reply handler calls sendNext on success and on failure
 * alike, which keeps the queue moving. Two maps tie the app's identifiers to the server's ids:
 * serverIds_ finds the notification to replace, and shown_ finds what to hand back on a click.
 * Entries leave when the server reports a close or gives a replacement a new id.
 */
#include "platform/DesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {
const QString kAppName = QStringLiteral("ondrel");
// Servers that draw a button for every action still need a label for the click target.
const QString kDefaultActionLabel = QStringLiteral("Open");
// Minus one leaves the time on screen to the server.
constexpr int kServerDefaultExpiry = -1;
} // namespace

DesktopNotifications::DesktopNotifications(const QString& serviceName, const QDBusConnection& bus,
                                           int callTimeoutMs, QObject* parent)
    : QObject(parent), serviceName_(serviceName), bus_(bus), callTimeoutMs_(callTimeoutMs) {
    // Bound to the service name, so only its current owner's signals arrive here.
    bus_.connect(serviceName_, kObjectPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString)));
    bus_.connect(serviceName_, kObjectPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(onNotificationClosed(uint, uint)));
}

// Works through the text once, character by character, so the ampersand of an entity just inserted
// is not escaped again.
QString DesktopNotifications::escapeMarkup(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&') escaped += QLatin1String("&amp;");
        else if (c == u'<') escaped += QLatin1String("&lt;");
        else if (c == u'>') escaped += QLatin1String("&gt;");
        else escaped += c;
    }
    return escaped;
}

void DesktopNotifications::show(const DesktopNotification& notification) {
    queue_.enqueue(notification);
    // While a request is under way, its reply handler will pick this one up; starting it here
    // would put two requests in flight.
    if (!sending_) sendNext();
}

void DesktopNotifications::sendNext() {
    if (queue_.isEmpty()) {
        sending_ = false;
        return;
    }
    sending_ = true;
    askCapabilitiesThenNotify(queue_.dequeue());
}

// Asked anew for every notification: a server may come, go or change between two of them.
void DesktopNotifications::askCapabilitiesThenNotify(const DesktopNotification& notification) {
    // This call also tests for a server: an error, including a timeout, drops the notification
    // before Notify is tried.
    const auto message =
        QDBusMessage::createMethodCall(serviceName_, kObjectPath, kInterface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, callTimeoutMs_), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, notification](QDBusPendingCallWatcher* w) {
        // The deletion waits for the event loop, so the watcher can still be read on the next
        // line.
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        if (reply.isError()) {
            Q_EMIT dropped(notification.identifier);
            sendNext();
            return;
        }
        notify(notification, reply.value());
    });
}

void DesktopNotifications::notify(const DesktopNotification& notification, const QStringList& capabilities) {
    // The summary is plain text by the protocol; only the body may be read as markup.
    const bool bodyIsMarkup = capabilities.contains(QStringLiteral("body-markup"));
    // 0 when nothing is on screen for the identifier, which the protocol reads as a new
    // notification.
    const uint replacesId = serverIds_.value(notification.identifier);
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral(ONDREL_APP_ID));
    // The desktop's default sound for a message, from its sound theme.
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));

    auto message = QDBusMessage::createMethodCall(serviceName_, kObjectPath, kInterface, QStringLiteral("Notify"));
    // The order is fixed by the protocol: app name, id to replace, icon, summary, body, actions,
    // hints, expiry. The id must travel as an unsigned integer, and actions come as pairs of key
    // and label.
    message << kAppName << QVariant::fromValue<uint>(replacesId) << QString() << notification.title
            << (bodyIsMarkup ? escapeMarkup(notification.body) : notification.body)
            << QStringList{kDefaultAction, kDefaultActionLabel} << hints << kServerDefaultExpiry;

    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, callTimeoutMs_), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notification, replacesId](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                // The protocol never gives out 0 as an id, so such a reply counts as a failure.
                if (reply.isError() || reply.value() == 0) {
                    Q_EMIT dropped(notification.identifier);
                    sendNext();
                    return;
                }
                const uint id = reply.value();
                // A server may answer a replacement of 7 with a new id 9; the record for 7 is then
                // dropped, so a late click on it is ignored.
                if (replacesId != 0 && replacesId != id) forget(replacesId);
                serverIds_.insert(notification.identifier, id);
                // If the id stayed the same, this overwrites the older record, and a click hands
                // back the newest userInfo.
                shown_.insert(id, {notification.identifier, notification.userInfo});
                Q_EMIT shown(notification.identifier, id);
                // Called after both maps are updated, so a queued request with the same identifier
                // finds this id.
                sendNext();
            });
}

void DesktopNotifications::onActionInvoked(uint id, const QString& actionKey) {
    if (actionKey != kDefaultAction) return;
    // The record stays after a click; it goes when the notification is closed or replaced under
    // another id.
    const auto it = shown_.constFind(id);
    if (it == shown_.constEnd()) return; // another app's notification
    Q_EMIT clicked(it->identifier, it->userInfo);
}

// The reason is ignored: expired, dismissed or closed by a call, the id is no longer valid.
void DesktopNotifications::onNotificationClosed(uint id, uint) { forget(id); }

void DesktopNotifications::forget(uint id) {
    const auto it = shown_.find(id);
    if (it == shown_.end()) return;
    // The identifier is unmapped only if it still points at this id, so a newer notification keeps
    // its entry. The record is erased last because the identifier is read from it.
    if (serverIds_.value(it->identifier) == id) serverIds_.remove(it->identifier);
    shown_.erase(it);
}
