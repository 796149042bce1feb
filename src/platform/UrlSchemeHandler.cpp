#include "platform/UrlSchemeHandler.h"
#include "platform/AppPaths.h"
#include "platform/AutostartEntry.h"
#include "platform/ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace UrlSchemeHandler {

QString desktopEntryPath() { return AppPaths::applicationsDir() + QStringLiteral("/" ONDREL_APP_ID ".desktop"); }

bool ensureRegistered(const QString& executable) {
    const QByteArray wanted = AutostartEntry::desktopEntryText(executable, false).toUtf8();
    QFile current(desktopEntryPath());
    if (current.open(QIODevice::ReadOnly) && current.readAll() == wanted) return true;
    current.close();
    if (!QDir().mkpath(AppPaths::applicationsDir())) return false;
    QSaveFile file(desktopEntryPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    file.write(wanted);
    if (!file.commit()) return false;
    const QString xdgMime = ProcessRunner::findExecutable("xdg-mime");
    if (!xdgMime.isEmpty())
        ProcessRunner::run(xdgMime, {"default", ONDREL_APP_ID ".desktop", "x-scheme-handler/pombrell"}, 5000);
    return true;
}

bool unregister(QString* error) {
    QFile file(desktopEntryPath());
    if (!file.exists()) return true;
    if (file.remove()) return true;
    if (error) *error = file.errorString();
    return false;
}

} // namespace UrlSchemeHandler
