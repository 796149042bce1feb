#include "agents/MenuAgentsModel.h"

MenuAgentsModel::MenuAgentsModel(QObject* parent) : QObject(parent) {}

MenuAgentsModel* MenuAgentsModel::shared() {
    // Lives to the end of the process, like the roster it stands for.
    static MenuAgentsModel* const instance = new MenuAgentsModel();
    return instance;
}

// Every assignment is announced, an unchanged roster too: each poll's roster is news to its
// subscribers (the notch looks for agents that need attention on every one).
void MenuAgentsModel::setAgents(const QList<MenuAgent>& agents) {
    agents_ = agents;
    Q_EMIT agentsChanged();
}
