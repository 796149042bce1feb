/*
 * Gathers facts about the machine, the agents' data, the engine and its crashes into one plain
 * text and saves it beside the engine log. A caller fills a Sources; writeReport hands it to
 * report(), passes the text through redact(), and only then opens the file, while exportReport
 * also reveals the result. report() returns unmasked text, so whatever else shows or stores it has
 * to call redact() first. The helpers turn a missing tool or an unreadable folder into a note in
 * the text, so the remaining sections still get written. Sources holds a plain pointer to the log,
 * which must outlive the call.
 */
#include "app/Diagnostics.h"
#include "app/AppSettings.h"
#include "app/EngineController.h"
#include "app/EngineLog.h"
#include "app/EngineOutput.h"
#include "app/KeychainBridge.h"
#include "app/UrlRedaction.h"
#include "platform/AppBundle.h"
#include "platform/AppPaths.h"
#include "platform/FileReveal.h"
#include "platform/PortSweep.h"
#include "platform/ProcessRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const QString kRedacted = QStringLiteral("<redacted>");
const QString kDash = QStringLiteral(" \u2014 ");
constexpr int kLogTailLines = 400;
constexpr int kCrashNamesShown = 5;
constexpr int kCrashLinesQuoted = 60;

// encodeName and decodeName convert between QString and the file system's own bytes, so a path
// makes the round trip through std::filesystem in the encoding Qt's file classes use.
fs::path fsPath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }
QString qtPath(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.string())); }
QString reason(const std::error_code& error) { return QString::fromLocal8Bit(error.message().c_str()); }

// All or nothing: a single invalid sequence discards the whole text instead of leaving replacement
// characters in it. Callers that fall back to an empty string then show a blank value.
std::optional<QString> strictUtf8(const QByteArray& bytes) {
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works lazily: converting to QString is what runs it, so hasError() means
    // something only after this line. Storing the result with auto would postpone the decoding
    // past the check.
    const QString text = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// In this order, each applied to the result of the one before.
const QList<QRegularExpression>& redactionPatterns() {
    // Compiled once, on first use; the language makes this initialization thread-safe, which
    // matters because reports may be built on a worker.
    static const QList<QRegularExpression> patterns = [] {
        const QStringList sources = {
            // Issuers' well-known prefixes: a model provider's secret and publishable keys, a chat
            // workspace's bot, app, user, refresh and service tokens, a code host's personal, OAuth
            // and fine-grained access tokens. The prefix stays.
            QStringLiteral("(sk-|pk-|xox[baprs]-|ghp_|gho_|github_pat_)[A-Za-z0-9_-]{8,}"),
            QStringLiteral(R"((?i)(api[-_]?key"?\s*[:=]\s*"?)[^",\s]{8,})"),
            QStringLiteral(R"((?i)(token"?\s*[:=]\s*"?)[^",\s]{8,})"),
            QStringLiteral(R"((?i)(secret"?\s*[:=]\s*"?)[^",\s]{8,})"),
            QStringLiteral(R"(POMBRELL_MASTER_KEY=\S+)"),
            QStringLiteral("[A-Za-z0-9+]{40,}={0,2}"),
        };
        QList<QRegularExpression> compiled;
        for (const QString& source : sources)
            compiled << QRegularExpression(source, QRegularExpression::UseUnicodePropertiesOption);
        // With Unicode properties on, \s also matches spaces outside ASCII, so such a space ends a
        // masked value too.
        return compiled;
    }();
    return patterns;
}

QString heading(const QString& title) { return "\n" + title + "\n"; }
// An empty label puts a value on lines of its own, as report() does for program output.
QString entry(const QString& label, const QString& value = {}) { return label + value + "\n"; }

QString osRelease() {
    QFile file(QStringLiteral("/etc/os-release"));
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("(/etc/os-release unavailable)");
    return strictUtf8(file.readAll()).value_or(QString()).trimmed();
}

QString listeners(quint16 port) {
    QStringList lines;
    for (const PortSweep::Listener& l : PortSweep::listenersOf(port))
        lines << QStringLiteral("%1 (pid %2) %3").arg(l.command).arg(l.pid).arg(l.localAddress);
    return lines.join('\n');
}

