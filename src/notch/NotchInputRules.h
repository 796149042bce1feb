#pragma once
#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

struct NotchFolderOption;

// The quick input's rules that are logic, not looks: placeholder, reply chip, send symbol, folder
// colour. The view calls them with the values it holds; agent names are shown as plain text.
class NotchInputRules : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // `name` is the active agent's display name, empty without an agent.
    Q_INVOKABLE static QString inertPlaceholder(const QString& name, bool hostOffline, const QVariant& resumeWhen);
    Q_INVOKABLE static QString placeholder(bool inert, const QString& inertText, bool replying, const QString& name);
    // `agentName` is the name of the roster agent the reply item belongs to, empty when none matches.
    Q_INVOKABLE static QString replyChipLabel(const QVariant& channel, const QString& agentName);
    Q_INVOKABLE static qreal replyChipWidth(bool replying, const QString& agentName);
    Q_INVOKABLE static QString sendSymbol(bool hostOffline, bool brainPaused);
    Q_INVOKABLE static QColor folderColor(const QVariant& inputFolder);
    Q_INVOKABLE static QString folderTooltip(const QString& label);
    Q_INVOKABLE static bool busy(const QString& status);

    // The folder picker's rows: the current-folder row, then the options whose label holds the
    // query (trimmed of spaces and tabs, any case). Each row is a map of rowId, id (absent for the
    // current folder), label and remote.
    static QVariantList folderRows(const QString& query, const QList<NotchFolderOption>& options);
    Q_INVOKABLE static QVariantList folderRowsFor(const QString& query, const QVariantList& options);
    // The picker's highlight after an arrow key: clamped to the rows there are.
    Q_INVOKABLE static int folderHighlightAfter(int highlight, int step, int rowCount);

    // The agent picker's hint line and a tile's tooltip.
    Q_INVOKABLE static QString pickerHint(int agentCount);
    // `number` is 0 for a tile without one; `host` is absent for an agent on this machine.
    Q_INVOKABLE static QString remoteHelp(const QString& name, int number, bool offline, const QVariant& host);
};
