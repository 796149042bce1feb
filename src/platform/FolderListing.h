#pragma once
#include <QString>

// Whether a folder's entries can be read. Opening a folder is not enough: some refuse only the
// reading of what follows "." and "..".
namespace FolderListing {

// 0 when every entry can be read, else why not (an errno value: EACCES, ENOTDIR, ENOENT…).
int error(const QString& path);
inline bool listable(const QString& path) { return error(path) == 0; }

} // namespace FolderListing
