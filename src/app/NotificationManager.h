#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "app/AppSettings.h"
class DesktopNotifications;

// Turns the app's "update" page notifications and the notch's requests into system notifications,
// and routes a click on one: a trusted update link to the browser, an in-app path to the main
// window, anything else to the agent and session it concerns.
class NotificationManager : public QObject {
    Q_OBJECT
public:
    using UrlOpener = std::function<void(const QUrl&)>;

    // Without `desktop`, the desktop's own notification server on the session bus.
    explicit NotificationManager(DesktopNotifications* desktop = nullptr, QObject* parent = nullptr);
    ~NotificationManager() override;

    AppSettings* settings() const { return settings_; }
    void setSettings(AppSettings* settings) { settings_ = settings; }

    DesktopNotifications* desktop() const { return desktop_; }
    // Where trusted links go; the desktop's browser unless replaced.
    void setUrlOpener(UrlOpener opener) { openUrl_ = std::move(opener); }

    static bool isTrustedUpdateURL(const QUrl& url);
    static std::optional<QString> inAppPath(const QString& s);
    static QString deepLink(const QString& agentId, const QString& sessionId);

    static inline const QString kUpdateIdentifier = QStringLiteral("app-update");
    static constexpr int kMaxInAppPathLength = 512;

Q_SIGNALS:
    void activationRequested(); // bring the app to the front

private:
    void onShow(const QVariantMap& userInfo);
    void onDeliver(const QVariantMap& userInfo);
    void onClick(const QVariantMap& userInfo);

    DesktopNotifications* desktop_;
    QPointer<AppSettings> settings_;
    UrlOpener openUrl_;
};
