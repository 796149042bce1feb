#pragma once
// The machine's processes as /proc shows them at the moment of the call.
#include <QDir>
#include <QFile>
#include <QList>
#include <optional>

namespace processtree {

struct Process {
    qint64 pid = 0;
    qint64 parent = 0;
    qint64 session = 0;
    char state = '?';
    qint64 startTime = 0; // in clock ticks since boot: a pid used again later has another
};

// "pid (name) state ppid pgrp session … starttime …"; the name may hold spaces and parentheses.
inline std::optional<Process> read(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 20 || fields[0].isEmpty()) return std::nullopt;
    return Process{pid, fields[1].toLongLong(), fields[3].toLongLong(), fields[0].at(0), fields[19].toLongLong()};
}

inline QList<Process> all() {
    QList<Process> found;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (number)
            if (const auto process = read(pid)) found << *process;
    }
    return found;
}

// Its children, their children and so on.
inline QList<Process> descendantsOf(qint64 root) {
    const QList<Process> processes = all();
    QList<qint64> tree{root};
    QList<Process> found;
    for (qsizetype before = -1; before != found.size();) {
        before = found.size();
        for (const Process& p : processes)
            if (tree.contains(p.parent) && !tree.contains(p.pid)) {
                tree << p.pid;
                found << p;
            }
    }
    return found;
}

inline QList<Process> inSession(qint64 session) {
    QList<Process> found;
    for (const Process& p : all())
        if (p.session == session) found << p;
    return found;
}

// Those still running: the same processes (not a new one under a pid used again), not zombies.
inline QList<Process> stillRunning(const QList<Process>& processes) {
    QList<Process> found;
    for (const Process& p : processes) {
        const auto now = read(p.pid);
        if (now && now->startTime == p.startTime && now->state != 'Z' && now->state != 'X') found << p;
    }
    return found;
}

} // namespace processtree
