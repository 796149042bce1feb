/*
 * Brings the engine up, by adopting one that already answers on the port or by launching a child
 * process, and deals with that child's end. Control runs from beginStart through the legacy move
 * to continueStart, then to spawn, whose worker gathers the environment and the Node path, and
 * back on the application's thread to launch. Each start takes a new startGeneration_, and the
 * steps that resume later compare it, so a stopped start goes no further. The lookups that run
 * programs take a CancelFlag and give an empty value on failure.
 */
#include "app/EngineController.h"
#include "app/EngineLog.h"
#include "app/EngineOutput.h"
#include "app/KeychainBridge.h"
#include "platform/AppBundle.h"
#include "platform/AppPaths.h"
#include "platform/ChildSetup.h"
#include "platform/FolderListing.h"
#include "platform/OffThread.h"
#include "platform/PortSweep.h"
#include "platform/ProcessRunner.h"
#include "platform/TreeMove.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QThreadPool>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <utility>

// The start sequence: folder checks, adoption, sweep, Node resolution, launch, first health.

namespace {
QString fromStd(const std::string& text) { return QString::fromLocal8Bit(text.c_str()); }
// encodeName gives the bytes Qt itself uses for file names, so both libraries reach the same file.
std::filesystem::path toStd(const QString& path) { return std::filesystem::path(QFile::encodeName(path).toStdString()); }

// A non-empty map becomes the child's whole environment, with nothing inherited beside it.
QProcessEnvironment processEnvironment(const QMap<QString, QString>& map) {
    QProcessEnvironment environment;
    for (auto it = map.cbegin(); it != map.cend(); ++it) environment.insert(it.key(), it.value());
    return environment;
}

// The developer launch runs in the source folder (its working directory), so the folder's
// name never becomes shell text.
const QString kDeveloperCommand = QStringLiteral(
    "export PATH=\"$HOME/.ondrel-toolchain/node/bin:$PATH\"; exec pnpm --filter @ondrel/engine exec tsx src/index.ts");
} // namespace

QString EngineController::agentsHomePath() { return AppPaths::homeDir() + QStringLiteral("/ondrel"); }
QString EngineController::agentsFolderPath() { return agentsHomePath() + QStringLiteral("/agents"); }
QString EngineController::legacyAgentsPath() { return AppPaths::homeDir() + QStringLiteral("/Documents/ondrel/agents"); }

// A variable that is set but empty gives an empty path, which launch takes as no working
// directory.
QString EngineController::repoPath() {
    const QString repo = qEnvironmentVariable("POMBRELL_REPO");
    return qEnvironmentVariableIsSet("POMBRELL_REPO") ? repo : AppPaths::homeDir() + QStringLiteral("/src/ondrel");
}

// Does nothing while an engine is held, running or starting. nodeMissing_ and gaveUp_ block it
// too, so they have to be cleared before a new start.
void EngineController::beginStart() {
    if (process_ || running_ || starting_ || nodeMissing_ || gaveUp_) return;
    if (retiring_ && retiring_->state() != QProcess::NotRunning) {
        startAfterRetire_ = true; // the written-off engine still holds the port: start once it is gone
        return;
    }
    setAwaitingRespawn(false);
    // The start is under way from the legacy move on, which may take a while: the window shows it.
    const int generation = ++startGeneration_;
    // Comes before the move, because the callback may run inside the call below and clear the flag
    // again.
    setStarting(true);
    // A failed move does not end the start: the engine goes ahead on the new folder, and the flag
    // records that the old agents stayed behind.
    moveLegacyAgents([this, generation](bool moved) {
        setLegacyAgentsUnreachable(!moved);
        if (generation == startGeneration_) continueStart(generation); // else stopped while moving
    });
}

// Each way out has to settle the starting flag: the blocked and adopting branches clear it here,
// and spawn leaves that to spawnWithNode or launch.
void EngineController::continueStart(int generation) {
    setAgentsFolderBlocked(!agentsFolderAccessible());
    if (agentsFolderBlocked_) {
        setStarting(false);
        setLastLogLine(QStringLiteral("ondrel can't write to %1 \u2014 the engine has nowhere to keep agents").arg(agentsHomePath()));
        log_->markRun(QStringLiteral("NOT SPAWNED \u2014 %1 is not writable").arg(agentsHomePath()));
        return;
    }
    healthFailures_ = 0;
    // Left true from an earlier stop, this would end awaitHealthy's re-probing after one failed
    // probe and keep processEnded from starting a waiting successor.
    intentionalStop_ = false;
    probeHealth([this, generation](bool answering) {
        if (generation != startGeneration_) return; // stopped while probing
        // An adopted engine has no QProcess here: process_ stays null, so processEnded will not
        // report its end.
        if (answering) {
            setRunning(true);
            setStarting(false);
            setHealthy(true);
            respawnAttempts_ = 0;
            setLastLogLine(QStringLiteral("adopted an engine already listening on :%1").arg(config_.port));
            return;
        }
        spawn();
    });
}

