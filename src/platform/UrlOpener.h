#pragma once
#include <QUrl>

// Hands a web address to the desktop's default browser.
namespace UrlOpener {
bool openInBrowser(const QUrl& url);
} // namespace UrlOpener
