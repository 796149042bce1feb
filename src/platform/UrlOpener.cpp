#include "platform/UrlOpener.h"

#include <QDesktopServices>

// Qt hands the encoded address to xdg-open (or the portal inside a sandbox) as one argument.
bool UrlOpener::openInBrowser(const QUrl& url) { return QDesktopServices::openUrl(url); }
