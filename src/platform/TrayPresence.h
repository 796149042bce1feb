#pragma once
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>

class SelectionOwnerWatch;

// Whether the desktop has a tray for the app's icon right now, followed while the app runs: a
// StatusNotifierItem host (the StatusNotifierWatcher's name on the session bus, watched) or an
// XEmbed tray (the owner of the X tray selection, followed through its owner-change events).
class TrayPresence : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)

public:
    static inline const QString kWatcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
    explicit TrayPresence(const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    // The app's one, on the session bus.
    static TrayPresence& shared();

    bool available() const { return statusNotifierHost_ || xembedTray_; }
    bool statusNotifierHost() const { return statusNotifierHost_; }
    bool xembedTray() const { return xembedTray_; }

Q_SIGNALS:
    void availableChanged();

private:
    void setPresence(bool statusNotifierHost, bool xembedTray);

    QDBusServiceWatcher watcher_;
    SelectionOwnerWatch* xembedTrayOwner_;
    bool statusNotifierHost_ = false;
    bool xembedTray_ = false;
};
