#pragma once
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QTimer>

struct TrayPresenceTimings {
    int selectionPollMs = 2000; // how often the X tray selection's owner is asked for
};

// Whether the desktop has a tray for the app's icon right now, followed while the app runs: a
// StatusNotifierItem host (the StatusNotifierWatcher's name on the session bus, watched) or an
// XEmbed tray (the owner of the X tray selection, asked again every few seconds: the selection
// has no change notice without an extension).
class TrayPresence : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)

public:
    static inline const QString kWatcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
    using Timings = TrayPresenceTimings;

    explicit TrayPresence(const QDBusConnection& bus = QDBusConnection::sessionBus(), Timings timings = {},
                          QObject* parent = nullptr);
    // The app's one, on the session bus.
    static TrayPresence& shared();

    bool available() const { return statusNotifierHost_ || xembedTray_; }
    bool statusNotifierHost() const { return statusNotifierHost_; }
    bool xembedTray() const { return xembedTray_; }

    // Whether some client owns the X tray selection of the default screen; false off X11.
    static bool xembedTrayOwned();

Q_SIGNALS:
    void availableChanged();

private:
    void setPresence(bool statusNotifierHost, bool xembedTray);

    QDBusServiceWatcher watcher_;
    QTimer poll_;
    bool statusNotifierHost_ = false;
    bool xembedTray_ = false;
};