// One move at a time, on a worker; a start or a retry that comes while one runs waits for its
// outcome. `then` gets whether the agents are where the engine looks (moved, or nothing to move):
// at once when there is nothing to move, as on every start but the first after an upgrade.
void EngineController::moveLegacyAgents(std::function<void(bool moved)> then) {
    // The shortcut is closed while a move runs, since the target folder may appear before the move
    // has finished. A caller then queues instead of starting on it.
    if (!movingLegacyAgents_ && (QFileInfo::exists(agentsFolderPath()) || !QFileInfo::exists(legacyAgentsPath()))) {
        takeLegacyMove({});
        return then(true);
    }
    // Queued before the check, so callers that come during a move share its outcome and the first
    // one alone starts the worker.
    afterLegacyMove_.append(std::move(then));
    if (movingLegacyAgents_) return;
    movingLegacyAgents_ = true;
    Q_EMIT movingLegacyAgentsChanged();
    // The job holds its own copies of the log pointer and the cancel flag and calls a static
    // function, so it uses no member of the controller.
    offThread<LegacyMove>(
        this, [log = log_, cancel = legacyMoveCancel_] { return migrateLegacyAgents(*log, cancel); },
        [this](const LegacyMove& moved) { takeLegacyMove(moved); });
}

// A move that succeeds keeps the last failure's words: the screen that shows them is on its way out.
void EngineController::takeLegacyMove(const LegacyMove& moved) {
    // A refused read has no failure text here, so it clears the text of an earlier failure.
    const QString failure = moved.accessDenied ? QString() : moved.reason;
    if (!moved.ok && failure != legacyMoveFailure_) {
        legacyMoveFailure_ = failure;
        Q_EMIT legacyMoveFailureChanged();
    }
    // The flag drops before the callbacks run, so one that asks for another move can start it.
    if (movingLegacyAgents_) {
        movingLegacyAgents_ = false;
        Q_EMIT movingLegacyAgentsChanged();
    }
    // The list is emptied before the walk: a callback that queues a new one does not change the
    // list being walked, and each callback runs once.
    for (const auto& then : std::exchange(afterLegacyMove_, {})) then(moved.ok);
}

// Runs on the worker and checks both folders again, as they may have changed since the caller
// looked. A default LegacyMove is the success value and also covers having nothing to move.
EngineController::LegacyMove EngineController::migrateLegacyAgents(EngineLog& log, const CancelFlag& cancel) {
    const QString agents = agentsFolderPath();
    const QString legacy = legacyAgentsPath();
    if (QFileInfo::exists(agents)) return {};
    if (!QFileInfo::exists(legacy)) return {};
    const auto skipped = [&](const QString& why, bool accessDenied) {
        log.markRun(QStringLiteral("SKIPPED migration \u2014 %1; starting from %2. Nothing was moved or deleted.").arg(why, agents));
        return LegacyMove{false, accessDenied, why};
    };
    // Listing the folder first tells a permission refusal (EACCES, EPERM) from other errors; only
    // the former sets accessDenied.
    if (const int refused = FolderListing::error(legacy); refused == EACCES || refused == EPERM) {
        return skipped(QStringLiteral("no permission to read %1").arg(legacy), true);
    } else if (refused) {
        return skipped(QStringLiteral("%1: %2").arg(legacy, fromStd(std::generic_category().message(refused))), false);
    }
    std::error_code error;
    std::filesystem::create_directories(toStd(agentsHomePath()), error);
    if (error) return skipped(QStringLiteral("%1: %2").arg(agentsHomePath(), fromStd(error.message())), false);
    // Documents can live on another file system; the move then copies and checks first.
    const TreeMove::Result moved = TreeMove::move(legacy, agents, cancel);
    if (!moved.moved) return skipped(moved.error, false);
    log.markRun(QStringLiteral("migrated agents %1 \u2192 %2").arg(legacy, agents));
    // Leftovers in the old folder are logged but do not fail the move, because the agents are
    // already in the new place.
    if (!moved.cleanupError.isEmpty())
        log.markRun(QStringLiteral("the copied agents' old folder %1 could not be removed entirely \u2014 %2").arg(legacy, moved.cleanupError));
    return {};
}

