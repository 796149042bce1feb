#pragma once
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// An agent's pixel avatar: rows of characters, each character one cell, and the colour of each
// character as "#RRGGBB". A gadget, so QML reads `rows` and `colors` by name.
struct AgentAvatar {
    Q_GADGET
    Q_PROPERTY(QStringList rows MEMBER rows)
    Q_PROPERTY(QVariantMap colors READ colorsForQml)

public:
    QStringList rows;
    QMap<QString, QString> colors;

    QVariantMap colorsForQml() const {
        QVariantMap map;
        for (auto it = colors.begin(); it != colors.end(); ++it) map.insert(it.key(), it.value());
        return map;
    }

    bool operator==(const AgentAvatar&) const = default;
};
