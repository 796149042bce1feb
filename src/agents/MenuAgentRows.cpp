/*
 * Presents a roster of agents as list rows and keeps view updates as small as the change allows.
 * follow() ties it to a MenuAgentsModel, whose signals lead to setRoster() for a whole roster and
 * replaceAt() for one agent. rowsById_ maps ids to rows so that moving the top mark needs no scan;
 * it has to be rebuilt by reindex() whenever an id changes its row.
 */
#include "agents/MenuAgentRows.h"
#include "common/AgentStatus.h"
#include "agents/MenuAgentsModel.h"

#include <algorithm>
#include <utility>

MenuAgentRows::MenuAgentRows(QObject* parent) : QAbstractListModel(parent) {}

// The list is flat: a valid parent is itself a row, and rows have no children.
int MenuAgentRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant MenuAgentRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size()) return {};
    const MenuAgent& agent = rows_.at(index.row());
    switch (role) {
    case AgentIdRole:
        return agent.id;
    case Qt::DisplayRole:
    case DisplayNameRole:
        return agent.displayName;
    case StatusRole:
        return agent.status;
    case AvatarRole:
        return agent.avatarForQml();
    case MarkRole:
        return markFor(agent);
    case BusyRole:
        return agentIsBusy(agent.status);
    case StatusColorRole:
        return MenuAgentsModel::statusColor(agent.status);
    case TopRowRole:
        // Without the empty check, an agent with an empty id would count as the top one while no
        // top is set.
        return !topId_.isEmpty() && agent.id == topId_;
    case HostRole:
        return agent.hostForQml();
    case HostSshRole:
        return agent.hostSsh.value_or(false);
    case HostOfflineRole:
        return agent.hostOffline.value_or(false);
    case AccentRole:
        // Without an avatar the value is an invalid QVariant, so QML can tell "no accent" from a
        // colour.
        return agent.avatar ? agent.avatar->accentColor() : QVariant();
    default:
        return {};
    }
}

QHash<int, QByteArray> MenuAgentRows::roleNames() const {
    return {{AgentIdRole, "agentId"},   {DisplayNameRole, "displayName"}, {StatusRole, "status"},
            {AvatarRole, "avatar"},     {MarkRole, "mark"},               {BusyRole, "busy"},
            {StatusColorRole, "statusColor"}, {TopRowRole, "topRow"},
            {HostRole, "host"},         {HostSshRole, "hostSsh"},         {HostOfflineRole, "hostOffline"},
            {AccentRole, "accent"}};
}

QString MenuAgentRows::markFor(const MenuAgent& agent) {
    if (agent.needsAttention.value_or(false)) return QStringLiteral("attention");
    if (agent.hasUnread.value_or(false)) return QStringLiteral("unread");
    return QString();
}

bool MenuAgentRows::setRoster(const QList<MenuAgent>& roster) {
    // Compares ids in order only. The size check comes first because this form of std::equal reads
    // as many elements from rows_ as the roster has.
    const bool sameRows = roster.size() == rows_.size() &&
                          std::equal(roster.cbegin(), roster.cend(), rows_.cbegin(),
                                     [](const MenuAgent& a, const MenuAgent& b) { return a.id == b.id; });
    if (!sameRows) {
        const bool countMoved = roster.size() != rows_.size();
        beginResetModel();
        rows_ = roster;
        // Rebuilt inside the reset, so views that ask again after endResetModel() find rows and
        // index in agreement.
        reindex();
        endResetModel();
        if (countMoved) Q_EMIT countChanged();
        Q_EMIT rosterChanged();
        return true;
    }
    bool changed = false;
    for (qsizetype i = 0; i < roster.size(); ++i) {
        if (roster.at(i) == rows_.at(i)) continue;
        // The id at this row is the same as before, so rowsById_ stays valid without a reindex.
        rows_[i] = roster.at(i);
        const QModelIndex at = index(int(i));
        Q_EMIT dataChanged(at, at);
        changed = true;
    }
    if (changed) Q_EMIT rosterChanged();
    return changed;
}

void MenuAgentRows::replaceAt(qsizetype i, const MenuAgent& agent) {
    // An index out of range or an equal record is ignored, so an unchanged agent causes no
    // repaint.
    if (i < 0 || i >= rows_.size() || rows_.at(i) == agent) return;
    const bool idMoved = rows_.at(i).id != agent.id;
    rows_[i] = agent;
    if (idMoved) reindex();
    const QModelIndex at = index(int(i));
    Q_EMIT dataChanged(at, at);
}

void MenuAgentRows::setTopId(const QString& id) {
    if (id == topId_) return;
    // The new id is stored before either signal goes out, because views answer dataChanged by
    // calling data(), which compares with topId_. The old rows then lose the mark and the new ones
    // gain it.
    const QString old = std::exchange(topId_, id);
    rowsOfIdChanged(old, {TopRowRole});
    rowsOfIdChanged(id, {TopRowRole});
}

void MenuAgentRows::follow(MenuAgentsModel& agents) {
    // Takes the present roster first, since the connections report only later changes. With this
    // object as context, they end when either side is destroyed.
    setRoster(agents.agents());
    connect(&agents, &MenuAgentsModel::rosterReplaced, this, [this, &agents] { setRoster(agents.agents()); });
    connect(&agents, &MenuAgentsModel::agentReplaced, this, [this, &agents](qsizetype index) {
        if (index < agents.agents().size()) replaceAt(index, agents.agents().at(index));
    });
}

QString MenuAgentRows::idAt(int row) const { return row >= 0 && row < rows_.size() ? rows_.at(row).id : QString(); }

void MenuAgentRows::reindex() {
    rowsById_.clear();
    rowsById_.reserve(rows_.size());
    for (qsizetype i = 0; i < rows_.size(); ++i) rowsById_.insert(rows_.at(i).id, int(i));
}

void MenuAgentRows::rowsOfIdChanged(const QString& id, const QList<int>& roles) {
    if (id.isEmpty()) return;
    // Duplicate ids are adjacent in a QMultiHash, so the walk from the first match reaches each
    // row with this id and ends at the first other key.
    for (auto it = rowsById_.constFind(id); it != rowsById_.cend() && it.key() == id; ++it) {
        const QModelIndex at = index(it.value());
        Q_EMIT dataChanged(at, at, roles);
    }
}
