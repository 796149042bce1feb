#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

class AppSettings;
class EngineController;
class EngineLog;

// The plain-text report a user can send when the engine will not run: the machine, where the
// agents' data lives and what this app may do there, what listens on the engine's port, the end of
// the engine log and the newest crash reports of the app or of Node. Everything that looks like a
// key, token or secret is masked before the report is saved in the log folder and shown in the
// file manager. Building and writing may run on any thread (the app runs them on a worker, see
// DiagnosticsExporter); each program it runs gets 5 s.
namespace Diagnostics {

struct Sources {
    EngineLog* log = nullptr; // null: EngineLog::shared()
    quint16 port = 4600;      // the engine's port, whose listeners are listed
    QStringList secrets;      // values masked wherever they appear (master key, remote token)
    QString coredumpctl = QStringLiteral("/usr/bin/coredumpctl");
    int programTimeoutMs = 5000;

    // The running app's: its engine's log and port, the current master key and remote token.
    static Sources of(EngineController& engine, const AppSettings& settings);
    // The same without the keychain: what the GUI thread holds (log, port, remote token).
    static Sources ofGuiState(EngineController& engine, const AppSettings& settings);
    // The secrets the keychain holds for the engine (the vault master key); any thread.
    static QStringList keychainSecrets();
};

// Builds, redacts, saves and reveals the report; the file's path, or none when it cannot be saved.
std::optional<QString> exportReport(const Sources& sources = {});
// Builds, redacts and saves the report, without showing it; callable from any thread.
std::optional<QString> writeReport(const Sources& sources = {});

// "ondrel-diagnostics-yyyyMMdd-HHmmss.txt" for a local time.
QString fileName(const QDateTime& localTime);

// The report before redaction.
QString report(const Sources& sources);

// Drops the query of every URL, masks the given secret values, then the six key, token and secret patterns.
QString redact(const QString& text, const QStringList& secrets = {});

// One program's standard output, trimmed; a program that is missing, cannot start or overstays
// becomes a note in parentheses. Run directly with the arguments given, never through a shell.
QString programOutput(const QString& path, const QStringList& arguments, int timeoutMs = 5000);

QString probeWritable(const QString& folder); // "yes", or "NO — <reason>"; creates the folder
QString probeReadable(const QString& folder); // "yes", or "NO — <reason>"
QString countEntries(const QString& folder);  // "<n> entries — <first 12 names>", or "unreadable — <reason>"

// The crash-report section: the newest core dumps of the app and of Node that coredumpctl lists,
// with the first 60 lines of the newest one's information; "(none)" without any.
QString crashReports(const QString& coredumpctl, int timeoutMs = 5000);

} // namespace Diagnostics
