#pragma once
#include "notch/NotchFlow.h"

#include <QHash>
#include <QString>
#include <QStringList>

// The activity wings: each agent's open tool calls and sub-agents and its to-do count beside the
// notch, the flash while a meeting's agent works, and the wing's removal after a settled turn.
class NotchWings : public NotchFlow {
    Q_OBJECT

public:
    using NotchFlow::NotchFlow;

    void todos(const QString& agentId, int done, int total);
    void activity(const QString& agentId, bool starts, const QString& toolId, bool isSubagent);
    // The agent's turn ended: its wing goes a moment later unless it is busy again by then.
    void turnSettled(const QString& agentId);
    void flash();

private:
    // Each agent's open tool and sub-agent ids in the wing, oldest first.
    QHash<QString, QStringList> openIds_;
    QPointer<QTimer> flashWork_;
};
