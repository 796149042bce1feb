#pragma once
#include "agents/AgentAvatar.h"

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QVariant>
#include <optional>

// One agent as the engine reports it. The optional fields keep an absent value apart from false
// or empty: an absent `needsAttention` is not the same value as false. QML reads the fields by
// name; an absent one reads as undefined.
struct MenuAgent {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString displayName MEMBER displayName)
    Q_PROPERTY(QString emoji MEMBER emoji)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QVariant avatar READ avatarForQml)
    Q_PROPERTY(QVariant needsAttention READ needsAttentionForQml)
    Q_PROPERTY(QVariant hasUnread READ hasUnreadForQml)
    Q_PROPERTY(QVariant muted READ mutedForQml)
    Q_PROPERTY(QVariant host READ hostForQml)
    Q_PROPERTY(QVariant hostSsh READ hostSshForQml)
    Q_PROPERTY(QVariant hostOffline READ hostOfflineForQml)
    Q_PROPERTY(QVariant engine READ engineForQml)

public:
    QString id;
    QString displayName;
    QString emoji;
    QString status;
    std::optional<AgentAvatar> avatar;
    std::optional<bool> needsAttention;
    std::optional<bool> hasUnread;
    std::optional<bool> muted;
    std::optional<QString> host;
    std::optional<bool> hostSsh;
    std::optional<bool> hostOffline;
    std::optional<QString> engine;

    // Null is absent; a required key missing or mistyped, or an optional one present but
    // malformed, and the record does not decode.
    static std::optional<MenuAgent> fromJson(const QJsonValue& value);

    QVariant avatarForQml() const { return avatar ? QVariant::fromValue(*avatar) : QVariant(); }
    QVariant needsAttentionForQml() const { return optional(needsAttention); }
    QVariant hasUnreadForQml() const { return optional(hasUnread); }
    QVariant mutedForQml() const { return optional(muted); }
    QVariant hostForQml() const { return optional(host); }
    QVariant hostSshForQml() const { return optional(hostSsh); }
    QVariant hostOfflineForQml() const { return optional(hostOffline); }
    QVariant engineForQml() const { return optional(engine); }

    bool operator==(const MenuAgent&) const = default;

private:
    template <typename T>
    static QVariant optional(const std::optional<T>& value) {
        return value ? QVariant::fromValue(*value) : QVariant();
    }
};

// A device asking to pair with the local engine; `sas` is the short code compared on both devices.
struct PendingPair {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString ip MEMBER ip)
    Q_PROPERTY(QVariant sas READ sasForQml)

public:
    QString id;
    QString name;
    QString ip;
    std::optional<QString> sas;

    static std::optional<PendingPair> fromJson(const QJsonValue& value);

    QVariant sasForQml() const { return sas ? QVariant(*sas) : QVariant(); }

    bool operator==(const PendingPair&) const = default;
};
