#pragma once
#include <QDBusConnection>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QDBusServiceWatcher;
typedef struct _GSettings GSettings;

// Whether the desktop holds notifications back (do not disturb). The notification server's own
// "Inhibited" property says so where it has one; else GNOME's banner switch, when its settings
// schema is installed; neither present means off. A read asks the server with a short synchronous
// call, only while the server's name has an owner; GNOME's switch is read from settings kept open
// (opening them costs a round of bus traffic, reading them costs none). Only the server needs asking
// again and again: GNOME's switch and a server taking the name are signalled.
class DoNotDisturbProbe {
public:
    static inline const QString kServiceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kObjectPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kGnomeSchema = QStringLiteral("org.gnome.desktop.notifications");
    static inline const QString kGnomeBannersKey = QStringLiteral("show-banners");

    // `schemaDirectory` empty reads the system's installed schemas; a folder of compiled schemas
    // reads those alone (with their defaults), which is how tests bring a GNOME schema of their own.
    explicit DoNotDisturbProbe(const QString& serviceName = kServiceName,
                               const QDBusConnection& bus = QDBusConnection::sessionBus(), int callTimeoutMs = 250,
                               const QString& schemaDirectory = {});

    ~DoNotDisturbProbe();
    DoNotDisturbProbe(const DoNotDisturbProbe&) = delete;
    DoNotDisturbProbe& operator=(const DoNotDisturbProbe&) = delete;

    bool isOn() const;

    // False while no notification server has the name: until the change handler runs, every read
    // would give the same answer.
    bool needsPolling() const { return !serverGone_; }
    // Runs on GNOME's switch changing and on a server taking the name.
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

    // Each source on its own: nullopt when the source has nothing to say.
    std::optional<bool> serverInhibited() const;
    std::optional<bool> gnomeBannersHidden() const;

private:
    GSettings* openGnomeSettings() const;
    void notifyChange() const;
    static void gnomeSwitchChanged(GSettings*, const char*, void* probe);

    QString serviceName_;
    QDBusConnection bus_;
    int callTimeoutMs_;
    QString schemaDirectory_;
    std::unique_ptr<QDBusServiceWatcher> serverWatch_;
    mutable bool serverGone_ = false; // the last call found no owner of the name, and none came since
    mutable bool gnomeLookedUp_ = false;
    mutable GSettings* gnomeSettings_ = nullptr; // none: the schema or its key is not installed
    std::function<void()> changed_;
};
