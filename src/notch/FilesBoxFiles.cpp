/*
 * Turns an item's path into a place on disk and reads the file there. localPath() decides from the
 * text of the path alone, and resolvedLocalPath() repeats the workspace test on what the disk says
 * after following links. readLocal() checks the kind and size of the file it opens, not where it
 * lies.
 */
#include "notch/FilesBoxFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The id becomes one component of the workspace path. A separator or ".." in it would move the
// very folder that the later prefix tests compare against.
bool isOneFolderName(const QString& id) {
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..") && !id.contains(QLatin1Char('/')) &&
           !id.contains(QLatin1Char('\\')) && !id.contains(QChar(0));
}

// Closes the descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};
} // namespace

namespace FilesBoxFiles {

std::optional<QString> localPath(const QString& agentsHome, const QString& agentId, const QString& relPath) {
    if (relPath.isEmpty() || relPath.contains(QChar(0))) return std::nullopt;
    if (relPath.startsWith(QLatin1Char('/'))) return relPath;
    if (!isOneFolderName(agentId)) return std::nullopt;
    const QString workspace = QDir::cleanPath(agentsHome + QLatin1Char('/') + agentId + QStringLiteral("/workspace"));
    const QString resolved = QDir::cleanPath(workspace + QLatin1Char('/') + relPath);
    // The slash in the prefix matters: "../workspace2/x" cleans to a sibling folder that shares
    // the bare prefix but not the slash. A path that cleans to the workspace itself, such as
    // "a/..", is refused too.
    if (!resolved.startsWith(workspace + QLatin1Char('/'))) return std::nullopt;
    return resolved;
}

std::optional<QString> resolvedLocalPath(const QString& agentsHome, const QString& agentId, const QString& relPath) {
    const auto path = localPath(agentsHome, agentId, relPath);
    if (!path) return std::nullopt;
    if (relPath.startsWith(QLatin1Char('/'))) return QFileInfo::exists(*path) ? path : std::nullopt;
    const QString workspace = QFileInfo(agentsHome + QLatin1Char('/') + agentId + QStringLiteral("/workspace")).canonicalFilePath();
    const QString resolved = QFileInfo(*path).canonicalFilePath();
    // canonicalFilePath() is empty for something that does not exist. An empty workspace has to be
    // refused by itself, since the prefix would shrink to "/" and match every absolute path. Both
    // sides are canonical, so a home folder reached through a link still matches.
    if (workspace.isEmpty() || !resolved.startsWith(workspace + QLatin1Char('/'))) return std::nullopt;
    return resolved;
}

QString rawFilePathValue(const QString& relPath) {
    if (!relPath.startsWith(QLatin1Char('/'))) return relPath;
    const QString marker = QStringLiteral("/workspace/");
    const qsizetype at = relPath.indexOf(marker);
    // "/home/a1/workspace/out/a.png" gives "out/a.png".
    return at < 0 ? relPath : relPath.mid(at + marker.size());
}

LocalRead readLocal(const QString& path, qint64 maxBytes) {
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking open: a pipe put where a file was expected must not hang the reader.
    Descriptor file{::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) return {};
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) return {};
    if (info.st_size > maxBytes) return {LocalRead::Outcome::tooLarge, {}};
    // One byte more than allowed tells a file that grew since the check.
    QByteArray data(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < data.size()) {
        const ssize_t got = ::read(file.fd, data.data() + filled, size_t(data.size() - filled));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return {};
        if (got == 0) break;
        filled += got;
        // The buffer holds one byte more than the checked size, so this is reached only when that
        // size was exactly maxBytes and the file has grown since.
        if (filled > maxBytes) return {LocalRead::Outcome::tooLarge, {}};
    }
    // A file still being written is not taken half-way.
    if (filled == data.size()) return {};
    data.truncate(filled);
    if (data.isEmpty()) return {};
    return {LocalRead::Outcome::ok, data};
}

} // namespace FilesBoxFiles
