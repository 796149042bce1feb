/*
 * Builds each path from the environment on request and creates nothing, except for the private
 * fallback folder of runtimeDir. The XDG folders go through envDir, which falls back to a place
 * under homeDir. ensurePrivateFolder makes or checks a folder and passes its reason for refusing
 * back to the caller.
 */
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString envDir(const char* name, const QString& fallbackUnderHome) {
    const QString value = qEnvironmentVariable(name);
    // A relative value is treated as unset, as the XDG specification asks; otherwise the result
    // would depend on the working directory.
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return AppPaths::homeDir() + "/" + fallbackUnderHome;
}
const QString kAppFolder = QStringLiteral("ondrel");
} // namespace

namespace AppPaths {
QString homeDir() {
    const QString home = qEnvironmentVariable("HOME");
    return home.isEmpty() ? QDir::homePath() : QDir::cleanPath(home);
}
QString configDir() { return envDir("XDG_CONFIG_HOME", ".config") + "/" + kAppFolder; }
QString dataDir() { return envDir("XDG_DATA_HOME", ".local/share") + "/" + kAppFolder; }
QString cacheDir() { return envDir("XDG_CACHE_HOME", ".cache") + "/" + kAppFolder; }
QString stateDir() { return envDir("XDG_STATE_HOME", ".local/state") + "/" + kAppFolder; }
QString logDir() { return stateDir(); }
QString settingsFile() { return configDir() + "/settings.json"; }
QString autostartDir() { return envDir("XDG_CONFIG_HOME", ".config") + "/autostart"; }
QString applicationsDir() { return envDir("XDG_DATA_HOME", ".local/share") + "/applications"; }
QString iconsDir() { return envDir("XDG_DATA_HOME", ".local/share") + "/icons"; }
QString agentsHome() { return homeDir() + "/ondrel/agents"; }
QString runtimeDir(QString* refusal) {
    const QString value = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A value that is set is returned as it stands; the ownership and mode checks below apply to
    // the fallback alone.
    if (!value.isEmpty()) return value;
    // The user id in the name keeps users who share the temporary folder apart, as in
    // /tmp/ondrel-1000.
    const QString fallback = QDir::tempPath() + QStringLiteral("/ondrel-%1").arg(getuid());
    QString why;
    if (ensurePrivateFolder(fallback, &why)) return fallback;
    if (refusal) *refusal = fallback + ": " + why;
    return {};
}

// Creation is tried first and the checks run either way, so a folder just made and one found there
// must pass the same tests. A chmod that fails also shows up there, as a wrong mode.
bool ensurePrivateFolder(const QString& path, QString* refusal) {
    const QByteArray name = QFile::encodeName(path);
    const auto refuse = [refusal](const QString& why) {
        if (refusal) *refusal = why;
        return false;
    };
    // Made here, it is ours; the mode is set outright, whatever the umask left of it.
    if (::mkdir(name.constData(), 0700) == 0) ::chmod(name.constData(), 0700);
    else if (errno != EEXIST) return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info = {};
    // lstat describes the name itself; stat would follow a link and report on its target, so the
    // link test below could never match.
    if (::lstat(name.constData(), &info) != 0) return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(info.st_mode)) return refuse(QStringLiteral("it is a symbolic link"));
    if (!S_ISDIR(info.st_mode)) return refuse(QStringLiteral("it is not a folder"));
    if (info.st_uid != ::getuid()) return refuse(QStringLiteral("it belongs to another user"));
    // The mask covers the setuid, setgid and sticky bits too, so 01700 is refused as well as 0755.
    // The message prints the mode in octal, padded to four digits.
    if ((info.st_mode & 07777) != 0700)
        return refuse(QStringLiteral("its mode is %1, not 0700").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0')));
    return true;
}
} // namespace AppPaths
