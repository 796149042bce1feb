#pragma once
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <cerrno>

#include "platform/FolderListing.h"

namespace testfiles {

// Writes a test's file whole, making its folder first; an executable one gets the execute bits.
inline bool writeFile(const QString& path, const QByteArray& bytes, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) return false;
    file.close();
    if (executable) file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    return true;
}

// A test's file whole; empty when it cannot be read.
inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The picture as a PNG file's bytes.
inline QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Puts at `path` a folder this process is refused the listing of: one with no permissions, or,
// for root (whom permissions do not stop), a link to a folder of the system's that refuses even
// root (the memory-map folder of process 1, where the kernel asks for more than root has in a
// container). False when neither can be had here.
inline bool makeUnlistableFolder(const QString& path) {
    const auto listingRefused = [&] {
        const int error = FolderListing::error(path);
        return error == EACCES || error == EPERM;
    };
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (QDir().mkpath(path) && QFile::setPermissions(path, QFileDevice::Permissions()) && listingRefused()) return true;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir(path).removeRecursively();
    return QFile::link(QStringLiteral("/proc/1/map_files"), path) && listingRefused();
}

// Undoes makeUnlistableFolder, so the path can be used (or removed) again.
inline bool removeUnlistableFolder(const QString& path) {
    if (QFileInfo(path).isSymLink()) return QFile::remove(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return QDir(path).removeRecursively();
}

} // namespace testfiles
