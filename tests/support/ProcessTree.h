#pragma once
// The machine's processes as /proc shows them at the moment of the call.
#include <QDir>
#include <QFile>
#include <QList>
#include <QSet>
#include <optional>

namespace processtree {

struct Process {
    qint64 pid = 0;
    qint64 parent = 0;
    qint64 session = 0;
    char state = '?';
};

// "pid (name) state ppid pgrp session …"; the name may hold spaces and parentheses.
inline std::optional<Process> read(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 4 || fields[0].isEmpty()) return std::nullopt;
    return Process{pid, fields[1].toLongLong(), fields[3].toLongLong(), fields[0].at(0)};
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

// Running, not a zombie waiting to be reaped.
inline bool alive(qint64 pid) {
    const auto process = read(pid);
    return process && process->state != 'Z' && process->state != 'X';
}

// Its children, their children and so on.
inline QSet<qint64> descendantsOf(qint64 root) {
    const QList<Process> processes = all();
    QSet<qint64> found{root};
    for (qsizetype before = -1; before != found.size();) {
        before = found.size();
        for (const Process& p : processes)
            if (found.contains(p.parent)) found.insert(p.pid);
    }
    found.remove(root);
    return found;
}

inline QSet<qint64> inSession(qint64 session) {
    QSet<qint64> found;
    for (const Process& p : all())
        if (p.session == session) found.insert(p.pid);
    return found;
}

inline QSet<qint64> aliveAmong(const QSet<qint64>& pids) {
    QSet<qint64> found;
    for (qint64 pid : pids)
        if (alive(pid)) found.insert(pid);
    return found;
}

} // namespace processtree
