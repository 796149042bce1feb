#include "platform/TreeMove.h"

#include <QFile>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {
fs::path toStd(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }
QString fromStd(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.native())); }
QString describe(const std::error_code& error) { return QString::fromLocal8Bit(error.message().c_str()); }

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
        if (left.gcount() != right.gcount()) return false;
        if (x.compare(0, size_t(left.gcount()), y, 0, size_t(right.gcount())) != 0) return false;
    }
    return left.eof() && right.eof();
}

// Empty when `copy` holds exactly what `original` holds (folders, files with their bytes, links
// with their targets); else the first difference.
QString differences(const fs::path& original, const fs::path& copy) {
    std::error_code error;
    size_t originals = 0;
    for (auto it = fs::recursive_directory_iterator(original, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        ++originals;
        const fs::path relative = it->path().lexically_relative(original);
        const fs::path twin = copy / relative;
        const fs::file_status mine = it->symlink_status();
        const fs::file_status theirs = fs::symlink_status(twin, error);
        if (error || mine.type() != theirs.type()) return QStringLiteral("the copy of %1 is missing or differs").arg(fromStd(relative));
        if (fs::is_symlink(mine) && fs::read_symlink(it->path(), error) != fs::read_symlink(twin, error))
            return QStringLiteral("the copy of the link %1 differs").arg(fromStd(relative));
        if (fs::is_regular_file(mine) && (fs::file_size(it->path(), error) != fs::file_size(twin, error) ||
                                          !sameBytes(it->path(), twin)))
            return QStringLiteral("the copy of %1 differs").arg(fromStd(relative));
        if (error) return describe(error);
    }
    if (error) return describe(error);
    size_t copies = 0;
    for (auto it = fs::recursive_directory_iterator(copy, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        ++copies;
    if (error) return describe(error);
    if (copies != originals) return QStringLiteral("the copy holds %1 entries, the original %2").arg(copies).arg(originals);
    return {};
}

TreeMove::Result failed(const QString& why, const fs::path& staging) {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    return {false, why, {}};
}
} // namespace

namespace TreeMove {

Result move(const QString& fromPath, const QString& toPath) {
    const fs::path from = toStd(fromPath);
    const fs::path to = toStd(toPath);
    std::error_code error;
    fs::rename(from, to, error);
    if (!error) return {true, {}, {}};
    if (error != std::errc::cross_device_link) return {false, describe(error), {}};

    // Beside the target, so the last step is a rename within its file system.
    const fs::path staging = to.parent_path() / ("." + to.filename().native() + ".moving");
    fs::remove_all(staging, error); // a copy left by an earlier attempt that was cut short
    if (error) return {false, describe(error), {}};
    fs::copy(from, staging, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) return failed(describe(error), staging);
    if (const QString difference = differences(from, staging); !difference.isEmpty()) return failed(difference, staging);
    fs::rename(staging, to, error);
    if (error) return failed(describe(error), staging);

    Result result{true, {}, {}};
    fs::remove_all(from, error);
    if (error) result.cleanupError = describe(error);
    return result;
}

} // namespace TreeMove
