#pragma once
#include <QString>

// The app's own files: the Sidecar folder (Node runtime, engine, built web interface) next to the
// executable in a build tree, else under the install prefix's data folder; and its version.
namespace AppBundle {
QString executablePath();
// What a desktop entry (autostart, the link handler) should start: run from an AppImage, the
// AppImage file itself ($APPIMAGE), since the executable lives in a mount that ends with the
// process; else the executable.
QString launchablePath();
QString sidecarDir();
QString version();      // the project's version
QString buildNumber();
QString appVersion();   // "<version> (<build>)"
} // namespace AppBundle
