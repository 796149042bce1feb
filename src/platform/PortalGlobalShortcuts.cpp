/*
 * Obtains global shortcuts from the desktop portal through a chain of asynchronous D-Bus calls: a
 * check that the interface is offered, then a session, then the binding, whose result goes out as
 * bound. Answers to the last two arrive as Response signals in one slot, and awaiting_ says which
 * step an answer belongs to. The wanted shortcuts wait in pending_ along the way, so the newest
 * list is the one sent. A session serves later binds too, until close drops it.
 */
#include "platform/PortalGlobalShortcuts.h"
#include "platform/PortalInterfaceCheck.h"

#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusReply>

namespace {
const QString kPath = QString::fromLatin1(PortalInterfaceCheck::kPortalPath);
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// One shortcut on the wire: (id, {description, preferred_trigger}).
struct WireShortcut {
    QString id;
    QVariantMap properties;
};
using WireShortcuts = QList<WireShortcut>;

// The order of fields here is the wire format, and the reading operator below must follow the same
// order.
QDBusArgument& operator<<(QDBusArgument& argument, const WireShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, WireShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}
} // namespace

// Lets a QVariant carry the type. It stands outside the unnamed namespace because the macro
// specialises a Qt template, which has to happen at global scope.
Q_DECLARE_METATYPE(WireShortcut)

PortalGlobalShortcuts::PortalGlobalShortcuts(const QDBusConnection& bus, const QString& service, QObject* parent)
    : QObject(parent), bus_(bus), service_(service) {
    // Must come before the first BindShortcuts call, since Qt can't marshal a custom type it has
    // no registered operators for.
    qDBusRegisterMetaType<WireShortcut>();
    qDBusRegisterMetaType<WireShortcuts>();
    // The slots take the whole message: the session comes first, the shortcut's id second.
    bus_.connect(service_, kPath, kInterface, QStringLiteral("Activated"), this, SLOT(onActivated(QDBusMessage)));
    bus_.connect(service_, kPath, kInterface, QStringLiteral("Deactivated"), this, SLOT(onDeactivated(QDBusMessage)));
}

