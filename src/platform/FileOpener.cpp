#include "platform/FileOpener.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

namespace {
std::function<bool(const QString&)>& hookSlot() {
    static std::function<bool(const QString&)> hook;
    return hook;
}

// Types whose default "open" on a Linux desktop launches something.
const QStringList kRunnableTypes{
    "application/x-executable",      "application/x-sharedlib",     "application/x-pie-executable",
    "application/x-desktop",         "application/x-shellscript",   "application/vnd.appimage",
    "application/x-ms-dos-executable", "application/x-msdownload",  "application/x-perl",
    "application/x-python-code",     "text/x-python",               "text/x-python3",
    "application/x-ruby",            "application/x-csh",           "application/x-java-archive",
    "application/x-flatpak",         "application/vnd.flatpak.ref", "application/x-deb",
};

bool isRunnableType(const QMimeType& type) {
    for (const QString& name : kRunnableTypes) {
        if (type.inherits(name)) return true;
    }
    return false;
}
} // namespace

namespace FileOpener {

bool isRunnable(const QString& filePath) {
    const QFileInfo info(filePath);
    if (info.isDir()) return false;
    // Pipes and devices are never handed on; reading one to learn its type could block.
    if (!info.isFile() || info.isExecutable()) return true;
    const QMimeDatabase mimes;
    // By name as well as by content: a desktop entry named like a picture still launches.
    return isRunnableType(mimes.mimeTypeForFile(info, QMimeDatabase::MatchExtension)) ||
           isRunnableType(mimes.mimeTypeForFile(info, QMimeDatabase::MatchContent));
}

bool open(const QString& filePath) {
    if (!QFileInfo::exists(filePath) || isRunnable(filePath)) return false;
    return openChecked(filePath);
}

bool openChecked(const QString& filePath) {
    if (hookSlot()) return hookSlot()(filePath);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(filePath));
}

void setHookForTesting(std::function<bool(const QString&)> hook) { hookSlot() = std::move(hook); }

} // namespace FileOpener
