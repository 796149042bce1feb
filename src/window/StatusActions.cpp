/*
 * Small helpers the status screens call for work outside QML. They keep no state between calls,
 * and apart from `copyText` they answer with a result; bad input gives false or an empty string.
 */
#include "window/StatusActions.h"
#include "app/EngineController.h"
#include "platform/FolderListing.h"
#include "platform/UrlOpener.h"
#include "window/CoverText.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>


StatusActions::StatusActions(QObject* parent) : QObject(parent) {}

void StatusActions::copyText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

bool StatusActions::openAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    // Strict parsing alone is not enough: "example.org" is a valid URL, but a relative one without
    // a scheme.
    if (!url.isValid() || url.isRelative()) return false;
    return UrlOpener::openInBrowser(url);
}

namespace {
} // namespace

// Climbs from `path` to the first folder that exists and can be listed. If /a/b/c is missing and
// /a/b cannot be listed, the result is /a. The climb ends where a folder is its own parent, as "/"
// and "." are, which keeps the loop finite.
QString StatusActions::folderToOpen(const QString& path) {
    QString dir = QDir::cleanPath(path);
    while (!dir.isEmpty()) {
        if (QFileInfo(dir).isDir() && FolderListing::listable(dir)) return dir;
        const QString parent = QFileInfo(dir).path();
        if (parent == dir) break;
        dir = parent;
    }
    return {};
}

QString StatusActions::openFolder(const QString& path) {
    const QString dir = folderToOpen(path);
    if (dir.isEmpty()) return {};
    // The one place the screens reach the file manager.
    QDesktopServices::openUrl(QUrl::fromLocalFile(dir));
    return dir;
}

QString StatusActions::agentsHomePath() const { return EngineController::agentsHomePath(); }
QString StatusActions::legacyAgentsPath() const { return EngineController::legacyAgentsPath(); }

QString StatusActions::formatted(const QString& pattern, const QStringList& values) const {
    return CoverText::formatted(pattern, values);
}

QString StatusActions::fileName(const QVariant& location) const {
    if (!location.isValid() || location.isNull()) return {};
    const QUrl url = location.toUrl();
    const QString path = url.isLocalFile() ? url.toLocalFile() : location.toString();
    return path.isEmpty() ? QString() : QFileInfo(path).fileName();
}

bool StatusActions::hasResource(const QString& url) const {
    // Qt's file classes name resources with a leading colon, so "qrc:/x.qml" is looked up as
    // ":/x.qml".
    const QUrl parsed(url);
    return parsed.scheme() == QLatin1String("qrc") && QFile::exists(QLatin1Char(':') + parsed.path());
}
