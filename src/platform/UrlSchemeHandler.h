#pragma once
#include <QString>

// Registers the app as the handler of pombrell:// links for the user: a desktop entry in
// $XDG_DATA_HOME/applications with the scheme's MIME type, made the default through xdg-mime.
namespace UrlSchemeHandler {
QString desktopEntryPath();
// Writes the entry when it is missing or names another executable. Returns true when it is in place.
bool ensureRegistered(const QString& executable);
bool unregister(QString* error);
} // namespace UrlSchemeHandler
