#pragma once
#include <QString>

// The XDG autostart entry that launches the app at login; its Exec passes --launched-at-login,
// which is how the app tells a login launch.
namespace AutostartEntry {
QString path(); // $XDG_CONFIG_HOME/autostart/<app id>.desktop
bool install(const QString& executable, QString* error);
bool remove(QString* error);
bool isInstalled();
QString desktopEntryText(const QString& executable, bool atLogin);
// Quotes one argument for a desktop entry's Exec key.
QString quoteExecArgument(const QString& argument);
} // namespace AutostartEntry