// Creates the folder if needed and then writes a real file instead of reading permission bits, so
// a read-only mount or a full disk counts as blocked too.
bool EngineController::agentsFolderAccessible() {
    std::error_code error;
    std::filesystem::create_directories(toStd(agentsHomePath()), error);
    if (error || !QFileInfo(agentsHomePath()).isDir()) return false;
    QFile probe(agentsHomePath() + QStringLiteral("/.access-probe"));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // QFile buffers, so the write alone can succeed before the system has seen the two bytes;
    // flush brings out the error.
    const bool written = probe.write("ok", 2) == 2 && probe.flush();
    probe.close();
    probe.remove();
    return written;
}

// No value makes spawn use the developer command. With a value, entry exists, but node stays empty
// if the folder holds no executable one, and webDist is not checked.
std::optional<EngineController::SidecarPaths> EngineController::sidecarPaths() const {
    const QString dir = config_.sidecarDir.isEmpty() ? AppBundle::sidecarDir() : config_.sidecarDir;
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) return std::nullopt;
    SidecarPaths paths;
    paths.entry = dir + QStringLiteral("/engine/dist/index.js");
    paths.webDist = dir + QStringLiteral("/web-dist");
    if (!QFileInfo::exists(paths.entry)) return std::nullopt;
    const QFileInfo node(dir + QStringLiteral("/node/bin/node"));
    if (node.isFile() && node.isExecutable()) paths.node = node.filePath();
    return paths;
}

void EngineController::spawn() {
    const std::optional<SidecarPaths> paths = sidecarPaths();
    // A Node path found by an earlier start is used as it is, without asking for its version
    // again.
    const QString cachedNode = resolvedNode_;
    const QStringList candidates = config_.nodeCandidates.isEmpty() ? defaultNodeCandidates() : config_.nodeCandidates;
    const int generation = startGeneration_;
    const quint16 port = config_.port;
    const CancelFlag cancel = startCancel_;
    // Read only after the hop back to the application's thread: a QPointer does not keep its
    // object alive while another thread uses it.
    QPointer<EngineController> weak(this);
    // Off the GUI thread: the sweep reads all of /proc, the keychain may wait (at most its
    // deadline) on the desktop's prompt, and finding Node runs programs. A stop raises `cancel`,
    // which ends the lookups at once, so no quit waits on them.
    QThreadPool::globalInstance()->start([weak, generation, port, candidates, paths, cachedNode, cancel] {
        PortSweep::sweep(port, meetingToolScript);
        QString whyNoKey;
        const QMap<QString, QString> environment = KeychainBridge::augmentedEnvironment(&whyNoKey, cancel);
        QString node;
        if (paths && !cancel.isCancelled()) {
            node = cachedNode.isEmpty() ? resolveNodeBlocking(paths->node, candidates, cancel) : cachedNode;
        }
        // Nothing is posted after a cancel, so whoever raises it has to settle the starting flag.
        if (cancel.isCancelled()) return;
        // Posted to the application object, because the controller may be gone by the time the
        // worker finishes.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, generation, paths, environment, node, whyNoKey] {
                if (!weak) return;
                // Kept even if this start is stale, since the Node found serves the next start
                // just as well.
                if (!node.isEmpty()) weak->resolvedNode_ = node;
                if (generation != weak->startGeneration_) return; // stopped while looking
                if (!whyNoKey.isEmpty()) weak->noteMissingMasterKey(whyNoKey);
                if (!paths) {
                    weak->launch(QStringLiteral("/bin/bash"), {QStringLiteral("-lc"), kDeveloperCommand}, environment,
                                 std::nullopt, repoPath());
                    return;
                }
                weak->spawnWithNode(*paths, environment, node);
            },
            Qt::QueuedConnection);
    });
}

void EngineController::noteMissingMasterKey(const QString& why) {
    log_->markRun(QStringLiteral("starting the engine without its vault master key \u2014 ") + why);
}

