#pragma once
#include <QString>

// Registers the app as the handler of pombrell:// links for the user: a desktop entry in
// $XDG_DATA_HOME/applications with the scheme's MIME type, made the default through xdg-mime, and
// the icon it names in the user's icon theme folder.
namespace UrlSchemeHandler {
QString desktopEntryPath();
QString iconPath(); // $XDG_DATA_HOME/icons/hicolor/scalable/apps/<app id>.svg
// Writes the entry when it is missing or names another executable, and the icon when it is missing
// or another. Returns true when the entry is in place.
bool ensureRegistered(const QString& executable);
bool unregister(QString* error);
} // namespace UrlSchemeHandler
