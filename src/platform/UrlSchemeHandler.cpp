/*
 * Keeps a desktop entry and an icon current on disk, writing a file only when its bytes differ,
 * and runs xdg-mime only after the entry was newly written. Repeated calls with the same
 * executable therefore just read and compare. unregister() removes the entry alone and leaves the
 * icon.
 */
#include "platform/UrlSchemeHandler.h"
#include "platform/AppPaths.h"
#include "platform/AutostartEntry.h"
#include "platform/ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace UrlSchemeHandler {

namespace {
enum class Write { unchanged, written, failed };

// Writes `bytes` to `path` unless it holds them already.
Write writeWhenDifferent(const QString& path, const QByteArray& bytes) {
    QFile current(path);
    // A missing or unreadable file falls through to the write.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == bytes) return Write::unchanged;
    current.close();
    if (!QDir().mkpath(QFileInfo(path).path())) return Write::failed;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return Write::failed;
    // QSaveFile remembers a failed write: commit() then returns false and the old file stays as it
    // was.
    file.write(bytes);
    return file.commit() ? Write::written : Write::failed;
}

void ensureIcon() {
    QFile icon(QStringLiteral(":/icons/app-icon.svg"));
    // The result is dropped on purpose of the return value: registration succeeds or fails by the
    // desktop entry alone.
    if (icon.open(QIODevice::ReadOnly)) writeWhenDifferent(iconPath(), icon.readAll());
}
} // namespace

QString desktopEntryPath() { return AppPaths::applicationsDir() + QStringLiteral("/" ONDREL_APP_ID ".desktop"); }
QString iconPath() { return AppPaths::iconsDir() + QStringLiteral("/hicolor/scalable/apps/" ONDREL_APP_ID ".svg"); }

bool ensureRegistered(const QString& executable) {
    ensureIcon();
    const Write entry = writeWhenDifferent(desktopEntryPath(), AutostartEntry::desktopEntryText(executable, false).toUtf8());
    // An unchanged entry returns true without running xdg-mime, so a default the user has since
    // given to another program is not taken back.
    if (entry != Write::written) return entry == Write::unchanged;
    const QString xdgMime = ProcessRunner::findExecutable("xdg-mime");
    if (!xdgMime.isEmpty())
        ProcessRunner::run(xdgMime, {"default", ONDREL_APP_ID ".desktop", "x-scheme-handler/pombrell"}, 5000);
    return true;
}

bool unregister(QString* error) {
    QFile file(desktopEntryPath());
    // An entry that is already gone counts as success and leaves `error` untouched.
    if (!file.exists()) return true;
    if (file.remove()) return true;
    if (error) *error = file.errorString();
    return false;
}

} // namespace UrlSchemeHandler
