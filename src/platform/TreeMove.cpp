/*
 * Moves a folder by a plain rename where that works, and across file systems by copying, comparing
 * and renaming. copyTree fills a staging folder beside the target, differences checks it against
 * the original, a rename puts it in place, and only then is the original removed. That order keeps
 * the original whole until a checked copy stands at the target. The helpers report errors as text,
 * with empty meaning success, and failed() deletes the staging folder when the copy, the
 * comparison or the last rename fails.
 */
#include "platform/TreeMove.h"

#include <QFile>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {
fs::path toStd(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }
QString fromStd(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.native())); }
QString describe(const std::error_code& error) { return QString::fromLocal8Bit(error.message().c_str()); }
QString at(const fs::path& path, const QString& what) { return QStringLiteral("%1: %2").arg(fromStd(path), what); }
QString at(const fs::path& path, const std::error_code& error) { return at(path, describe(error)); }

const QString kCancelled = QStringLiteral("the move was cut short");

// These kinds are refused, not skipped: one such entry ends the copy, and the original stays as it
// was.
QString kindOf(fs::file_type type) {
    switch (type) {
    case fs::file_type::fifo: return QStringLiteral("a named pipe cannot be moved to another file system");
    case fs::file_type::socket: return QStringLiteral("a socket cannot be moved to another file system");
    case fs::file_type::block:
    case fs::file_type::character: return QStringLiteral("a device file cannot be moved to another file system");
    default: return QStringLiteral("an entry of an unknown kind cannot be moved to another file system");
    }
}

// The original's access and modification times on the copy; a link's own times where the file
// system keeps them.
std::error_code keepTimes(const fs::path& original, const fs::path& copy, bool link) {
    struct stat info {};
    // lstat reads a link's own times, not those of what it points to.
    if (::lstat(original.c_str(), &info) != 0) return {errno, std::generic_category()};
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    // The flag keeps the call from touching a link's target. A failure on a link is let pass, one
    // on a file or folder is reported.
    if (::utimensat(AT_FDCWD, copy.c_str(), times, link ? AT_SYMLINK_NOFOLLOW : 0) == 0 || link) return {};
    return {errno, std::generic_category()};
}

// One entry of the tree at its place in the copy; empty on success, else what failed and where.
QString copyEntry(const fs::directory_entry& entry, const fs::path& target) {
    std::error_code error;
    // The status is read without following links, so a link to a folder is recreated as a link and
    // its target's content is not copied.
    const fs::file_status status = entry.symlink_status(error);
    if (error) return at(entry.path(), error);
    switch (status.type()) {
    // Given the original as second path, the call creates the new folder with the original's
    // attributes.
    case fs::file_type::directory: fs::create_directory(target, entry.path(), error); break;
    case fs::file_type::regular: fs::copy_file(entry.path(), target, error); break;
    case fs::file_type::symlink: fs::copy_symlink(entry.path(), target, error); break;
    default: return at(entry.path(), kindOf(status.type()));
    }
    if (error) return at(target, error);
    // A folder's time is set once its content is in: writing into it moves the time on.
    if (status.type() == fs::file_type::directory) return {};
    if ((error = keepTimes(entry.path(), target, status.type() == fs::file_type::symlink))) return at(target, error);
    return {};
}

