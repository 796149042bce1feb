#pragma once
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

// System-wide shortcuts through the desktop portal's GlobalShortcuts interface, for a Wayland
// session where no X11 key grab reaches other programs. One session binds every shortcut; the
// desktop may ask the user to confirm or change the keys.
class PortalGlobalShortcuts : public QObject {
    Q_OBJECT
public:
    struct Shortcut {
        QString id;
        QString description;
        QString preferredTrigger; // in the portal's own key notation: "CTRL+ALT+space"
    };

    static constexpr const char* kService = "org.freedesktop.portal.Desktop";

    explicit PortalGlobalShortcuts(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                   const QString& service = QString::fromLatin1(kService), QObject* parent = nullptr);

    // Creates the session and binds the shortcuts; `bound` reports the ids the portal granted,
    // none where the bus has no portal with the interface. Nothing waits on the bus: the first bind
    // asks whether the interface is there, and goes on once the answer is in.
    void bind(const QList<Shortcut>& shortcuts);
    // Whether the portal offers the interface; unknown until the first bind's answer.
    std::optional<bool> isAvailable() const { return available_; }
    // Closes the session: no more activations arrive.
    void close();
    bool hasSession() const { return !session_.path().isEmpty(); }

Q_SIGNALS:
    void bound(const QStringList& ids);
    void pressed(const QString& id);
    void released(const QString& id);

private Q_SLOTS:
    void onActivated(const QDBusMessage& message);
    void onDeactivated(const QDBusMessage& message);
    void onRequestResponse(uint response, const QVariantMap& results);

private:
    QString requestPath(const QString& token) const;
    QString ownShortcut(const QDBusMessage& message) const;
    void call(const QString& method, const QList<QVariant>& arguments, const QString& token);
    void bindNow();
    void bindPending();

    QDBusConnection bus_;
    QString service_;
    QDBusObjectPath session_;
    std::optional<bool> available_;
    bool asking_ = false;
    QList<Shortcut> pending_;
    QString awaiting_; // "session" or "bind" while a request is open
    QString requestPath_;
    int tokens_ = 0;
};
