/*
 * Gets the accessibility bus's address from the session bus, opens a connection of its own to it
 * and listens for focus changes there. Each focus gain starts a query for the element's role, and
 * the reply decides the editing state. All calls are asynchronous, so the state lags behind the
 * focus by one reply, and a serial number tells the newest query from older ones. If the address
 * or the connection fails, the object stays idle.
 */
#include "platform/AtspiFocusWatch.h"

#include <QAtomicInt>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {
// Qt keeps D-Bus connections under process-wide names, so each watch needs a name of its own.
QAtomicInt counter;
const QString kEventInterface = QStringLiteral("org.a11y.atspi.Event.Object");
} // namespace

AtspiFocusWatch::AtspiFocusWatch(const QString& launcher, QObject* parent) : QObject(parent) {
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(launcher, QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
                                       QStringLiteral("GetAddress"));
    // As a child of this object the watcher goes away with it, so no reply reaches a destroyed
    // watch.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        const QDBusPendingReply<QString> reply = *watcher;
        watcher->deleteLater();
        if (!reply.isError() && !reply.value().isEmpty()) connectTo(reply.value());
    });
}

AtspiFocusWatch::~AtspiFocusWatch() {
    // The name is set once connectTo has run, even if connecting failed; while it is empty there
    // is nothing to drop.
    if (busName_.isEmpty()) return;
    // The member's own reference has to go first, because Qt closes a connection when its last
    // reference is gone.
    bus_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(busName_);
}

bool AtspiFocusWatch::isTextRole(const QString& roleName) {
    static const QStringList roles = {"text", "entry", "password text", "combo box", "search", "search box"};
    return roles.contains(roleName.toLower());
}

void AtspiFocusWatch::connectTo(const QString& address) {
    busName_ = QStringLiteral("ondrel-atspi-%1").arg(counter.fetchAndAddRelaxed(1));
    bus_ = QDBusConnection::connectToBus(address, busName_);
    if (!bus_.isConnected()) return;
    // Programs send focus events only once someone has asked the registry for them.
    QDBusMessage registerEvent = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
    registerEvent << QStringLiteral("object:state-changed:focused");
    bus_.asyncCall(registerEvent);
    // Empty service and path match any sender and object, since focus can move to any program on
    // the bus.
    bus_.connect(QString(), QString(), kEventInterface, QStringLiteral("StateChanged"), this,
                 SLOT(onStateChanged(QDBusMessage)));
    connected_ = true;
    Q_EMIT connectedChanged();
}

// A focus gain names the element by its sender and path; its role says whether it takes text.
void AtspiFocusWatch::onStateChanged(const QDBusMessage& message) {
    // The first argument names the state and the second is 1 for gained, 0 for lost.
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2 || args.at(0).toString() != QLatin1String("focused")) return;
    // Object paths are unique only within one program, so the sender's bus name is part of the
    // key.
    const QString element = message.service() + message.path();
    if (args.at(1).toInt() != 1) {
        // A loss reported late, after the next element gained the focus, changes nothing.
        if (element == focused_) setEditing(false);
        return;
    }
    focused_ = element;
    // If A gains focus with serial 1 and B with serial 2, A's late reply finds 1 != 2 and is
    // ignored. Until B's reply arrives, the previous editing state stands.
    const quint64 serial = ++focusSerial_;
    const QDBusMessage ask = QDBusMessage::createMethodCall(message.service(), message.path(),
                                                            QStringLiteral("org.a11y.atspi.Accessible"),
                                                            QStringLiteral("GetRoleName"));
    // After two seconds without an answer the call ends in an error, which counts as not editing.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(ask, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, serial] {
        const QDBusPendingReply<QString> reply = *watcher;
        watcher->deleteLater();
        // Only the latest focus counts; an element that does not answer is no text field.
        if (serial == focusSerial_) setEditing(!reply.isError() && isTextRole(reply.value()));
    });
}

void AtspiFocusWatch::setEditing(bool editing) {
    // Moving from one text field to another emits no signal.
    if (editing == editing_) return;
    editing_ = editing;
    Q_EMIT editingTextChanged();
}
