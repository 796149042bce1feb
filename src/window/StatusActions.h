#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

// What the status screens do outside QML: the clipboard, the browser, the file manager, the
// folder paths they name, and their formatted texts. One instance serves every screen.
class StatusActions : public QObject {
    Q_OBJECT
public:
    explicit StatusActions(QObject* parent = nullptr);

    // Replaces whatever the clipboard held with `text` as plain text.
    Q_INVOKABLE void copyText(const QString& text);
    // Opens a web address in the browser; text that is not an absolute address does nothing.
    Q_INVOKABLE bool openAddress(const QString& text);
    // Shows `path` in the file manager: the folder itself when it can be listed, else the nearest
    // folder above it that can (an unreadable folder is then seen from outside). Returns the
    // folder opened, "" when none.
    Q_INVOKABLE QString openFolder(const QString& path);

    Q_INVOKABLE QString agentsHomePath() const;   // ~/ondrel, as of now
    Q_INVOKABLE QString legacyAgentsPath() const; // ~/Documents/ondrel/agents, as of now

    Q_INVOKABLE QString formatted(const QString& pattern, const QStringList& values = {}) const;
    // The last component of a file location (a path or a file URL); "" for none.
    Q_INVOKABLE QString fileName(const QVariant& location) const;
    // Whether a QML file of the app is built in (a view another part of the app may bring).
    Q_INVOKABLE bool hasResource(const QString& url) const;

    static QString folderToOpen(const QString& path);
};
