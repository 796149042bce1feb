/*
 * Sends every post through one signal and lets each observer's lambda compare the name, so a post
 * reaches all observers and runs only the handlers registered for it.
 */
#include "app/AppNotifications.h"

AppNotifications& AppNotifications::shared() {
    static AppNotifications* instance = new AppNotifications();
    return *instance;
}

void AppNotifications::post(const QString& name, const QVariantMap& userInfo) { Q_EMIT posted(name, userInfo); }

QMetaObject::Connection AppNotifications::observe(const QString& name, QObject* context,
                                                  std::function<void(const QVariantMap&)> handler) {
    return connect(this, &AppNotifications::posted, context,
                   [name, handler = std::move(handler)](const QString& posted, const QVariantMap& info) {
                       if (posted == name) handler(info);
                   });
}

std::optional<QString> AppNotifications::string(const QVariantMap& userInfo, const QString& key) {
    const auto it = userInfo.constFind(key);
    // No conversion: a number 5 under the key counts as absent, while the text "5" is returned.
    if (it == userInfo.constEnd() || it->typeId() != QMetaType::QString) return std::nullopt;
    return it->toString();
}
