/*
 * Appends text to a log file on one writer thread and keeps a single previous file when the
 * current one reaches the threshold. Callers queue jobs under the mutex, and run takes them in
 * order, so bytes land in the order they were queued. The descriptor and its byte count belong to
 * the writer, and the destructor touches the descriptor only after joining it. The reading methods
 * flush first, so they see what was queued before.
 */
#include "app/EngineLog.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The thread starts right here, so the members run uses must be declared before writer_.
EngineLog::EngineLog(const QString& dir, qint64 rotationThreshold)
    : dir_(dir), threshold_(rotationThreshold), writer_([this] { run(); }) {}

// The writer leaves only with an empty queue, so text queued earlier is still written before the
// join returns.
EngineLog::~EngineLog() {
    {
        std::lock_guard lock(mutex_);
        quitting_ = true;
    }
    wake_.notify_one();
    writer_.join();
    if (fd_ >= 0) ::close(fd_);
}

std::shared_ptr<EngineLog> EngineLog::shared() {
    static const std::shared_ptr<EngineLog> log = std::make_shared<EngineLog>(AppPaths::logDir());
    return log;
}

QString EngineLog::currentPath() const { return dir_ + QStringLiteral("/engine.log"); }
QString EngineLog::previousPath() const { return dir_ + QStringLiteral("/engine.previous.log"); }

void EngineLog::append(const QString& text) { appendUtf8(text.toUtf8()); }

void EngineLog::appendUtf8(const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    enqueue(Job{bytes, nullptr});
}

// The leading line feed puts the marker on its own line even after output that ended without one.
QString EngineLog::markerText(const QString& message, const QDateTime& at) {
    return QStringLiteral("\n===== %1 \u00B7 %2 =====\n").arg(at.toUTC().toString(Qt::ISODate), message);
}

void EngineLog::markRun(const QString& message) { append(markerText(message, QDateTime::currentDateTimeUtc())); }

// The promise is kept once the jobs queued before it are done. Called on the writer thread, it
// would wait for itself.
void EngineLog::flush() {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> waited = done->get_future();
    enqueue(Job{{}, done});
    waited.wait();
}

// Strict: one invalid UTF-8 sequence gives an empty result. A final line feed counts as a piece,
// so "a\nb\n" with n = 2 gives "b\n".
QString EngineLog::tail(int n) {
    flush();
    QFile file(currentPath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(file.readAll());
    if (decoder.hasError()) return {};
    const QStringList pieces = text.split(QLatin1Char('\n'));
    if (n <= 0) return {};
    return pieces.mid(qMax(0, pieces.size() - n)).join(QLatin1Char('\n'));
}

namespace {
// The last `n` pieces of `text` split at line feeds, joined again.
QStringList lastLines(const QString& text, int n) {
    const QStringList pieces = text.split(QLatin1Char('\n'));
    return pieces.mid(qMax(0, int(pieces.size()) - n));
}

// The read may begin inside a line or a character; fromUtf8 replaces broken bytes instead of
// failing.
QString readLenient(const QString& path, qint64 maxBytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    if (file.size() > maxBytes) file.seek(file.size() - maxBytes);
    return QString::fromUtf8(file.readAll());
}

constexpr qint64 kHistoryReadLimit = 8 * 1024 * 1024;
} // namespace

QString EngineLog::historyTail(int n) {
    if (n <= 0) return {};
    flush();
    QStringList lines = lastLines(readLenient(currentPath(), kHistoryReadLimit), n);
    const bool currentMissing = !QFileInfo::exists(currentPath());
    // Splitting the empty text of a missing file still gives one empty piece, which would count as
    // a line.
    if (currentMissing) lines.clear();
    if (lines.size() < n && QFileInfo::exists(previousPath())) {
        // The previous file's last piece and the current file's first one are one line.
        const bool joined = !lines.isEmpty();
        // With n = 5 and 3 current pieces, 5 - 3 + 1 = 3 earlier ones are read; the join merges
        // two, leaving 5.
        QStringList earlier = lastLines(readLenient(previousPath(), kHistoryReadLimit), n - int(lines.size()) + joined);
        if (joined && !earlier.isEmpty()) earlier.last() += lines.takeFirst();
        lines = earlier + lines;
    }
    return lines.join(QLatin1Char('\n'));
}

void EngineLog::enqueue(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void EngineLog::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return quitting_ || !jobs_.empty(); });
            if (jobs_.empty()) return; // quitting with nothing left
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The lock is released by now, so callers do not wait on the disk.
        if (job.flushed) {
            sync();
            job.flushed->set_value();
        } else {
            write(job.bytes);
        }
    }
}

void EngineLog::write(const QByteArray& bytes) {
    // Removed or replaced under the writer (an uninstall, a clean-up): write to the file that is there.
    if (fd_ >= 0 && !stillAtPath()) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ < 0) open();
    if (fd_ < 0) return; // dropped; the next append tries to open again
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd_);
            fd_ = -1; // reopened by the next append
            return;
        }
        data += n;
        left -= n;
    }
    // Checked after a whole append, so none is split across files: 990 plus 50 with a threshold of
    // 1000 rotates at 1040.
    written_ += bytes.size();
    bytesWritten_ += bytes.size();
    if (written_ >= threshold_) rotate();
}

void EngineLog::open() {
    QDir().mkpath(dir_);
    const QByteArray path = QFile::encodeName(currentPath());
    fd_ = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    written_ = 0;
    if (fd_ < 0) return;
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    // Bytes from earlier runs count towards the threshold.
    written_ = end < 0 ? 0 : end;
}

void EngineLog::rotate() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // QFile::rename does not overwrite, so the old file goes first. If the rename fails, open
    // finds the full file again and the next append retries.
    QFile::remove(previousPath());
    QFile::rename(currentPath(), previousPath());
    written_ = 0;
    open();
}

// Needs an open descriptor. Device and inode together identify the file, so a new one under the
// same name is noticed.
bool EngineLog::stillAtPath() const {
    struct stat held {}, named {};
    if (::fstat(fd_, &held) != 0) return false;
    if (::stat(QFile::encodeName(currentPath()).constData(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void EngineLog::sync() {
    if (fd_ >= 0) ::fsync(fd_);
}