// An empty node means that neither a system Node nor a bundled one was found. nodeMissing_ then
// holds beginStart back. The environment is taken by value because two variables are added for
// this launch.
void EngineController::spawnWithNode(const SidecarPaths& paths, QMap<QString, QString> environment, const QString& node) {
    if (node.isEmpty()) {
        setNodeMissing(true);
        setRunning(false);
        setStarting(false);
        setLastLogLine(QStringLiteral("no compatible Node (\u2265%1) found \u2014 install Node.js or connect to a remote engine")
                           .arg(minimumNodeMajor));
        return;
    }
    setNodeMissing(false);
    environment.insert(QStringLiteral("POMBRELL_WEB_DIST"), paths.webDist);
    environment.insert(QStringLiteral("POMBRELL_APP_VERSION"), AppBundle::appVersion());
    const QString line = node == paths.node ? QStringLiteral("using bundled Node runtime")
                                            : QStringLiteral("using installed system Node: ") + node;
    launch(node, {paths.entry}, environment, line);
}

// process_ is set only once the child has started, and the starting flag ends false either way.
// Without a log text the last shown line stays.
void EngineController::launch(const QString& executable, const QStringList& arguments,
                              const QMap<QString, QString>& environment, const std::optional<QString>& log,
                              const QString& workingDirectory) {
    auto* process = new QProcess(this);
    process->setProgram(executable);
    process->setArguments(arguments);
    process->setProcessEnvironment(processEnvironment(environment));
    if (!workingDirectory.isEmpty()) process->setWorkingDirectory(workingDirectory);
    if (log) setLastLogLine(*log);
    log_->markRun(QStringLiteral("launch %1 %2 \u00B7 app %3 \u00B7 agents %4")
                      .arg(executable, arguments.join(QLatin1Char(' ')), AppBundle::appVersion(), agentsHomePath()));

    // One pipe is both standard output and error; it is read off the GUI thread.
    int output[2] = {-1, -1};
    // Close-on-exec keeps both ends out of other children. The copies dup2 makes in the child lack
    // that flag, so the engine keeps its output. If no pipe can be made, the engine still runs,
    // with its output going to the null device.
    const bool piped = ::pipe2(output, O_CLOEXEC) == 0;
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // The engine ends with the app however the app ends, and holds none of its descriptors: the
    // web engine's helpers end only once theirs are closed.
    process->setChildProcessModifier([writeEnd = piped ? output[1] : -1, app = ::getpid()] {
        // Runs in the child after QProcess has set up the null devices, so these copies replace
        // them.
        if (writeEnd >= 0) {
            ::dup2(writeEnd, STDOUT_FILENO);
            ::dup2(writeEnd, STDERR_FILENO);
        }
        // The pid was read before the fork; getpid here would give the child's own.
        ChildSetup::endWithParent(app);
        ChildSetup::closeInheritedAtExec();
    });
    // Queued, so that a child ending at once is handled after launch has set process_. Handled
    // earlier, it would match neither known process and be ignored.
    connect(process, &QProcess::finished, this, [this, process] { processEnded(process); }, Qt::QueuedConnection);

    process->start();
    const bool started = process->waitForStarted(-1);
    // While the app kept its own write end open, the reader would see no end of file after the
    // engine exits.
    if (piped) ::close(output[1]);
    if (started) {
        if (piped) {
            EngineOutput::startReading(output[0], log_, this, [this](const QString& text) { setLastLogLine(text); });
        }
        process_ = process;
        setRunning(true);
        setHealthy(false);
        lastStartAt_.start();
        // A point on clock_, not a duration: at 5000 ms with a window of 20000 the grace ends at
        // 25000.
        launchGraceUntil_ = clock_.elapsed() + config_.timings.firstHealthWindowMs;
        Q_EMIT launched(process->processId());
        awaitHealthy(std::nullopt);
    } else {
        if (piped) ::close(output[0]);
        const QString error = process->errorString();
        setLastLogLine(QStringLiteral("failed to start engine: ") + error);
        log_->markRun(QStringLiteral("FAILED TO LAUNCH \u2014 ") + error);
        // This process was not stored in process_ and sends no finished signal, so it is disposed
        // of here.
        process->deleteLater();
    }
    setStarting(false);
}

void EngineController::processEnded(QProcess* ended) {
    ended->deleteLater();
    if (ended == retiring_) {
        retiring_ = nullptr;
        // The exchange uses up the wish even when a stop forbids the start, so it cannot fire at a
        // later end.
        if (std::exchange(startAfterRetire_, false) && !intentionalStop_) beginStart();
        return;
    }
    // An engine from before a stop, or one the health monitor already wrote off, changes nothing:
    // its flags were settled then and a live successor must keep its own.
    if (ended != process_) return;
    // Read before the flags are cleared, as the uptime depends on healthy_.
    const qint64 upMs = healthyUptimeMs(healthy_);
    setRunning(false);
    setHealthy(false);
    // Cleared before the respawn is scheduled, because beginStart returns while process_ is set.
    process_ = nullptr;
    setStarting(false);
    scheduleRespawn(upMs);
}

