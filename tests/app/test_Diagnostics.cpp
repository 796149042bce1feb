#include "app/AppSettings.h"
#include "app/Diagnostics.h"
#include "app/DiagnosticsExporter.h"
#include "app/EngineController.h"
#include "app/EngineLog.h"
#include "app/KeychainBridge.h"
#include "shell/PombrellApp.h"
#include "platform/AppBundle.h"
#include "platform/AppPaths.h"
#include "platform/FileReveal.h"

#include "EngineHostTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

using enginehost::writeFile;

namespace {

QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The headings in the order the report must show them, each after an empty line.
const QStringList kHeadings = {
    "===== Machine =====",
    "===== Where the data lives =====",
    "===== Folder permission (what THIS app can actually do) =====",
    "===== iCloud =====",
    "===== Engine =====",
    "===== Engine log (most recent output) =====",
    "===== Crash reports =====",
};

void expectHeadingsInOrder(const QString& report) {
    qsizetype at = 0;
    for (const QString& heading : kHeadings) {
        const qsizetype found = report.indexOf("\n\n" + heading + "\n", at);
        ASSERT_GE(found, 0) << heading.toStdString() << " missing or out of order";
        at = found + heading.size();
    }
}

// Every reveal is recorded instead of reaching a file manager.
class RevealRecorder {
public:
    RevealRecorder() {
        FileReveal::setHookForTesting([this](const QString& path) { revealed << path; });
    }
    ~RevealRecorder() { FileReveal::setHookForTesting({}); }
    QStringList revealed;
};

// A coredumpctl stand-in: records its arguments, lists `names`, answers "info" with `info`.
QString fakeCoredumpctl(const QTemporaryDir& dir, const QStringList& names, const QByteArray& info, int infoStatus = 0) {
    writeFile(dir.filePath("names.txt"), names.join('\n').toUtf8() + (names.isEmpty() ? "" : "\n"));
    writeFile(dir.filePath("info.txt"), info);
    const QByteArray d = dir.path().toUtf8();
    const QString path = dir.filePath("coredumpctl");
    writeFile(path,
              "#!/bin/sh\n"
              "echo \"$@\" >> '" + d + "/args.txt'\n"
              "case \"$1\" in\n"
              "  list) [ -s '" + d + "/names.txt' ] || { echo 'No coredumps found.' >&2; exit 1; }; cat '" + d + "/names.txt' ;;\n"
              "  info) cat '" + d + "/info.txt'; exit " + QByteArray::number(infoStatus) + " ;;\n"
              "esac\n",
              true);
    return path;
}

} // namespace

