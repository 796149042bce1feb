/*
 * Works out who listens on a port by joining two views of /proc: the kernel's TCP tables give the
 * inodes of the listening sockets, and each process's descriptor links show who holds them. A
 * second search goes by command line. The sweep signals the listeners first and then the command
 * line matches, and does not wait for either to exit. Nothing is cached, so each call reads /proc
 * afresh.
 */
#include "platform/PortSweep.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QtEndian>
#include <QSet>
#include <QStringList>

#include <csignal>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The tables print the state in hexadecimal; 0A is the kernel's TCP_LISTEN.
constexpr int kListenState = 0x0A;

QByteArray readProcFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll(); // /proc files report size 0; readAll reads to the end regardless
}

// The kernel prints each 32-bit word of the address as it sits in memory, read in host order
// (little-endian on the machines we run on): "0100007F" is 127.0.0.1.
QByteArray addressBytes(const QByteArray& hex) {
    QByteArray bytes;
    for (int w = 0; w + 8 <= hex.size(); w += 8) {
        bool ok = false;
        const quint32 word = hex.mid(w, 8).toUInt(&ok, 16);
        if (!ok) return {};
        // The lowest byte goes first: 0100007F yields 7F 00 00 01, which is network order.
        for (int shift = 0; shift < 32; shift += 8) bytes.append(char((word >> shift) & 0xFF));
    }
    return bytes;
}

QString hostFromHex(const QByteArray& hex) {
    const QByteArray bytes = addressBytes(hex);
    // All zeros is the wildcard address, in IPv4 and IPv6 alike. An address that could not be
    // parsed is shown the same way.
    if (bytes.isEmpty() || bytes.count('\0') == bytes.size()) return QStringLiteral("*");
    // QHostAddress takes a host-order number, so the four network-order bytes are turned into one:
    // 7F 00 00 01 becomes 0x7F000001.
    if (bytes.size() == 4) return QHostAddress(qFromBigEndian<quint32>(bytes.constData())).toString();
    if (bytes.size() != 16) return {};
    Q_IPV6ADDR v6;
    memcpy(v6.c, bytes.constData(), 16);
    return "[" + QHostAddress(v6).toString() + "]";
}

// Socket inode -> local address, for every listening socket on `port`.
QHash<quint64, QString> listeningInodes(quint16 port) {
    QHash<quint64, QString> inodes;
    for (const bool six : {false, true}) {
        const QByteArray table = readProcFile(six ? QStringLiteral("/proc/net/tcp6") : QStringLiteral("/proc/net/tcp"));
        const QList<QByteArray> lines = table.split('\n');
        for (int i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> fields = lines[i].simplified().split(' ');
            // Once runs of spaces are collapsed, field 1 is the local address and port, field 3
            // the state and field 9 the inode.
            if (fields.size() < 10) continue;
            const QList<QByteArray> local = fields[1].split(':');
            if (local.size() != 2) continue;
            bool ok = false;
            // The port is hexadecimal too: 4600 appears as 11F8.
            if (local[1].toUInt(&ok, 16) != port || !ok) continue;
            if (fields[3].toInt(&ok, 16) != kListenState || !ok) continue;
            const quint64 inode = fields[9].toULongLong(&ok);
            if (!ok || inode == 0) continue;
            const QString host = hostFromHex(local[0]);
            inodes.insert(inode, host + ":" + QString::number(port));
        }
    }
    return inodes;
}

QList<qint64> allPids() {
    QList<qint64> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        // Only numeric names are processes; entries such as "self" or "net" fail the conversion.
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        if (ok && pid > 0) pids << pid;
    }
    return pids;
}

QString commandName(qint64 pid) {
    return QString::fromUtf8(readProcFile(QStringLiteral("/proc/%1/comm").arg(pid))).trimmed();
}

} // namespace

namespace PortSweep {

QList<Listener> listenersOf(quint16 port) {
    QList<Listener> found;
    const QHash<quint64, QString> inodes = listeningInodes(port);
    if (inodes.isEmpty()) return found;
    for (const qint64 pid : allPids()) {
        const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
        // A set, because one process may hold several descriptors for the same address, which
        // should give one entry.
        QSet<QString> addresses;
        const QStringList fds = QDir(fdDir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& fd : fds) {
            const QString target = QFile::symLinkTarget(fdDir + "/" + fd);
            const QString link = target.section('/', -1); // symLinkTarget makes the text absolute
            if (!link.startsWith(QLatin1String("socket:["))) continue;
            bool ok = false;
            // Cuts off "socket:[" (8 characters) and the closing bracket: "socket:[12345]" has 14
            // characters, so 5 are kept, "12345".
            const quint64 inode = link.mid(8, link.size() - 9).toULongLong(&ok);
            if (ok && inodes.contains(inode)) addresses.insert(inodes.value(inode));
        }
        // A set has no fixed order; sorting keeps the result the same from call to call.
        QStringList sorted(addresses.begin(), addresses.end());
        sorted.sort();
        for (const QString& address : sorted) found << Listener{pid, commandName(pid), address};
    }
    return found;
}

QList<Process> processesWhoseCommandLineContains(const QString& text) {
    QList<Process> found;
    // Every command line contains the empty text, so without this check sweep would signal every
    // process it may.
    if (text.isEmpty()) return found;
    const qint64 self = getpid();
    for (const qint64 pid : allPids()) {
        if (pid == self) continue;
        QByteArray raw = readProcFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (raw.isEmpty()) continue;
        // Each argument ends in a null byte; dropping the last one avoids a trailing space, so
        // "a\0b\0" becomes "a b".
        if (raw.endsWith('\0')) raw.chop(1);
        const QString commandLine = QString::fromUtf8(raw.replace('\0', ' '));
        if (commandLine.contains(text)) found << Process{pid, commandLine};
    }
    return found;
}

int terminate(const QList<qint64>& pids) {
    int sent = 0;
    for (const qint64 pid : pids) {
        // To kill, zero and negative numbers mean process groups or everything reachable, so only
        // positive pids get through.
        if (pid > 0 && ::kill(pid_t(pid), SIGTERM) == 0) ++sent;
    }
    return sent;
}

void sweep(quint16 port, const QString& commandLineText) {
    const qint64 self = getpid();
    QList<qint64> targets;
    for (const Listener& l : listenersOf(port)) {
        // A process listening on two addresses appears twice in the list but is signalled once
        // here.
        if (l.pid != self && !targets.contains(l.pid)) targets << l.pid;
    }
    terminate(targets);
    QList<qint64> matching;
    // Searched only after the listeners were signalled; the search itself leaves this process out.
    for (const Process& p : processesWhoseCommandLineContains(commandLineText)) matching << p.pid;
    terminate(matching);
}

} // namespace PortSweep