// The folder `from` copied to `to`, every entry with its times; empty on success.
QString copyTree(const fs::path& from, const fs::path& to, const CancelFlag& cancel) {
    std::error_code error;
    fs::create_directory(to, from, error);
    if (error) return at(to, error);
    // Folders are collected in visiting order, each one before the folders inside it, so their
    // times can be set after all copying.
    std::vector<std::pair<fs::path, fs::path>> folders{{from, to}};
    // An iterator that fails becomes the end iterator and can no longer name its place, so the
    // last path reached is kept for the message.
    fs::path last = from;
    for (auto it = fs::recursive_directory_iterator(from, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (cancel.isCancelled()) return kCancelled;
        last = it->path();
        // With from /a/src, the entry /a/src/x/y has the relative path x/y and lands at x/y under
        // the copy's root.
        const fs::path target = to / it->path().lexically_relative(from);
        if (const QString failed = copyEntry(*it, target); !failed.isEmpty()) return failed;
        // is_directory follows links, so the second test keeps links to folders out of the list;
        // copyEntry has already dealt with their times.
        if (it->is_directory(error) && !it->is_symlink(error)) folders.emplace_back(it->path(), target);
    }
    if (error) return at(last, error);
    // Nothing is written into the folders any more, so the times set here last. Going backwards
    // handles inner folders before the ones holding them.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
        if ((error = keepTimes(folder->first, folder->second, false))) return at(folder->second, error);
    return {};
}

bool sameBytes(const fs::path& a, const fs::path& b) {
    std::ifstream left(a, std::ios::binary);
    std::ifstream right(b, std::ios::binary);
    if (!left || !right) return false;
    constexpr std::streamsize kChunk = 1 << 16;
    std::string x(kChunk, '\0');
    std::string y(kChunk, '\0');
    while (left && right) {
        left.read(x.data(), kChunk);
        right.read(y.data(), kChunk);
        // A file of 70000 bytes is read as 65536 and then 4464 bytes. Only the bytes just read are
        // compared, as the buffers' tails still hold the chunk before.
        if (left.gcount() != right.gcount()) return false;
        if (x.compare(0, size_t(left.gcount()), y, 0, size_t(right.gcount())) != 0) return false;
    }
    // Both files must have been read to their end; a stream that stopped for another reason counts
    // as a difference.
    return left.eof() && right.eof();
}

// Empty when `copy` holds exactly what `original` holds (folders, files with their bytes, links
// with their targets); else the first difference.
QString differences(const fs::path& original, const fs::path& copy, const CancelFlag& cancel) {
    std::error_code error;
    size_t originals = 0;
    for (auto it = fs::recursive_directory_iterator(original, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (cancel.isCancelled()) return kCancelled;
        ++originals;
        const fs::path relative = it->path().lexically_relative(original);
        const fs::path twin = copy / relative;
        const fs::file_status mine = it->symlink_status();
        const fs::file_status theirs = fs::symlink_status(twin, error);
        // A missing twin has a different type from the original's entry, so this covers both
        // absent entries and changed kinds.
        if (error || mine.type() != theirs.type()) return at(twin, QStringLiteral("the copy is missing or differs"));
        if (fs::is_symlink(mine) && fs::read_symlink(it->path(), error) != fs::read_symlink(twin, error))
            return at(twin, QStringLiteral("the copied link differs"));
        // Sizes are compared first, which spares reading the content of files that cannot match.
        if (fs::is_regular_file(mine) && (fs::file_size(it->path(), error) != fs::file_size(twin, error) ||
                                          !sameBytes(it->path(), twin)))
            return at(twin, QStringLiteral("the copy differs"));
        if (error) return at(it->path(), error);
    }
    if (error) return at(original, error);
    size_t copies = 0;
    for (auto it = fs::recursive_directory_iterator(copy, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        ++copies;
    if (error) return at(copy, error);
    // The first walk visits only the original's entries, so something extra in the copy shows up
    // only in the count, such as 11 against 10.
    if (copies != originals)
        return at(copy, QStringLiteral("the copy holds %1 entries, the original %2").arg(copies).arg(originals));
    return {};
}

TreeMove::Result failed(const QString& why, const fs::path& staging) {
    // An error while deleting is dropped so that the caller gets the reason the move failed.
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    return {false, why, {}};
}
} // namespace

namespace TreeMove {

Result move(const QString& fromPath, const QString& toPath, const CancelFlag& cancel) {
    const fs::path from = toStd(fromPath);
    const fs::path to = toStd(toPath);
    std::error_code error;
    fs::rename(from, to, error);
    if (!error) return {true, {}, {}};
    // Only a rename refused for crossing file systems leads to the copy; any other error ends the
    // move before anything is copied.
    if (error != std::errc::cross_device_link)
        return {false, QStringLiteral("%1 could not be moved to %2: %3").arg(fromPath, toPath, describe(error)), {}};

    // Beside the target, so the last step is a rename within its file system.
    const fs::path staging = to.parent_path() / ("." + to.filename().native() + ".moving");
    // For the target /data/app the staging folder is /data/.app.moving. The name depends on the
    // target alone, so a later attempt finds and clears the leftover.
    fs::remove_all(staging, error); // a copy left by an earlier attempt that was cut short
    if (error) return {false, at(staging, error), {}};
    if (const QString copyFailed = copyTree(from, staging, cancel); !copyFailed.isEmpty()) return failed(copyFailed, staging);
    if (const QString difference = differences(from, staging, cancel); !difference.isEmpty()) return failed(difference, staging);
    // Cancelling has no effect from here on; the flag is looked at only during the copy and the
    // comparison.
    fs::rename(staging, to, error);
    if (error) return failed(QStringLiteral("%1 could not be put in place: %2").arg(toPath, describe(error)), staging);

    Result result{true, {}, {}};
    fs::remove_all(from, error);
    // The move stays a success when the original cannot be fully removed, because the target is
    // complete; the reason is passed on separately.
    if (error) result.cleanupError = describe(error);
    return result;
}

} // namespace TreeMove
