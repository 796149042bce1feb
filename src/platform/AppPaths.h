#pragma once
#include <QString>

// XDG base directories for the app's own files; all of them follow HOME and the XDG variables
// at call time, so tests can point them at a temporary home.
namespace AppPaths {
QString homeDir();
QString configDir();      // $XDG_CONFIG_HOME/ondrel
QString dataDir();        // $XDG_DATA_HOME/ondrel
QString cacheDir();       // $XDG_CACHE_HOME/ondrel
QString stateDir();       // $XDG_STATE_HOME/ondrel (also the log folder)
QString logDir();
QString settingsFile();   // configDir()/settings.json
QString autostartDir();   // $XDG_CONFIG_HOME/autostart
QString applicationsDir(); // $XDG_DATA_HOME/applications
QString agentsHome();     // ~/ondrel/agents
QString runtimeDir();     // $XDG_RUNTIME_DIR, else a folder under /tmp of the user's own
} // namespace AppPaths