// The portal names a request's object after the caller and the token it chose, so the answer
// can be listened for before the call is made.
QString PortalGlobalShortcuts::requestPath(const QString& token) const {
    // A unique name such as ":1.42" loses its colon and has its dots replaced, giving "1_42" in
    // the path.
    QString sender = bus_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

// Listens on the new request's path before sending, so a quick answer isn't missed. Only one
// request is followed at a time: the previous path is dropped first, and a late answer there is no
// longer heard.
void PortalGlobalShortcuts::call(const QString& method, const QList<QVariant>& arguments, const QString& token) {
    if (!requestPath_.isEmpty())
        bus_.disconnect(service_, requestPath_, kRequest, QStringLiteral("Response"), this,
                        SLOT(onRequestResponse(uint, QVariantMap)));
    requestPath_ = requestPath(token);
    bus_.connect(service_, requestPath_, kRequest, QStringLiteral("Response"), this,
                 SLOT(onRequestResponse(uint, QVariantMap)));
    QDBusMessage message = QDBusMessage::createMethodCall(service_, kPath, kInterface, method);
    message.setArguments(arguments);
    bus_.asyncCall(message);
}

void PortalGlobalShortcuts::bind(const QList<Shortcut>& shortcuts) {
    pending_ = shortcuts;
    if (available_) return bindPending();
    // A check is already under way, and its callback will bind whatever pending_ holds by then, so
    // the newer list needs no second question.
    if (asking_) return;
    asking_ = true;
    PortalInterfaceCheck::ask(bus_, service_, kInterface, this, [this](bool offered) {
        asking_ = false;
        // Kept whether yes or no, so later binds skip the check.
        available_ = offered;
        bindPending();
    });
}

void PortalGlobalShortcuts::bindPending() {
    if (pending_.isEmpty()) return; // closed while the portal was asked
    if (!*available_) {
        // The empty list tells the listener that no shortcut was granted.
        Q_EMIT bound({});
        return;
    }
    if (hasSession()) {
        bindNow();
        return;
    }
    awaiting_ = QStringLiteral("session");
    // The counter gives each request a path of its own: with tokens_ at 4, this call uses
    // "ondrel5" and "ondrel_session5".
    const QString token = QStringLiteral("ondrel%1").arg(++tokens_);
    call(QStringLiteral("CreateSession"),
         {QVariantMap{{"handle_token", token}, {"session_handle_token", QStringLiteral("ondrel_session%1").arg(tokens_)}}},
         token);
}

void PortalGlobalShortcuts::bindNow() {
    WireShortcuts wire;
    for (const Shortcut& shortcut : pending_) {
        wire.append({shortcut.id, QVariantMap{{"description", shortcut.description},
                                              {"preferred_trigger", shortcut.preferredTrigger}}});
    }
    awaiting_ = QStringLiteral("bind");
    const QString token = QStringLiteral("ondrel%1").arg(++tokens_);
    // The portal fixes the argument order: session, shortcuts, parent window, options.
    call(QStringLiteral("BindShortcuts"),
         {QVariant::fromValue(session_), QVariant::fromValue(wire), QString(), QVariantMap{{"handle_token", token}}},
         token);
}

void PortalGlobalShortcuts::onRequestResponse(uint response, const QVariantMap& results) {
    // Taken and cleared before anything else, because bindNow sets awaiting_ for the next step;
    // clearing it at the end would wipe that out.
    const QString step = awaiting_;
    awaiting_.clear();
    if (response != 0) return; // refused or cancelled: no shortcuts
    if (step == QLatin1String("session")) {
        // The portal sends the handle as a string, although it names an object path.
        session_ = QDBusObjectPath(results.value("session_handle").toString());
        if (hasSession()) bindNow();
        return;
    }
    if (step != QLatin1String("bind")) return;
    QStringList ids;
    const QVariant granted = results.value("shortcuts");
    // Qt leaves a nested structure like this undecoded as a QDBusArgument, so it is unpacked by
    // hand with the operator above. Without such a value ids stays empty and bound is still
    // emitted.
    if (granted.canConvert<QDBusArgument>()) {
        WireShortcuts list;
        granted.value<QDBusArgument>() >> list;
        for (const WireShortcut& shortcut : list) ids.append(shortcut.id);
    }
    Q_EMIT bound(ids);
}

// The id of a shortcut of our own session, empty for anything else.
QString PortalGlobalShortcuts::ownShortcut(const QDBusMessage& message) const {
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2 || !hasSession()) return {};
    // A signal for a different session must not set off our shortcuts, even if the ids happen to
    // be equal.
    if (qdbus_cast<QDBusObjectPath>(args.at(0)) != session_) return {};
    return args.at(1).toString();
}

void PortalGlobalShortcuts::onActivated(const QDBusMessage& message) {
    const QString id = ownShortcut(message);
    if (!id.isEmpty()) Q_EMIT pressed(id);
}

void PortalGlobalShortcuts::onDeactivated(const QDBusMessage& message) {
    const QString id = ownShortcut(message);
    if (!id.isEmpty()) Q_EMIT released(id);
}

void PortalGlobalShortcuts::close() {
    // Cleared even when there is no session yet, so that an interface check still under way finds
    // nothing to bind when it answers.
    pending_.clear();
    if (!hasSession()) return;
    bus_.asyncCall(QDBusMessage::createMethodCall(service_, session_.path(), QStringLiteral("org.freedesktop.portal.Session"),
                                                  QStringLiteral("Close")));
    // The answer to Close isn't awaited. With the path forgotten, signals of the old session still
    // on their way no longer match and are dropped.
    session_ = QDBusObjectPath();
}