// Reads one link only and returns its target as stored, which may be relative or no longer exist.
QString symlinkDestination(const QString& path) {
    if (!QFileInfo(path).isSymLink()) return QStringLiteral("(not a symlink \u2014 local)");
    std::error_code error;
    const fs::path target = fs::read_symlink(fsPath(path), error);
    return error ? QStringLiteral("(not a symlink \u2014 local)") : qtPath(target);
}

QStringList nonEmptyLines(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split('\n'))
        if (!line.trimmed().isEmpty()) lines << line;
    return lines;
}

} // namespace

namespace Diagnostics {

Sources Sources::of(EngineController& engine, const AppSettings& settings) {
    Sources sources = ofGuiState(engine, settings);
    // Asks the keychain on the calling thread, which is why DiagnosticsExporter takes ofGuiState()
    // and adds these secrets on its worker. The order of the list is irrelevant, as redact() sorts
    // it.
    sources.secrets = keychainSecrets() + sources.secrets;
    return sources;
}

Sources Sources::ofGuiState(EngineController& engine, const AppSettings& settings) {
    Sources sources;
    // Borrowed, not owned: DiagnosticsExporter captures the shared log in its worker so that this
    // pointer stays valid if the engine controller goes first.
    sources.log = &engine.log();
    sources.port = engine.port();
    sources.secrets << settings.remoteToken();
    return sources;
}

QStringList Sources::keychainSecrets() {
    const KeychainBridge::Lookup masterKey = KeychainBridge::lookup(QStringLiteral("vaultMasterKey"));
    // Any other outcome of the lookup gives an empty list, and the report is still written.
    if (masterKey.kind == KeychainBridge::Lookup::Kind::found) return {masterKey.value};
    return {};
}

QString fileName(const QDateTime& localTime) {
    // The fields run from year to second with leading zeros, so names sort by local time.
    return "ondrel-diagnostics-" + localTime.toString(QStringLiteral("yyyyMMdd-HHmmss")) + ".txt";
}

std::optional<QString> exportReport(const Sources& sources) {
    const std::optional<QString> path = writeReport(sources);
    if (path) FileReveal::reveal(*path);
    return path;
}

std::optional<QString> writeReport(const Sources& sources) {
    EngineLog& log = sources.log ? *sources.log : *EngineLog::shared();
    std::error_code ignored;
    // The error can be ignored: if the folder is still missing, opening the file below fails and
    // the caller gets nullopt.
    fs::create_directories(fsPath(log.dir()), ignored);
    const QString path = log.dir() + "/" + fileName(QDateTime::currentDateTime());
    const QByteArray bytes = redact(report(sources), sources.secrets).toUtf8();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return std::nullopt;
    // QFile buffers writes, so a full disk may show only at the flush; both results must be good
    // before the path is returned.
    if (file.write(bytes) != bytes.size() || !file.flush()) return std::nullopt;
    file.close();
    return path;
}

// The given values go before the patterns, because a pattern may keep part of a match. With
// "sk-abcdefgh1" as a given value nothing of it remains, whereas the first pattern alone would
// leave "sk-<redacted>", which the value would no longer match.
QString redact(const QString& text, const QStringList& secrets) {
    // The remote token travels in URL queries; they go first, whole, before any masking inside them.
    QString out = UrlRedaction::withoutQuery(text);
    // Longest first, so a value that holds a shorter one is masked whole.
    QStringList values = secrets;
    // Replacing an empty string would insert the marker at every position of the text.
    values.removeAll(QString());
    // With "abcd" handled before "abcdef", the longer value would end up as "<redacted>ef".
    std::sort(values.begin(), values.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& value : values) out.replace(value, kRedacted);
    for (const QRegularExpression& pattern : redactionPatterns()) {
        if (!pattern.isValid()) continue;
        // A pattern with a group keeps what the group matched, so the reader still sees which kind
        // of secret stood there; one without is replaced whole. Passes build on each other:
        // "api_key=sk-abcdefgh1" becomes "api_key=sk-<redacted>", then "api_key=<redacted>".
        out.replace(pattern, pattern.captureCount() > 0 ? "\\1" + kRedacted : kRedacted);
    }
    return out;
}

// The exit code is not looked at: a program that ends with an error still contributes whatever it
// printed to standard output, possibly nothing.
QString programOutput(const QString& path, const QStringList& arguments, int timeoutMs) {
    const QFileInfo program(path);
    if (!program.isFile() || !program.isExecutable()) return "(" + path + " unavailable)";
    const ProcessResult result = ProcessRunner::run(path, arguments, timeoutMs);
    if (!result.started) return "(failed: " + result.errorString + ")";
    // Dividing by a double keeps fractions: 5000 gives "5", 1500 gives "1.5".
    if (result.timedOut) return QStringLiteral("(%1 gave no answer within %2 s)").arg(path).arg(timeoutMs / 1000.0);
    return strictUtf8(result.out).value_or(QString()).trimmed();
}

QString probeWritable(const QString& folder) {
    std::error_code error;
    fs::create_directories(fsPath(folder), error);
    if (error) return "NO" + kDash + reason(error);
    QFile probe(folder + "/.diagnostics-probe");
    // The flush forces the two buffered bytes out, so a refusal by the disk shows here. Evaluation
    // stops at the first failing step, and errorString() describes that one.
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate) || probe.write("ok") != 2 || !probe.flush())
        return "NO" + kDash + probe.errorString();
    probe.close();
    probe.remove();
    return QStringLiteral("yes");
}

