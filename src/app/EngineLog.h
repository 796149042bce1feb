#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

// The engine's log file: everything the engine writes, framed by the supervisor's run markers.
// Appends only queue the bytes; one writer thread of the log's own does every open, write and
// rotation, in the order the appends came in. "engine.log" is rotated to "engine.previous.log"
// once it reaches the threshold, keeping one previous generation.
class EngineLog {
public:
    static constexpr qint64 kRotationThreshold = 4194304;

    explicit EngineLog(const QString& dir, qint64 rotationThreshold = kRotationThreshold);
    ~EngineLog(); // writes what is still queued
    EngineLog(const EngineLog&) = delete;
    EngineLog& operator=(const EngineLog&) = delete;

    // The app's log, in the log folder ($XDG_STATE_HOME/ondrel), made on first use.
    static std::shared_ptr<EngineLog> shared();

    QString dir() const { return dir_; }
    QString currentPath() const;  // dir/engine.log
    QString previousPath() const; // dir/engine.previous.log

    // Returns at once; callable from any thread.
    void append(const QString& text);
    void appendUtf8(const QByteArray& bytes);
    void markRun(const QString& message);
    // "\n===== <UTC time, ISO 8601> · <message> =====\n"
    static QString markerText(const QString& message, const QDateTime& at);

    // The last `n` lines of "engine.log" after what was queued has been written; "" when unreadable.
    QString tail(int n);
    // The same across the last rotation: when "engine.log" holds fewer than `n` lines, the end of
    // "engine.previous.log" comes first. Bytes that are not UTF-8 read as U+FFFD.
    QString historyTail(int n);
    // Waits until every append queued so far is written and synced.
    void flush();

    // Bytes written to the file during this run (for throughput figures).
    qint64 bytesWritten() const { return bytesWritten_.load(); }

private:
    struct Job {
        QByteArray bytes;
        std::shared_ptr<std::promise<void>> flushed; // set for a flush request
    };
    void enqueue(Job job);
    void run();
    void write(const QByteArray& bytes);
    void open();
    void rotate();
    void sync();
    bool stillAtPath() const; // the open file is still the one named "engine.log"

    const QString dir_;
    const qint64 threshold_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool quitting_ = false;

    // Writer thread only.
    int fd_ = -1;
    qint64 written_ = 0;

    std::atomic<qint64> bytesWritten_{0};
    std::thread writer_;
};
