/*
 * Reads a folder through to its end and returns the errno that stopped it, or 0.
 */
#include "platform/FolderListing.h"

#include <QFile>
#include <cerrno>
#include <dirent.h>

namespace FolderListing {

int error(const QString& path) {
    DIR* listing = ::opendir(QFile::encodeName(path).constData());
    if (!listing) return errno;
    // `readdir` returns null both at the end and on failure; only errno tells them apart.
    errno = 0;
    while (::readdir(listing)) {}
    const int failed = errno;
    ::closedir(listing);
    return failed;
}

} // namespace FolderListing