// Opening the listing is the whole test. Unlike probeWritable it creates nothing, so a missing
// folder also answers "NO" with its reason.
QString probeReadable(const QString& folder) {
    std::error_code error;
    fs::directory_iterator listing(fsPath(folder), error);
    return error ? "NO" + kDash + reason(error) : QStringLiteral("yes");
}

QString countEntries(const QString& folder) {
    std::error_code error;
    fs::directory_iterator listing(fsPath(folder), error);
    if (error) return "unreadable" + kDash + reason(error);
    int count = 0;
    QStringList names;
    // Advances with increment() because ++ reports a failure by throwing.
    for (const fs::directory_iterator end; listing != end; listing.increment(error)) {
        if (error) return "unreadable" + kDash + reason(error);
        // Only the names stop at 12; the count goes on, so 15 entries give "15 entries" and 12
        // names, in whatever order the file system lists them.
        if (names.size() < 12) names << qtPath(listing->path().filename());
        ++count;
    }
    return QString::number(count) + " entries" + kDash + names.join(QStringLiteral(", "));
}

QString crashReports(const QString& coredumpctl, int timeoutMs) {
    const QString none = QStringLiteral("(none)\n");
    const QFileInfo program(coredumpctl);
    if (!program.isFile() || !program.isExecutable()) return none;
    // The app's and Node's dumps, oldest first; a failed listing counts as none.
    const QStringList matches = {QStringLiteral("COREDUMP_COMM=ondrel"), QStringLiteral("COREDUMP_COMM=node")};
    const ProcessResult listed =
        ProcessRunner::run(coredumpctl, QStringList{"list", "--no-pager", "--no-legend"} + matches, timeoutMs);
    const QStringList names = listed.finished ? nonEmptyLines(strictUtf8(listed.out).value_or(QString())) : QStringList();
    if (names.isEmpty()) return none;

    // The list is oldest first, so the newest are at its end: 8 names start at index 3, while 3
    // names give -2, raised to 0, and all are shown.
    QString section = entry(names.mid(qMax(0, names.size() - kCrashNamesShown)).join('\n'));
    // The same matches with "-1" pick the newest dump, the one the heading below names from the
    // last listed line.
    const ProcessResult newest =
        ProcessRunner::run(coredumpctl, QStringList{"info", "--no-pager", "-1"} + matches, timeoutMs);
    const std::optional<QString> text = newest.ok() ? strictUtf8(newest.out) : std::nullopt;
    // Without usable details the list of names still stands as the section.
    if (!text || text->trimmed().isEmpty()) return section;
    section += entry("--- " + names.last().trimmed() + QStringLiteral(" (first %1 lines) ---").arg(kCrashLinesQuoted));
    // Blank lines are dropped before counting, so the limit applies to lines with text.
    section += entry(nonEmptyLines(*text).mid(0, kCrashLinesQuoted).join('\n'));
    return section;
}

