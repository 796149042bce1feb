#pragma once
#include "agents/MenuAgent.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

class MenuAgentsModel;

// The roster as a list model, for the tray window's agent rows and the notch's agent picker: a push
// for one agent changes that row only, a roster that differs in a few agents changes those rows,
// and the top mark moves between two rows without a scan of the roster. Only a roster with other
// ids or another order resets it.
class MenuAgentRows : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        AgentIdRole = Qt::UserRole + 1,
        DisplayNameRole,
        StatusRole,
        AvatarRole,
        MarkRole,
        BusyRole,
        StatusColorRole,
        TopRowRole,
        HostRole,
        HostSshRole,
        HostOfflineRole,
        AccentRole,
    };
    Q_ENUM(Role)

    explicit MenuAgentRows(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(rows_.size()); }
    const QList<MenuAgent>& agents() const { return rows_; }
    QString topId() const { return topId_; }

    // True when anything the rows show changed.
    bool setRoster(const QList<MenuAgent>& roster);
    // One agent replaced in place, at the index it has in the roster.
    void replaceAt(qsizetype index, const MenuAgent& agent);
    // The id of the row marked as the top one; empty for none.
    void setTopId(const QString& id);
    // Takes every roster the model publishes, and each agent it replaces in place.
    void follow(MenuAgentsModel& agents);

    // The id of the agent at `row`, empty past the end.
    Q_INVOKABLE QString idAt(int row) const;

    // "attention", "unread" or "" (none): at most one mark per row, attention first.
    static QString markFor(const MenuAgent& agent);

Q_SIGNALS:
    void countChanged();
    void rosterChanged(); // after a roster that changed anything the rows show

private:
    void reindex();
    void rowsOfIdChanged(const QString& id, const QList<int>& roles);

    QList<MenuAgent> rows_;
    QMultiHash<QString, int> rowsById_;
    QString topId_;
};
