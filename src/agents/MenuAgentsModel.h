#pragma once
#include "agents/MenuAgent.h"

#include <QList>
#include <QObject>

// The shared agent roster, in the engine's order.
class MenuAgentsModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<MenuAgent> agents READ agents WRITE setAgents NOTIFY agentsChanged)

public:
    static MenuAgentsModel* shared();

    const QList<MenuAgent>& agents() const { return agents_; }
    void setAgents(const QList<MenuAgent>& agents);

Q_SIGNALS:
    void agentsChanged();

private:
    explicit MenuAgentsModel(QObject* parent = nullptr);

    QList<MenuAgent> agents_;
};
