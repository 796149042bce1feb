#pragma once
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <optional>

// A notification server of the tests' own on the session bus, on a connection of its own so the
// app's calls really cross the bus. Each one owns a fresh bus name (see uniqueServiceName), so
// test programs running side by side on one bus never reach each other's server.
class TestNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
    Q_PROPERTY(bool Inhibited READ inhibited SCRIPTABLE true)
public:
    struct Call {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint returnedId = 0;
    };

    static QString uniqueServiceName();

    explicit TestNotificationServer(QStringList capabilities = {"actions", "body", "body-markup"},
                                    QObject* parent = nullptr);
    ~TestNotificationServer() override;

    // Takes the bus name; false when the bus refused it.
    bool registerAs(const QString& serviceName);
    void unregister();

    const QList<Call>& calls() const { return calls_; }
    void setCapabilities(const QStringList& capabilities) { capabilities_ = capabilities; }
    // The do-not-disturb property some servers have: registerAs puts it on the bus only when it
    // was given a value before. A caller that reads it synchronously blocks its thread, so such a
    // server has to answer from a thread of its own (moveToThread); the value may change meanwhile.
    void setInhibited(std::optional<bool> inhibited) {
        hasInhibited_ = hasInhibited_ || inhibited.has_value();
        inhibited_ = inhibited.value_or(false);
    }
    bool inhibited() const { return inhibited_; }

    bool isOpen(uint id) const { return open_.contains(id); }
    int openCount() const { return open_.size(); }

    // What a user's click and the server's own closing look like on the bus.
    void click(uint id, const QString& actionKey = QStringLiteral("default"));
    void close(uint id, uint reason = 2);
    // Returns once the bus has taken in everything this server sent before.
    void roundTrip();

    // The protocol's methods and signals, the only members put on the bus.
public Q_SLOTS:
    Q_SCRIPTABLE QStringList GetCapabilities();
    Q_SCRIPTABLE uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                             const QString& body, const QStringList& actions, const QVariantMap& hints,
                             int expireTimeout);
    Q_SCRIPTABLE void CloseNotification(uint id);
    Q_SCRIPTABLE QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

Q_SIGNALS:
    Q_SCRIPTABLE void NotificationClosed(uint id, uint reason);
    Q_SCRIPTABLE void ActionInvoked(uint id, const QString& actionKey);
    void notified(); // a Notify call arrived

private:
    QDBusConnection bus_;
    QString serviceName_;
    QStringList capabilities_;
    QList<Call> calls_;
    QSet<uint> open_;
    uint nextId_ = 1;
    bool hasInhibited_ = false;
    std::atomic<bool> inhibited_ = false;
};
