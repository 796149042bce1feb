#pragma once
#include "platform/CancelFlag.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Runs a program directly with an argument list (never through a shell with pasted text) and
// waits for it, at most `timeoutMs`; a run that overstays, or whose `cancel` flag is raised, is
// killed and counts as not finished.
struct ProcessResult {
    bool started = false;
    bool finished = false; // exited on its own within the time-out
    bool timedOut = false;
    bool cancelled = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QString errorString; // why it did not start or finish, in the platform's words
    bool ok() const { return finished && exitCode == 0; }
};

namespace ProcessRunner {
ProcessResult run(const QString& program, const QStringList& arguments, int timeoutMs = 10000,
                  const QString& workingDirectory = {},
                  const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                  const CancelFlag& cancel = CancelFlag());
// The first match of `name` on PATH, or empty.
QString findExecutable(const QString& name);
} // namespace ProcessRunner
