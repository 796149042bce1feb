#pragma once
#include "agents/MenuAgent.h"
#include "notch/NotchRecords.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// The collapsed chrome's rules that are logic, not looks: the face size, the busy face's palette,
// which item the right wing shows, and the texts of its widgets. Agent text stays plain text.
class NotchChromeRules : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The colours of an agent's avatar, one per colour entry; cyan alone without any.
    static QList<QColor> palette(const std::optional<MenuAgent>& agent);
    Q_INVOKABLE static QVariantList paletteFor(const QVariant& agent);
    // The face's side in a band of this height.
    Q_INVOKABLE static qreal faceSize(qreal notchH);

    // Running tool calls, sub-agents or a task list: something to show in the wing.
    static bool hasActivity(const WingActivity& activity);
    Q_INVOKABLE static bool hasActivityFor(const QVariant& activity);
    // The right wing's item: "engine", "recording", "activity", "record" or "" for nothing.
    Q_INVOKABLE static QString rightWingItem(bool engineFlash, bool recording, bool wingFlash, bool activity,
                                             bool topAgent);
    // The compact activity indicator: kind ("subs", "todos", "tools" or ""), the count text beside
    // its symbol (empty for a single tool call), its tooltip and, for tasks, whether all are done.
    static QVariantMap indicator(const WingActivity& activity);
    Q_INVOKABLE static QVariantMap indicatorFor(const QVariant& activity);
    // The engine badge for an engine kind: label, symbol (may be empty), colour, tooltip and
    // whether it is the outlined API badge.
    Q_INVOKABLE static QVariantMap engineBadge(const QString& kind);

    Q_INVOKABLE static QString offlineTip(const QVariant& agent);
    Q_INVOKABLE static QString stickyTip(int count);
    Q_INVOKABLE static QString healthTip(const QVariant& title);
};
