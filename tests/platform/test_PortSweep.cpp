#include "platform/PortSweep.h"
#include "support/EngineSim.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {
QList<qint64> pidsOf(const QList<PortSweep::Listener>& listeners) {
    QList<qint64> pids;
    for (const auto& l : listeners) pids << l.pid;
    return pids;
}

// A shell child whose command line carries `marker` (as its $0) and that sleeps.
// A shell waiting in its built-in `read` on the open stdin pipe: it forks no child that would
// briefly carry the same command line.
void startMarked(QProcess& process, const QString& marker) {
    process.start("/bin/sh", {"-c", "read line", marker});
    ASSERT_TRUE(process.waitForStarted(5000));
    // Just after its exec the kernel shows a process's command line as empty for a moment.
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(process.processId()));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        commandLine.open(QIODevice::ReadOnly);
        const bool shown = commandLine.readAll().contains(marker.toUtf8());
        commandLine.close();
        return shown;
    }, 5000));
}
} // namespace

TEST(PortSweep, FindsTheListenersOfAPortWithTheirAddresses) {
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    const QList<PortSweep::Listener> found = PortSweep::listenersOf(quint16(sim.port()));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().pid, sim.process().processId());
    EXPECT_EQ(found.first().command, "node");
    EXPECT_EQ(found.first().localAddress, QStringLiteral("127.0.0.1:%1").arg(sim.port()));

    // This process, on IPv4 and IPv6 loopback and on every address.
    QTcpServer v6;
    ASSERT_TRUE(v6.listen(QHostAddress::LocalHostIPv6, 0));
    QTcpServer v4;
    ASSERT_TRUE(v4.listen(QHostAddress::LocalHost, v6.serverPort()));
    QTcpServer any;
    ASSERT_TRUE(any.listen(QHostAddress::AnyIPv4, 0));
    const QList<PortSweep::Listener> mine = PortSweep::listenersOf(v6.serverPort());
    ASSERT_EQ(mine.size(), 2);
    EXPECT_EQ(mine[0].pid, getpid());
    EXPECT_EQ(mine[0].localAddress, QStringLiteral("127.0.0.1:%1").arg(v6.serverPort()));
    EXPECT_EQ(mine[1].localAddress, QStringLiteral("[::1]:%1").arg(v6.serverPort()));
    const QList<PortSweep::Listener> wildcard = PortSweep::listenersOf(any.serverPort());
    ASSERT_EQ(wildcard.size(), 1);
    EXPECT_EQ(wildcard[0].localAddress, QStringLiteral("*:%1").arg(any.serverPort()));

    // A connected socket on the port is no listener; a closed port has none.
    EXPECT_TRUE(pidsOf(PortSweep::listenersOf(quint16(sim.port()))).contains(sim.process().processId()));
    v4.close();
    v6.close();
    EXPECT_TRUE(PortSweep::listenersOf(v6.serverPort()).isEmpty());
}

TEST(PortSweep, FindsProcessesByTheirCommandLine) {
    const QString marker = QStringLiteral("ondrel-sweep-test-%1/dist/cli.js").arg(getpid());
    QProcess marked;
    startMarked(marked, marker);
    const auto found = PortSweep::processesWhoseCommandLineContains(marker);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().pid, marked.processId());
    EXPECT_EQ(found.first().commandLine, "/bin/sh -c read line " + marker);
    EXPECT_TRUE(PortSweep::processesWhoseCommandLineContains(marker + "-other").isEmpty());
    EXPECT_TRUE(PortSweep::processesWhoseCommandLineContains(QString()).isEmpty());
    marked.kill();
    marked.waitForFinished();
}

TEST(PortSweep, SweepEndsTheListenersAndTheMatchingProcessesOnly) {
    EngineSim target;
    ASSERT_TRUE(target.start());
    EngineSim bystander;
    ASSERT_TRUE(bystander.start());
    const QString marker = QStringLiteral("ondrel-sweep-test-%1/dist/cli.js").arg(getpid());
    QProcess marked;
    startMarked(marked, marker);
    QProcess longer;
    startMarked(longer, marker + "-and-more"); // holds the text too: ended as well
    QProcess unrelated;
    startMarked(unrelated, QStringLiteral("ondrel-unrelated"));

    PortSweep::sweep(quint16(target.port()), marker);
    EXPECT_TRUE(target.process().waitForFinished(5000));
    EXPECT_TRUE(marked.waitForFinished(5000));
    EXPECT_EQ(marked.exitStatus(), QProcess::CrashExit); // SIGTERM
    EXPECT_TRUE(longer.waitForFinished(5000));
    EXPECT_EQ(bystander.process().state(), QProcess::Running);
    EXPECT_EQ(unrelated.state(), QProcess::Running);
    unrelated.kill();
    unrelated.waitForFinished();
}

TEST(PortSweep, NeverSignalsThisProcess) {
    QTcpServer own;
    ASSERT_TRUE(own.listen(QHostAddress::LocalHost, 0));
    PortSweep::sweep(own.serverPort(), QStringLiteral("ondrel-sweep-nothing-%1").arg(getpid()));
    QTest::qWait(50);
    EXPECT_TRUE(own.isListening()); // still here to say so
    EXPECT_EQ(PortSweep::terminate({}), 0);
}