TEST(DiagnosticsRedaction, OneTableOfInputsAndOutputs) {
    const QString masterKey = "q8Zk/3vQ+f0Yh1m2N3o4P5q6R7s8T9u0V1w2X3y4Z5a=";
    const QString token = "rt-7f3a9c2e51b4";
    const QString run39(39, 'A');
    struct Case {
        const char* what;
        QString input;
        QString expected;
    };
    const QList<Case> cases = {
        {"model provider secret key", "key sk-ant-api03-abcdefghijklmnop end", "key sk-<redacted> end"},
        {"model provider publishable key", "pk-abcdefgh12", "pk-<redacted>"},
        {"prefix with fewer than 8 after it", "sk-1234567 stays", "sk-1234567 stays"},
        {"chat workspace bot token", "xoxb-1234567890-abcdefghij", "xoxb-<redacted>"},
        {"chat workspace refresh token", "xoxr-abcdefgh", "xoxr-<redacted>"},
        {"code host personal token", "ghp_abcdefghijklmnopqrstuvwxyz0123456789", "ghp_<redacted>"},
        {"code host OAuth token", "gho_ABCDEFGH1234", "gho_<redacted>"},
        {"code host fine-grained token", "github_pat_11ABCDEFG0_abcdefghijk", "github_pat_<redacted>"},
        {"api key assignment with a 20-character value", R"(api_key="abcdefghij0123456789")",
         R"(api_key="<redacted>")"},
        {"api key in any case, hyphen, colon", "API-KEY: abcdefghij0123456789, next", "API-KEY: <redacted>, next"},
        {"api key value shorter than 8", "apikey=short", "apikey=short"},
        {"token in JSON", R"({"token": "abcdefgh12345678"})", R"({"token": "<redacted>"})"},
        {"secret assignment", "client_secret=abcdefgh1 rest", "client_secret=<redacted> rest"},
        {"master key variable whole", "env POMBRELL_MASTER_KEY=abc/def+ghi= done", "env <redacted> done"},
        {"44-character run of Base64 letters", "x ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnop== y", "x <redacted> y"},
        {"39-character run stays", "x " + run39 + " y", "x " + run39 + " y"},
        {"long path of short segments stays",
         "/home/someone/ondrel/agents/research-assistant-with-a-long-name/workspace/notes/2025/03/summary.md",
         "/home/someone/ondrel/agents/research-assistant-with-a-long-name/workspace/notes/2025/03/summary.md"},
        {"the current master key wherever it appears", "got " + masterKey + " and again:" + masterKey,
         "got <redacted> and again:<redacted>"},
        {"the current remote token wherever it appears", "auth " + token + ".", "auth <redacted>."},
        {"a tokened URL loses its query", "GET http://10.0.0.2:4600/?token=abc%2Fdef#x ok",
         "GET http://10.0.0.2:4600/?… ok"},
        {"a URL holding the current token loses its whole query", "to http://h:4600/?token=" + token + "&x=1 now",
         "to http://h:4600/?… now"},
        {"a socket URL with a short token loses its query", "open wss://peer.local:4600/ws?token=ab",
         "open wss://peer.local:4600/ws?…"},
        {"a URL without query stays", "probe http://127.0.0.1:4600/health", "probe http://127.0.0.1:4600/health"},
        {"plain text stays", "engine listening on 4600", "engine listening on 4600"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Diagnostics::redact(c.input, {masterKey, token, QString()}), c.expected) << c.what;
}

TEST(DiagnosticsProgram, OutputsAndNotesOfOneRun) {
    QTemporaryDir dir;
    const auto script = [&](const char* name, const QByteArray& body) {
        const QString path = dir.filePath(name);
        writeFile(path, "#!/bin/sh\n" + body, true);
        return path;
    };
    const QString garbage = dir.filePath("garbage");
    writeFile(garbage, QByteArray("\x7f\x45\x4c\x46 not really", 15), true);

    struct Case {
        const char* what;
        QString path;
        QStringList arguments;
        int timeoutMs;
        QString expected; // a prefix when it ends with "…"
    };
    const QList<Case> cases = {
        {"missing program", "/nonexistent/uname", {}, 5000, "(/nonexistent/uname unavailable)"},
        {"a folder is not a program", dir.path(), {}, 5000, "(" + dir.path() + " unavailable)"},
        {"output trimmed at both ends", script("trim", "printf '  \\n hello\\nworld \\n\\n'\n"), {}, 5000,
         "hello\nworld"},
        {"arguments reach it one by one, unsplit", script("args", "printf '%s|' \"$@\"\n"),
         {"-h", "/a folder/with space", "$HOME;ls"}, 5000, "-h|/a folder/with space|$HOME;ls|"},
        {"output that is not UTF-8", script("bytes", "printf '\\377\\376x'\n"), {}, 5000, ""},
        {"exit status does not matter", script("fails", "echo partial; exit 3\n"), {}, 5000, "partial"},
        {"much standard error does not block", script("noisy", "head -c 2000000 /dev/zero >&2; echo ok\n"), {},
         5000, "ok"},
        {"one that overstays", script("slow", "exec sleep 30\n"), {}, 300, "(" + dir.filePath("slow") + " gave no answer within 0.3 s)"},
        {"one that cannot start", garbage, {}, 5000, "(failed: …"},
    };
    for (const Case& c : cases) {
        const QString out = Diagnostics::programOutput(c.path, c.arguments, c.timeoutMs);
        if (c.expected.endsWith(QStringLiteral("…")))
            EXPECT_TRUE(out.startsWith(c.expected.chopped(1))) << c.what << ": " << out.toStdString();
        else
            EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST(DiagnosticsProbes, FolderAnswers) {
    QTemporaryDir dir;
    const QString agents = dir.filePath("agents");
    for (int i = 0; i < 15; ++i) QDir().mkpath(agents + QStringLiteral("/agent-%1").arg(i, 2, 10, QChar('0')));

    const QString counted = Diagnostics::countEntries(agents);
    ASSERT_TRUE(counted.startsWith(QStringLiteral("15 entries \u2014 "))) << counted.toStdString();
    const QStringList names = counted.mid(QStringLiteral("15 entries \u2014 ").size()).split(", ");
    EXPECT_EQ(names.size(), 12);
    for (const QString& name : names) EXPECT_TRUE(QFileInfo(agents + "/" + name).isDir()) << name.toStdString();

    QDir().mkpath(dir.filePath("empty"));
    EXPECT_EQ(Diagnostics::countEntries(dir.filePath("empty")), QStringLiteral("0 entries \u2014 "));
    EXPECT_EQ(Diagnostics::countEntries(dir.filePath("missing")),
              QStringLiteral("unreadable \u2014 No such file or directory"));

    EXPECT_EQ(Diagnostics::probeReadable(agents), "yes");
    EXPECT_EQ(Diagnostics::probeReadable(dir.filePath("missing")), QStringLiteral("NO \u2014 No such file or directory"));

    // The write probe makes a missing folder and leaves no probe file behind.
    EXPECT_EQ(Diagnostics::probeWritable(dir.filePath("new/deep")), "yes");
    EXPECT_TRUE(QFileInfo(dir.filePath("new/deep")).isDir());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("new/deep/.diagnostics-probe")));
    // A file where the folder should be cannot be written into.
    writeFile(dir.filePath("plain"), "x");
    EXPECT_TRUE(Diagnostics::probeWritable(dir.filePath("plain/sub")).startsWith(QStringLiteral("NO \u2014 ")));
}

TEST(DiagnosticsCrashReports, TheNewestDumpsOfTheAppAndNode) {
    QTemporaryDir dir;
    QStringList names;
    for (int i = 1; i <= 7; ++i)
        names << QStringLiteral("Sat 2025-03-0%1 08:15:30 UTC  10%1 1000 1000 SIGSEGV present  /usr/bin/%2  1.2M")
                     .arg(i)
                     .arg(i % 2 ? "ondrel" : "node");
    QByteArray info = "           PID: 1007 (ondrel)\n\n";
    for (int i = 1; i <= 80; ++i) info += "line " + QByteArray::number(i) + "\n\n";
    const QString program = fakeCoredumpctl(dir, names, info);

    const QString section = Diagnostics::crashReports(program);
    QStringList expected = names.mid(2);
    expected << "--- " + names.last() + " (first 60 lines) ---";
    expected << "           PID: 1007 (ondrel)";
    for (int i = 1; i <= 59; ++i) expected << QStringLiteral("line %1").arg(i);
    EXPECT_EQ(section, expected.join('\n') + "\n");
    // The listing and the information both ask for the app's and Node's dumps only.
    EXPECT_EQ(readText(dir.filePath("args.txt")),
              "list --no-pager --no-legend COREDUMP_COMM=ondrel COREDUMP_COMM=node\n"
              "info --no-pager -1 COREDUMP_COMM=ondrel COREDUMP_COMM=node\n");

    // Fewer than five are all listed; information that cannot be had ends the section after the names.
    QTemporaryDir few;
    EXPECT_EQ(Diagnostics::crashReports(fakeCoredumpctl(few, names.mid(0, 2), "", 1)), names.mid(0, 2).join('\n') + "\n");

    QTemporaryDir none;
    EXPECT_EQ(Diagnostics::crashReports(fakeCoredumpctl(none, {}, "")), "(none)\n");
    EXPECT_EQ(Diagnostics::crashReports(dir.filePath("no-such-coredumpctl")), "(none)\n");
}

// The whole export in a fresh home: a running engine's log holding the real master key and a
// tokened URL, and something listening on the engine's port.
TEST(DiagnosticsReport, ExportedInAFreshHome) {
    ScopedHome home;
    ASSERT_TRUE(KeychainBridge::removeAll());
    const QString masterKey = KeychainBridge::augmentedEnvironment().value("POMBRELL_MASTER_KEY");
    ASSERT_EQ(masterKey.size(), 44);
    const QString token = "remote-token-0123456789";

    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    auto log = std::make_shared<EngineLog>(AppPaths::logDir());
    log->append("engine starting\nPOMBRELL_MASTER_KEY=" + masterKey + "\n");
    log->append("vault opened with " + masterKey + "\n");
    log->append("paired with http://10.1.2.3:4600/?token=" + token + "&x=1\n");
    log->append("the last line\n");

    EngineHostConfig config;
    config.port = listener.serverPort();
    config.log = log;
    config.timings.healthIntervalMs = 60000;
    EngineController engine(config);
    AppSettings settings;
    settings.setRemoteToken(token);

    Diagnostics::Sources sources = Diagnostics::Sources::of(engine, settings);
    EXPECT_EQ(sources.log, log.get());
    EXPECT_EQ(sources.port, listener.serverPort());
    EXPECT_TRUE(sources.secrets.contains(masterKey));
    EXPECT_TRUE(sources.secrets.contains(token));
    sources.coredumpctl = home.path() + "/no-coredumpctl";

    RevealRecorder reveals;
    const QDateTime before = QDateTime::currentDateTime();
    const std::optional<QString> path = Diagnostics::exportReport(sources);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(reveals.revealed, QStringList{*path});
    EXPECT_EQ(QFileInfo(*path).absolutePath(), QDir(AppPaths::logDir()).absolutePath());
    const QString name = QFileInfo(*path).fileName();
    EXPECT_TRUE(QRegularExpression("^ondrel-diagnostics-\\d{8}-\\d{6}\\.txt$").match(name).hasMatch()) << name.toStdString();
    EXPECT_GE(name, Diagnostics::fileName(before));

    const QString report = readText(*path);
    expectHeadingsInOrder(report);
    EXPECT_TRUE(report.startsWith("ondrel diagnostics\ncollected: "));
    EXPECT_TRUE(QRegularExpression("\ncollected: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000\n").match(report).hasMatch());
    EXPECT_TRUE(report.contains("\napp: " + AppBundle::appVersion() + "\n"));
    EXPECT_TRUE(report.contains("\narch: " + Diagnostics::programOutput("/usr/bin/uname", {"-m"}) + "\n"));
    EXPECT_TRUE(report.contains("Mounted on")); // df of the home folder
    // ~/ondrel did not exist: the write probe made it.
    EXPECT_TRUE(report.contains("\nagents folder: " + home.path() + "/ondrel\nexists: false\nwritable: yes\n"));
    EXPECT_TRUE(report.contains("\n~/ondrel/agents: unreadable \u2014 No such file or directory\n"));
    EXPECT_TRUE(report.contains("\n~/Documents/ondrel/agents: unreadable \u2014 No such file or directory\n"));
    EXPECT_TRUE(report.contains("\n~/ondrel writable: yes\n"));
    EXPECT_TRUE(report.contains("\n~/Documents readable: NO \u2014 No such file or directory\n"));
    EXPECT_TRUE(report.contains("\niCloud Drive present: false\n~/Documents is a symlink to: (not a symlink \u2014 local)\n"));
    EXPECT_TRUE(report.contains(QStringLiteral("\nport %1: ").arg(listener.serverPort())));
    EXPECT_TRUE(report.contains(QStringLiteral(" (pid %1) 127.0.0.1:%2\n").arg(getpid()).arg(listener.serverPort())));
    // The log tail, masked.
    EXPECT_TRUE(report.contains("\nengine starting\n<redacted>\nvault opened with <redacted>\n"));
    EXPECT_TRUE(report.contains("\npaired with http://10.1.2.3:4600/?…\nthe last line\n"));
    EXPECT_TRUE(report.endsWith("\n===== Crash reports =====\n(none)\n"));
    // No secret left, whole or percent-encoded.
    EXPECT_FALSE(report.contains(masterKey));
    EXPECT_FALSE(report.contains(masterKey.left(20)));
    EXPECT_FALSE(report.contains(token));
    EXPECT_FALSE(report.contains("POMBRELL_MASTER_KEY="));
    KeychainBridge::removeAll();
}

TEST(DiagnosticsReport, AgentsFolderLinkedDocumentsAndAnEmptyLog) {
    ScopedHome home;
    QTemporaryDir elsewhere;
    for (int i = 0; i < 15; ++i) QDir().mkpath(home.path() + QStringLiteral("/ondrel/agents/a%1").arg(i));
    ASSERT_TRUE(QFile::link(elsewhere.path(), home.path() + "/Documents"));
    QDir().mkpath(elsewhere.path() + "/ondrel");
    EngineLog log(AppPaths::logDir());

    Diagnostics::Sources sources;
    sources.log = &log;
    sources.coredumpctl = home.path() + "/no-coredumpctl";
    const QString report = Diagnostics::report(sources);
    expectHeadingsInOrder(report);
    EXPECT_TRUE(report.contains("\nexists: true\nwritable: yes\n"));
    EXPECT_TRUE(report.contains(QStringLiteral("\n~/ondrel/agents: 15 entries \u2014 ")));
    EXPECT_TRUE(report.contains("\n~/Documents readable: yes\n~/Documents/ondrel readable: yes\n"));
    EXPECT_TRUE(report.contains("\n~/Documents is a symlink to: " + elsewhere.path() + "\n"));
    EXPECT_TRUE(report.contains(QStringLiteral(
        "\n===== Engine log (most recent output) =====\n(empty \u2014 the engine never wrote anything, or never started)\n")));
}

TEST(DiagnosticsReport, NoneWhenTheLogFolderCannotBeWritten) {
    QTemporaryDir dir;
    writeFile(dir.filePath("blocked"), "a file where the log folder should be");
    EngineLog log(dir.filePath("blocked"));
    Diagnostics::Sources sources;
    sources.log = &log;
    sources.coredumpctl = dir.filePath("no-coredumpctl");
    RevealRecorder reveals;
    EXPECT_EQ(Diagnostics::exportReport(sources), std::nullopt);
    EXPECT_TRUE(reveals.revealed.isEmpty());
}

// What the menu and the status screens call: the app's own engine, log and secrets, on a worker,
// the GUI thread free meanwhile, one export at a time.
TEST(DiagnosticsReport, TheAppObjectExportsForItsEngineOffTheGuiThreadOneAtATime) {
    PombrellApp app(false);
    const QString token = "app-remote-token-abcdef";
    app.settings()->setRemoteToken(token);
    app.engine()->log().append("remote says token " + token + " ok\n");
    RevealRecorder reveals;
    // A crash-report program that takes its time, as a loaded machine's programs can.
    QTemporaryDir dir;
    const QString slow = dir.filePath("coredumpctl");
    writeFile(slow, "#!/bin/sh\nsleep 1.5\n");
    QFile::setPermissions(slow, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    DiagnosticsExporter* exporter = app.diagnostics();
    exporter->setSourcesAdjusterForTesting([slow](Diagnostics::Sources& sources) { sources.coredumpctl = slow; });

    QSignalSpy exported(exporter, &DiagnosticsExporter::exported);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(exporter->exportReport());
    const qint64 returnedAfter = clock.elapsed();
    EXPECT_TRUE(exporter->busy());
    EXPECT_FALSE(exporter->exportReport()); // a second export while one runs is ignored
    // The GUI thread keeps turning: a 20 ms timer never waits long for its turn.
    QTimer ticker;
    qint64 lastTick = clock.elapsed();
    qint64 longestGap = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
    });
    ticker.start(20);
    ASSERT_TRUE(exported.wait(30000));
    ticker.stop();
    EXPECT_LT(returnedAfter, 500);
    EXPECT_GE(clock.elapsed(), 1400); // it did wait for the slow program
    EXPECT_LT(longestGap, 700);
    EXPECT_FALSE(exporter->busy());

    const QString path = exported.first().first().toString();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(reveals.revealed, QStringList{path});
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(app.engine()->log().dir()).absolutePath());
    const QString report = readText(path);
    EXPECT_TRUE(report.contains(QStringLiteral("\nport %1: ").arg(app.engine()->port())));
    EXPECT_TRUE(report.contains("remote says token <redacted> ok"));
    EXPECT_FALSE(report.contains(token));
    // One request, one report: the ignored one started nothing.
    QTest::qWait(200);
    EXPECT_EQ(exported.count(), 1);
    EXPECT_EQ(reveals.revealed.size(), 1);

    // Once done, the next export runs.
    exporter->setSourcesAdjusterForTesting({});
    ASSERT_TRUE(exporter->exportReport());
    ASSERT_TRUE(exported.wait(30000));
    app.settings()->setRemoteToken(QString());
    QFile::remove(path);
    QFile::remove(exported.last().first().toString());
}
