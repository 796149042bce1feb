#pragma once
#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>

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
    // The staged screenshot as an image source, empty when its bytes do not decode as an image.
    Q_INVOKABLE static QString imageSource(const QVariant& pngData);
};