QString report(const Sources& sources) {
    EngineLog& log = sources.log ? *sources.log : *EngineLog::shared();
    // The limit holds for each program, not for the report: up to seven run one after another, so
    // at the default 5 s they alone can take 35 s.
    const int timeout = sources.programTimeoutMs;
    const QString home = AppPaths::homeDir();
    const QString agentsHome = EngineController::agentsHomePath();
    const QString documents = home + "/Documents";

    QString text;
    text += entry(QStringLiteral("ondrel diagnostics"));
    // UTC, which makes the fixed "+0000" true; the file name uses local time, so the two can
    // differ.
    text += entry(QStringLiteral("collected: "),
                  QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + " +0000");
    text += entry(QStringLiteral("app: "), AppBundle::appVersion());

    text += heading(QStringLiteral("===== Machine ====="));
    text += entry({}, osRelease());
    text += entry(QStringLiteral("arch: "), programOutput(QStringLiteral("/usr/bin/uname"), {"-m"}, timeout));
    text += entry({}, programOutput(QStringLiteral("/usr/bin/df"), {"-h", home}, timeout));

    text += heading(QStringLiteral("===== Where the data lives ====="));
    text += entry(QStringLiteral("agents folder: "), agentsHome);
    // Asked before the probe below, which creates the folder.
    text += entry(QStringLiteral("exists: "), QFileInfo::exists(agentsHome) ? "true" : "false");
    text += entry(QStringLiteral("writable: "), probeWritable(agentsHome));
    // Runs after the probe, so it can list a folder that was reported as not existing just above.
    text += entry({}, programOutput(QStringLiteral("/usr/bin/ls"), {"-la", agentsHome}, timeout));
    text += entry(QStringLiteral("~/ondrel/agents: "), countEntries(EngineController::agentsFolderPath()));
    text += entry(QStringLiteral("~/Documents/ondrel/agents: "), countEntries(EngineController::legacyAgentsPath()));
    text += entry(QStringLiteral("Application Support: "),
                  programOutput(QStringLiteral("/usr/bin/ls"), {"-la", AppPaths::dataDir()}, timeout));

    text += heading(QStringLiteral("===== Folder permission (what THIS app can actually do) ====="));
    text += entry(QStringLiteral("~/ondrel writable: "), probeWritable(agentsHome));
    text += entry(QStringLiteral("~/Documents readable: "), probeReadable(documents));
    text += entry(QStringLiteral("~/Documents/ondrel readable: "), probeReadable(documents + "/ondrel"));

    // The desktop has no iCloud Drive; the Documents link still tells where the data really is.
    text += heading(QStringLiteral("===== iCloud ====="));
    text += entry(QStringLiteral("iCloud Drive present: "), QStringLiteral("false"));
    text += entry(QStringLiteral("~/Documents is a symlink to: "), symlinkDestination(documents));

    text += heading(QStringLiteral("===== Engine ====="));
    text += entry(QStringLiteral("port %1: ").arg(sources.port), listeners(sources.port));
    // Matches whole command lines, so an engine process that runs without listening on the port
    // shows up here.
    text += entry({}, programOutput(QStringLiteral("/usr/bin/pgrep"), {"-af", "engine/dist/index.js"}, timeout));

    text += heading(QStringLiteral("===== Engine log (most recent output) ====="));
    // Across the last rotation, and escaped (an older log may hold raw control characters).
    const QString tail = EngineOutputDecoder::escapeControls(log.historyTail(kLogTailLines));
    text += entry({}, tail.isEmpty() ? QStringLiteral("(empty \u2014 the engine never wrote anything, or never started)") : tail);

    text += heading(QStringLiteral("===== Crash reports ====="));
    // Added without entry(), since the section already ends in a line break.
    text += crashReports(sources.coredumpctl, timeout);
    return text;
}

} // namespace Diagnostics
