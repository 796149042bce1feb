#pragma once
#include <QString>

// The app's own files: the Sidecar folder (Node runtime, engine, built web interface) next to the
// executable in a build tree, else under the install prefix's data folder; and its version.
namespace AppBundle {
QString executablePath();
QString sidecarDir();
QString version();      // the project's version
QString buildNumber();
QString appVersion();   // "<version> (<build>)"
} // namespace AppBundle
