#include "platform/AppPaths.h"

#include <QDir>
#include <QtGlobal>
#include <unistd.h>

namespace {
QString envDir(const char* name, const QString& fallbackUnderHome) {
    const QString value = qEnvironmentVariable(name);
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
QString agentsHome() { return homeDir() + "/ondrel/agents"; }
QString runtimeDir() {
    const QString value = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!value.isEmpty()) return value;
    return QStringLiteral("/tmp/ondrel-%1").arg(getuid());
}
} // namespace AppPaths
