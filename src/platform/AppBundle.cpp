/*
 * Works out where the program and its data lie from the running executable's path and the
 * environment, anew at each call, and formats the version compiled in.
 */
#include "platform/AppBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace AppBundle {

QString executablePath() {
    const QString path = QCoreApplication::applicationFilePath();
    return path.isEmpty() ? QFileInfo("/proc/self/exe").canonicalFilePath() : path;
}

QString launchablePath() {
    const QString appImage = qEnvironmentVariable("APPIMAGE");
    // A variable that names no existing file is ignored, and the executable is used instead.
    if (!appImage.isEmpty() && QFileInfo(appImage).isFile()) return QFileInfo(appImage).absoluteFilePath();
    return executablePath();
}

QString sidecarDir() {
    const QString exeDir = QFileInfo(executablePath()).absolutePath();
    const QString beside = exeDir + "/Sidecar";
    if (QFileInfo(beside).isDir()) return beside;
    // Returned without checking that it exists: /usr/bin gives /usr/share/ondrel/Sidecar.
    return QDir::cleanPath(exeDir + "/../share/ondrel/Sidecar");
}

QString version() { return QStringLiteral(ONDREL_VERSION); }
QString buildNumber() { return QStringLiteral(ONDREL_BUILD_NUMBER); }
QString appVersion() { return version() + " (" + buildNumber() + ")"; }

} // namespace AppBundle
