#pragma once
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// One notification the app wants shown. The identifier is the app's own: showing another with the
// same identifier replaces the one on screen.
struct DesktopNotification {
    QString identifier;
    QString title;
    QString body;
    QVariantMap userInfo; // handed back when the user clicks it
};

// System notifications through the desktop's notification server (org.freedesktop.Notifications).
// A server that answers is what "allowed" means here: without one, requests are dropped quietly.
// Requests go out one at a time, so a second request for an identifier always knows the server's
// id of the first and replaces it.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    static inline const QString kServiceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kObjectPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kDefaultAction = QStringLiteral("default");

    explicit DesktopNotifications(const QString& serviceName = kServiceName,
                                  const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                  int callTimeoutMs = 5000, QObject* parent = nullptr);

    void show(const DesktopNotification& notification);

    // The server's id of the notification on screen for `identifier`, or 0.
    uint serverId(const QString& identifier) const { return serverIds_.value(identifier); }

    // Text made safe for a server that reads markup in the body.
    static QString escapeMarkup(const QString& text);

Q_SIGNALS:
    void clicked(const QString& identifier, const QVariantMap& userInfo);
    void shown(const QString& identifier, uint serverId);
    void dropped(const QString& identifier); // no server answered

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Shown {
        QString identifier;
        QVariantMap userInfo;
    };

    void sendNext();
    void askCapabilitiesThenNotify(const DesktopNotification& notification);
    void notify(const DesktopNotification& notification, const QStringList& capabilities);
    void forget(uint id);

    QString serviceName_;
    QDBusConnection bus_;
    int callTimeoutMs_;
    QQueue<DesktopNotification> queue_;
    bool sending_ = false;
    QHash<QString, uint> serverIds_;
    QHash<uint, Shown> shown_;
};
