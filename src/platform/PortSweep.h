#pragma once
#include <QList>
#include <QString>
#include <QtGlobal>

// Finds processes through /proc and signals them by pid: the listeners of a TCP port and the
// processes whose command line holds a given text. No shell, no external tools; processes of
// other users whose /proc entries cannot be read are simply not seen.
namespace PortSweep {

struct Listener {
    qint64 pid = 0;
    QString command;      // the short process name (/proc/<pid>/comm)
    QString localAddress; // "127.0.0.1:4600", "[::1]:4600", "*:4600"
    bool operator==(const Listener&) const = default;
};

struct Process {
    qint64 pid = 0;
    QString commandLine; // arguments joined with single spaces
    bool operator==(const Process&) const = default;
};

// Processes with a socket listening on the TCP port (IPv4 and IPv6), one entry per process and address.
QList<Listener> listenersOf(quint16 port);
// Processes whose command line contains `text` (plain text, not a pattern); never this process.
QList<Process> processesWhoseCommandLineContains(const QString& text);

// Sends SIGTERM to each pid; returns how many signals were delivered.
int terminate(const QList<qint64>& pids);

// Ends what listens on `port` and what runs with `commandLineText` in its command line. This
// process is never signalled. Returns once every signal has been sent.
void sweep(quint16 port, const QString& commandLineText);

} // namespace PortSweep
