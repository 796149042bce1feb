#include "platform/ProcessRunner.h"
#include "platform/ChildSetup.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

namespace {
constexpr int kCancelCheckMs = 50;
}

namespace ProcessRunner {

ProcessResult run(const QString& program, const QStringList& arguments, int timeoutMs,
                  const QString& workingDirectory, const QProcessEnvironment& environment, const CancelFlag& cancel) {
    ProcessResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    // What the program leaves running (a login shell's profile may start a daemon) must not keep
    // the app's sockets open.
    process.setChildProcessModifier([] { ChildSetup::closeInheritedAtExec(); });
    if (!workingDirectory.isEmpty()) process.setWorkingDirectory(workingDirectory);
    process.start();
    if (!process.waitForStarted(timeoutMs)) {
        result.errorString = process.errorString();
        return result;
    }
    result.started = true;
    // Waits in short slices so a raised cancel flag ends the run within one of them.
    const QDeadlineTimer deadline(timeoutMs);
    while (!process.waitForFinished(kCancelCheckMs)) {
        const bool cancelled = cancel.isCancelled();
        if (!cancelled && !deadline.hasExpired() && process.state() != QProcess::NotRunning) continue;
        if (process.state() == QProcess::NotRunning) break;
        result.cancelled = cancelled;
        result.timedOut = !cancelled;
        result.errorString = cancelled ? QStringLiteral("cancelled") : process.errorString();
        process.kill();
        process.waitForFinished(1000);
        return result;
    }
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QString findExecutable(const QString& name) { return QStandardPaths::findExecutable(name); }

} // namespace ProcessRunner
