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
QString iconsDir();       // $XDG_DATA_HOME/icons
QString agentsHome();     // ~/ondrel/agents
// $XDG_RUNTIME_DIR; without it a folder of this user's alone in the temporary folder, made with
// mode 0700. One found there that is not a real folder of this user with that mode (another user
// may have made it first) is refused: "" and the reason in `refusal`.
QString runtimeDir(QString* refusal = nullptr);
// `path` as a folder only this user can enter: made 0700 when missing, else checked (a real folder,
// not a link, owned by this user, no access for anyone else). False with the reason otherwise.
bool ensurePrivateFolder(const QString& path, QString* refusal);
} // namespace AppPaths
