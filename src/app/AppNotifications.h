#pragma once
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

// The app's in-process notification centre: named posts with string-valued user info.
namespace AppNotificationNames {
inline const QString openSettings = QStringLiteral("com.pombrell.openSettings");
inline const QString showAgentNotification = QStringLiteral("com.pombrell.showAgentNotification");
inline const QString deliverOsNotification = QStringLiteral("com.pombrell.deliverOsNotification");
inline const QString openAgentSession = QStringLiteral("com.pombrell.openAgentSession");
inline const QString reopenMainWindow = QStringLiteral("com.pombrell.reopenMainWindow");
inline const QString installSkill = QStringLiteral("com.pombrell.installSkill");
inline const QString openHealthProblems = QStringLiteral("com.pombrell.openHealthProblems");
inline const QString notchEscape = QStringLiteral("NotchEscape");
} // namespace AppNotificationNames

class AppNotifications : public QObject {
    Q_OBJECT
public:
    static AppNotifications& shared();

    Q_INVOKABLE void post(const QString& name, const QVariantMap& userInfo = {});

    // Calls `handler` for every post of `name` while `context` lives.
    QMetaObject::Connection observe(const QString& name, QObject* context,
                                    std::function<void(const QVariantMap&)> handler);

    // A user-info value as its readers see it: a missing key or a value that is not a string is absent.
    static std::optional<QString> string(const QVariantMap& userInfo, const QString& key);

Q_SIGNALS:
    void posted(const QString& name, const QVariantMap& userInfo);

private:
    using QObject::QObject;
};