// Probes again after each failure until one succeeds, the engine stops or the deadline passes. The
// deadline is fixed on the first call and handed on: from 2000 ms with a window of 10000, no probe
// begins at 12000 or later.
void EngineController::awaitHealthy(std::optional<qint64> deadlineMs) {
    const qint64 deadline = deadlineMs.value_or(clock_.elapsed() + config_.timings.firstHealthWindowMs);
    if (healthy_ || !running_ || clock_.elapsed() >= deadline) return;
    probeHealth([this, deadline](bool ok) {
        if (ok) {
            setHealthy(true);
            healthFailures_ = 0;
            return;
        }
        if (!running_ || intentionalStop_) return;
        QTimer::singleShot(config_.timings.reprobeMs, this, [this, deadline] { awaitHealthy(deadline); });
    });
}

QStringList EngineController::defaultNodeCandidates() {
    return {QStringLiteral("/opt/homebrew/bin/node"), QStringLiteral("/usr/local/bin/node"),
            AppPaths::homeDir() + QStringLiteral("/.local/bin/node")};
}

// A qualifying system Node wins over the bundled one, whose version is not checked. Blocks while
// programs run, so it belongs on a worker.
QString EngineController::resolveNodeBlocking(const QString& bundled, const QStringList& candidates,
                                              const CancelFlag& cancel) {
    const QString system = systemNode(minimumNodeMajor, candidates, cancel);
    return system.isEmpty() ? bundled : system;
}

// Returns the first candidate that qualifies, so list order is preference. With a minimum of 20,
// "v22.3.1" passes and "v18.9.0" does not.
QString EngineController::systemNode(int minMajor, const QStringList& candidates, const CancelFlag& cancel) {
    auto qualifies = [minMajor, &cancel](const QString& path) {
        const QFileInfo info(path);
        if (!info.isFile() || !info.isExecutable()) return false;
        const std::optional<int> major = nodeMajor(path, cancel);
        return major && *major >= minMajor;
    };
    for (const QString& candidate : candidates) {
        if (qualifies(candidate)) return candidate;
    }
    if (cancel.isCancelled()) return {};
    const std::optional<QString> fromShell = shellCommandV(QStringLiteral("node"), cancel);
    // The shell's answer gets the same checks, since "command -v" can print an alias or a function
    // name instead of a path.
    if (fromShell && qualifies(*fromShell)) return *fromShell;
    return {};
}

// "v20.11.1\n" is trimmed to "20.11.1" and gives 20. A lone "v" leaves no pieces and "20-rc.1" has
// no whole number first, so both give no value.
std::optional<int> EngineController::parseNodeMajor(const QString& versionOutput) {
    static const QString trimmed = QStringLiteral("v \n\t\r");
    qsizetype begin = 0;
    qsizetype end = versionOutput.size();
    while (begin < end && trimmed.contains(versionOutput[begin])) ++begin;
    while (end > begin && trimmed.contains(versionOutput[end - 1])) --end;
    const QStringList pieces = versionOutput.mid(begin, end - begin).split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return std::nullopt;
    bool ok = false;
    const int major = pieces.first().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return major;
}

std::optional<int> EngineController::nodeMajor(const QString& path, const CancelFlag& cancel) {
    const std::optional<QString> output = runCapture(path, {QStringLiteral("--version")}, cancel);
    if (!output) return std::nullopt;
    return parseNodeMajor(*output);
}

// The name becomes shell text, so it must be a plain command name.
std::optional<QString> EngineController::shellCommandV(const QString& name, const CancelFlag& cancel) {
    const QString shell = qEnvironmentVariable("SHELL");
    // A login shell, so the user's PATH applies.
    const std::optional<QString> output = runCapture(shell.isEmpty() ? QStringLiteral("/bin/sh") : shell,
                                                     {QStringLiteral("-lc"), QStringLiteral("command -v ") + name}, cancel);
    if (!output) return std::nullopt;
    const QString path = output->trimmed();
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> EngineController::runCapture(const QString& path, const QStringList& arguments,
                                                    const CancelFlag& cancel) {
    const ProcessResult result = ProcessRunner::run(path, arguments, runCaptureTimeoutMs, {},
                                                    QProcessEnvironment::systemEnvironment(), cancel);
    if (!result.ok()) return std::nullopt;
    // Output that is not valid UTF-8 counts as a failure; hasError is meaningful only after the
    // decoding.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(result.out);
    if (decoder.hasError()) return std::nullopt;
    return text;
}
