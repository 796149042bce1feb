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
// schema is installed; neither present means off. The server is asked without waiting, only while
// its name has an owner: `refresh` sends the question and `isOn` reads the last answer, so a server
// that never answers holds nobody up. GNOME's switch is read from settings kept open (opening them
// costs a round of bus traffic, reading them costs none). Only the server needs asking again and
// again: GNOME's switch, a server taking the name and an answer that changes anything are signalled.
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

    // From the server's last answer, else GNOME's switch.
    bool isOn() const;
    // Asks the server again, unless a question is still out or no server has the name; `answered`
    // runs once the answer (or the call's failure) is in, when this question was sent.
    void refresh(std::function<void()> answered = {});

    // False while no notification server has the name: until the change handler runs, every read
    // would give the same answer.
    bool needsPolling() const { return !serverGone_; }
    // Runs on GNOME's switch changing, on a server taking the name, and on an answer that changes
    // `isOn` or finds the server gone.
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

    // Each source on its own: nullopt when the source has nothing to say (the server: had nothing
    // to say at its last answer, or has not answered yet).
    std::optional<bool> serverInhibited() const { return serverInhibited_; }
    std::optional<bool> gnomeBannersHidden() const;

private:
    GSettings* openGnomeSettings() const;
    void notifyChange() const;
    void takeAnswer(const class QDBusMessage& reply);
    static void gnomeSwitchChanged(GSettings*, const char*, void* probe);

    QString serviceName_;
    QDBusConnection bus_;
    int callTimeoutMs_;
    QString schemaDirectory_;
    std::unique_ptr<QDBusServiceWatcher> serverWatch_;
    bool serverGone_ = false; // the last call found no owner of the name, and none came since
    bool asking_ = false;
    std::optional<bool> serverInhibited_;
    mutable bool gnomeLookedUp_ = false;
    mutable GSettings* gnomeSettings_ = nullptr; // none: the schema or its key is not installed
    std::function<void()> changed_;
};
