#include "platform/ProcessRunner.h"

#include <QProcess>
#include <QStandardPaths>

namespace ProcessRunner {

ProcessResult run(const QString& program, const QStringList& arguments, int timeoutMs,
                  const QString& workingDirectory, const QProcessEnvironment& environment) {
    ProcessResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!workingDirectory.isEmpty()) process.setWorkingDirectory(workingDirectory);
    process.start();
    if (!process.waitForStarted(timeoutMs)) {
        result.errorString = process.errorString();
        return result;
    }
    result.started = true;
    if (!process.waitForFinished(timeoutMs)) {
        result.timedOut = true;
        result.errorString = process.errorString();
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
