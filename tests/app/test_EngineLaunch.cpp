// The start sequence's checks and Node resolution, with a temporary home and fake `node` programs.
#include "app/EngineOutput.h"
#include "EngineHostTestSupport.h"
#include "support/EventLoopGaps.h"
#include "support/PrivateSecretService.h"

#include <QElapsedTimer>
#include <QThreadPool>
#include <csignal>
#include <functional>

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace enginehost;

namespace {
// Creates missing parents as well, and also succeeds when the folder is already there.
bool makeDir(const QString& path) { return QDir().mkpath(path); }

using testfiles::readBytes;

} // namespace

TEST(EngineLaunch, LegacyAgentsMoveOnceIntoTheAgentsFolder) {
    ScopedHome home;
    Host host;
    ASSERT_TRUE(makeDir(EngineController::legacyAgentsPath() + "/a1/workspace"));
    ASSERT_TRUE(EngineController::migrateLegacyAgents(*host.log));
    EXPECT_TRUE(QFileInfo(EngineController::agentsFolderPath() + "/a1/workspace").isDir());
    // The old folder itself has to go, not just its contents: its presence is what the next call
    // looks at.
    EXPECT_FALSE(QFileInfo::exists(EngineController::legacyAgentsPath()));
    EXPECT_TRUE(host.logText().contains(QStringLiteral(" \u00B7 migrated agents %1 \u2192 %2 =====")
                                            .arg(home.path() + "/Documents/ondrel/agents", home.path() + "/ondrel/agents")));

    // Both present: nothing moves.
    ASSERT_TRUE(makeDir(EngineController::legacyAgentsPath() + "/a2"));
    // Leaving both folders alone counts as success, not as a failed migration.
    EXPECT_TRUE(EngineController::migrateLegacyAgents(*host.log));
    EXPECT_TRUE(QFileInfo(EngineController::legacyAgentsPath() + "/a2").isDir());
    EXPECT_FALSE(QFileInfo::exists(EngineController::agentsFolderPath() + "/a2"));
    // Still the one line from the first call; the second call logs no migration.
    EXPECT_EQ(host.logText().count("migrated agents"), 1);
}

// Documents on another file system than the home folder: /dev/shm is a file system of its own
// on the machines we test on.
struct DocumentsElsewhere {
    // Removed again when this object is destroyed, along with whatever a test left in it.
    QTemporaryDir elsewhere{QStringLiteral("/dev/shm/ondrel-documents-XXXXXX")};
    // Stays false when a stat fails, the devices are equal or the link cannot be made; the tests
    // then skip themselves instead of passing on a plain rename.
    bool crossesDevices = false;
    explicit DocumentsElsewhere(const QString& home) {
        struct stat homeStat {}, otherStat {};
        if (!elsewhere.isValid() || ::stat(QFile::encodeName(home).constData(), &homeStat) != 0 ||
            ::stat(QFile::encodeName(elsewhere.path()).constData(), &otherStat) != 0)
            return;
        // Equal device numbers mean one file system, where a rename would do and the copy would
        // not be exercised. The link is made only when they differ, and fails if the home already
        // has a Documents entry.
        crossesDevices = homeStat.st_dev != otherStat.st_dev && QFile::link(elsewhere.path(), home + "/Documents");
    }
};

TEST(EngineLaunch, LegacyAgentsOnAnotherFileSystemAreCopiedCheckedAndOnlyThenRemoved) {
    ScopedHome home;
    Host host;
    DocumentsElsewhere documents(home.path());
    if (!documents.crossesDevices) GTEST_SKIP() << "no second file system for Documents";
    const QString legacy = EngineController::legacyAgentsPath();
    ASSERT_TRUE(makeDir(legacy + "/a1/workspace/deep"));
    // An empty folder is easily lost by a copy that goes from file to file.
    ASSERT_TRUE(makeDir(legacy + "/a2/empty"));
    ASSERT_TRUE(writeFile(legacy + "/a1/workspace/notes.md", "# notes\n"));
    // The distinct tail makes a copy that stops early or drops its last block show up in the
    // comparison.
    ASSERT_TRUE(writeFile(legacy + "/a1/workspace/deep/blob.bin", QByteArray(200000, '\x7f') + "end"));
    // The link is relative, so copied as it is it points into the new tree. An absolute one would
    // still name the old folder, which is removed.
    ASSERT_TRUE(QFile::link("workspace/notes.md", legacy + "/a1/latest"));

    ASSERT_TRUE(EngineController::migrateLegacyAgents(*host.log));
    const QString agents = EngineController::agentsFolderPath();
    EXPECT_EQ(readBytes(agents + "/a1/workspace/notes.md"), "# notes\n");
    QFile blob(agents + "/a1/workspace/deep/blob.bin");
    ASSERT_TRUE(blob.open(QIODevice::ReadOnly));
    EXPECT_EQ(blob.readAll(), QByteArray(200000, '\x7f') + "end");
    // symLinkTarget() gives an absolute path: workspace/notes.md, resolved from the link's new
    // place under a1.
    EXPECT_EQ(QFileInfo(agents + "/a1/latest").symLinkTarget(), agents + "/a1/workspace/notes.md");
    EXPECT_TRUE(QFileInfo(agents + "/a2/empty").isDir());
    EXPECT_FALSE(QFileInfo::exists(legacy));
    // Hidden entries are listed too, so a temporary copy under a dotted name would be found.
    EXPECT_TRUE(QDir(EngineController::agentsHomePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    == QStringList{"agents"}); // no copy left beside it
    EXPECT_TRUE(host.logText().contains(QStringLiteral(" \u00B7 migrated agents %1 \u2192 %2 =====").arg(legacy, agents)));
}

TEST(EngineLaunch, ACopyAcrossFileSystemsThatFailsLeavesTheOldFolderAsItWas) {
    ScopedHome home;
    Host host;
    DocumentsElsewhere documents(home.path());
    if (!documents.crossesDevices) GTEST_SKIP() << "no second file system for Documents";
    const QString legacy = EngineController::legacyAgentsPath();
    ASSERT_TRUE(makeDir(legacy + "/a1/workspace"));
    ASSERT_TRUE(writeFile(legacy + "/a1/workspace/notes.md", "keep me\n"));
    // A named pipe cannot be copied: the copy stops part of the way.
    ASSERT_EQ(::mkfifo(QFile::encodeName(legacy + "/a1/workspace/pipe").constData(), 0600), 0);

    // The result converts to bool for success and also carries the reason and whether access was
    // refused, which the two expectations below tell apart.
    const EngineController::LegacyMove moved = EngineController::migrateLegacyAgents(*host.log);
    EXPECT_FALSE(moved);
    EXPECT_FALSE(moved.accessDenied) << "a pipe is no question of access";
    const QString why = QStringLiteral("%1: a named pipe cannot be moved to another file system").arg(legacy + "/a1/workspace/pipe");
    EXPECT_EQ(moved.reason, why);
    EXPECT_EQ(readBytes(legacy + "/a1/workspace/notes.md"), "keep me\n");
    EXPECT_TRUE(QFileInfo(legacy + "/a1/workspace/pipe").exists());
    // The part already copied must not appear as the agents folder: with both folders present, a
    // later start would move nothing and leave the old agents behind.
    EXPECT_FALSE(QFileInfo::exists(EngineController::agentsFolderPath()));
    // This holds both for an agents home that is empty and for one that does not exist, since
    // listing a missing folder gives nothing.
    EXPECT_TRUE(QDir(EngineController::agentsHomePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    const QString log = host.logText();
    EXPECT_TRUE(log.contains(QStringLiteral(" \u00B7 SKIPPED migration \u2014 %1; starting from %2. Nothing was moved or deleted. =====")
                                 .arg(why, EngineController::agentsFolderPath())))
        << log.toStdString();
    EXPECT_FALSE(log.contains("migrated agents"));
}

namespace {
// A modification time in full. The defaulted comparison covers both fields, so a copy that keeps
// just the whole seconds is not equal.
struct Times {
    qint64 seconds = 0;
    long nanoseconds = 0;
    bool operator==(const Times&) const = default;
};
// Uses lstat so that a link gives its own time rather than its target's. A path that cannot be
// read gives {-1, -1}, which differs from the times set below.
Times modified(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return {-1, -1};
    return {info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}
// The first entry is the access time, the second the modification time. The odd nanoseconds reveal
// a copy that rounds to seconds, and a link is stamped itself instead of its target.
void setModified(const QString& path, qint64 seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 123456789}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}
} // namespace

// A large tree on another file system: the start copies it on a worker, the GUI thread turning all
// the while, with the start shown as under way; every file, folder and link keeps its
// modification time, and the engine starts once the agents are in place.
TEST(EngineLaunch, ALargeLegacyTreeMovesOffTheGuiThreadKeepingModificationTimes) {
    ScopedHome home;
    Host host;
    DocumentsElsewhere documents(home.path());
    if (!documents.crossesDevices) GTEST_SKIP() << "no second file system for Documents";
    const QString legacy = EngineController::legacyAgentsPath();
    // Five paths for each agent, 320 in all, are checked for their times: a large file, a small
    // one, two levels of folder and a link.
    QStringList entries;
    const QByteArray blob(4 * 1024 * 1024, '\x5a');
    // 64 agents with 4 MiB each make 256 MiB, and 50 notes each add 3200 small files, so both the
    // amount of data and the number of files weigh on the move.
    for (int agent = 0; agent < 64; ++agent) {
        const QString folder = QStringLiteral("a%1/workspace").arg(agent);
        ASSERT_TRUE(writeFile(legacy + "/" + folder + "/big.bin", blob));
        for (int i = 0; i < 50; ++i) ASSERT_TRUE(writeFile(legacy + QStringLiteral("/%1/note%2.md").arg(folder).arg(i), "n"));
        ASSERT_TRUE(QFile::link("workspace/big.bin", legacy + QStringLiteral("/a%1/latest").arg(agent)));
        entries << folder + "/big.bin" << folder + "/note7.md" << folder << QStringLiteral("a%1").arg(agent)
                << QStringLiteral("a%1/latest").arg(agent);
    }
    qint64 stamp = 1500000000;
    // Stamped after the whole tree is written, because adding an entry to a folder changes that
    // folder's time. Each path gets its own hour, starting at 1500003600, so times that end up on
    // the wrong entry are noticed.
    for (const QString& entry : entries) setModified(legacy + "/" + entry, stamp += 3600);
    QHash<QString, Times> before;
    // Read back instead of computed, so any rounding by the source file system is already in the
    // expected values.
    for (const QString& entry : entries) before.insert(entry, modified(legacy + "/" + entry));

    const quint16 port = TestEnvironment::reservedPort();
    FakeSidecar sidecar(port);
    EngineController engine(host.config(port, sidecar.dir()));
    // Started before beginStart(), so that a block inside the call itself is measured as well.
    EventLoopGaps gaps;
    gaps.start();
    QElapsedTimer call;
    call.start();
    engine.beginStart();
    EXPECT_LT(call.elapsed(), 50) << "the start hands the move to a worker";
    // Checked without turning the event loop in between: the moving flag and the starting status
    // must be set by the time beginStart() returns.
    EXPECT_TRUE(engine.movingLegacyAgents());
    EXPECT_EQ(engine.status(), EngineController::Status::starting);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.movingLegacyAgents(); }, 60000));
    gaps.stop();
    // Guards the next check: a longest gap says little if the timer hardly ran.
    EXPECT_GT(gaps.ticks(), 20) << "the GUI thread kept turning during the move";
    // A generous bound: the move took the GUI thread for seconds when it ran there.
    EXPECT_LT(gaps.longestMs(), 250);

    const QString agents = EngineController::agentsFolderPath();
    EXPECT_FALSE(engine.legacyAgentsUnreachable());
    EXPECT_FALSE(QFileInfo::exists(legacy));
    // Folder times are the delicate ones: filling a folder changes its time, so a copy has to set
    // it after the contents are in.
    for (const QString& entry : entries) EXPECT_EQ(modified(agents + "/" + entry), before.value(entry)) << entry.toStdString();
    EXPECT_EQ(readBytes(agents + "/a63/workspace/big.bin"), blob);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.healthy(); }, 15000));
    EXPECT_EQ(sidecar.launches(), 1);
    engine.stop(true);
}

// A legacy folder that cannot be read: for want of permission the marker says so and the screen
// gives the steps to grant it; for any other cause (a file in its place) the marker and the
// supervisor name the path and the error. The engine starts either way, and once the folder is
// readable the retry moves the agents, stops and starts the engine again.
TEST(EngineLaunch, ALegacyFolderThatCannotBeReadIsSkippedWithItsCauseAndTheEngineStillStarts) {
    // The steps and the expected reason are functions because they depend on the home folder, and
    // each case gets a new one inside the loop.
    struct Case {
        const char* name;
        std::function<bool()> block;
        std::function<bool()> unblock;
        std::function<QString()> why;
        bool accessDenied;
    };
    // Works the path out on each call. A string stored here would name the home in force before
    // the loop sets up its own.
    const auto legacy = [] { return EngineController::legacyAgentsPath(); };
    const Case cases[] = {
        {"no permission", [&] { return testfiles::makeUnlistableFolder(legacy()); },
         [&] { return testfiles::removeUnlistableFolder(legacy()); },
         [&] { return QStringLiteral("no permission to read %1").arg(legacy()); }, true},
        {"a file in its place", [&] { return writeFile(legacy(), "not a folder"); },
         [&] { return QFile::remove(legacy()); }, [&] { return QStringLiteral("%1: Not a directory").arg(legacy()); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedHome home;
        Host host;
        // A case that cannot be arranged is recorded as a failure, and the loop still goes on to
        // the other one.
        if (!c.block()) {
            ADD_FAILURE() << "no folder this test can be refused the listing of";
            continue;
        }
        const quint16 port = TestEnvironment::reservedPort();
        FakeSidecar sidecar(port);
        EngineController engine(host.config(port, sidecar.dir()));
        engine.beginStart();
        EXPECT_EQ(engine.status(), EngineController::Status::starting);
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine.legacyAgentsUnreachable(); }, 5000));
        // An unreadable old folder is kept apart from a blocked agents home: the first lets the
        // engine start, the second does not.
        EXPECT_FALSE(engine.agentsFolderBlocked());
        // For lack of permission the text stays empty, as the flag alone says enough. For the file
        // in its place it is the path followed by "Not a directory".
        EXPECT_EQ(engine.legacyMoveFailure(), c.accessDenied ? QString() : c.why());
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine.healthy(); }, 15000));
        EXPECT_TRUE(host.logText().contains(
            QStringLiteral(" \u00B7 SKIPPED migration \u2014 %1; starting from %2. Nothing was moved or deleted. =====")
                .arg(c.why(), EngineController::agentsFolderPath())))
            << host.logText().toStdString();

        ASSERT_TRUE(c.unblock());
        // Unblocking removed whatever stood at the path, so a folder with one agent is put there
        // to give the retry something to move.
        ASSERT_TRUE(makeDir(EngineController::legacyAgentsPath() + "/a1"));
        // Set up before the retry, so that the relaunch cannot slip by between the checks below.
        QSignalSpy launched(&engine, &EngineController::launched);
        engine.retryLegacyMigration();
        EXPECT_TRUE(engine.movingLegacyAgents());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.legacyAgentsUnreachable(); }, 5000));
        // By the time the flag clears, the engine started without the agents has been stopped and
        // the new one is not yet running. The launched signal awaited below therefore belongs to
        // the second start.
        EXPECT_FALSE(engine.running());
        EXPECT_TRUE(host.logText().contains(
            QStringLiteral(" \u00B7 agents recovered from Documents \u2014 restarting the engine to pick them up =====")));
        ASSERT_TRUE(launched.wait(10000));
        EXPECT_TRUE(QFileInfo(EngineController::agentsFolderPath() + "/a1").isDir());
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine.healthy(); }, 15000));
        engine.stop(true);
    }
}

TEST(EngineLaunch, AMoveThatFailsNamesItsErrorAndMovesNothing) {
    ScopedHome home;
    Host host;
    ASSERT_TRUE(makeDir(EngineController::legacyAgentsPath() + "/a1"));
    // The agents folder lies below this path, so with a plain file here it cannot be created and
    // the move has to fail.
    ASSERT_TRUE(writeFile(EngineController::agentsHomePath(), "a file where the agents home should be"));
    EXPECT_FALSE(EngineController::migrateLegacyAgents(*host.log));
    EXPECT_TRUE(QFileInfo(EngineController::legacyAgentsPath() + "/a1").isDir());
    const QString log = host.logText();
    EXPECT_TRUE(log.contains(QStringLiteral(" \u00B7 SKIPPED migration \u2014 ")));
    EXPECT_TRUE(log.contains(QStringLiteral("; starting from %1. Nothing was moved or deleted. =====")
                                 .arg(EngineController::agentsFolderPath())));
    // The readable old folder is not to blame, so the log must not send the user looking for a
    // missing permission there.
    EXPECT_FALSE(log.contains("no permission to read"));
}

TEST(EngineLaunch, ABlockedAgentsHomeStartsNothing) {
    // Two ways to make the agents home unusable: it is a file, or a folder that is not empty
    // occupies the probe's name, so that a file cannot be written there and a plain rmdir cannot
    // clear it.
    struct Case {
        const char* name;
        std::function<void()> block;
    } cases[] = {
        {"a file in its place", [] { writeFile(EngineController::agentsHomePath(), "x"); }},
        {"the probe cannot be written", [] { makeDir(EngineController::agentsHomePath() + "/.access-probe/inside"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedHome home;
        Host host;
        c.block();
        EXPECT_FALSE(EngineController::agentsFolderAccessible());
        const quint16 port = TestEnvironment::reservedPort();
        FakeSidecar sidecar(port);
        EngineController engine(host.config(port, sidecar.dir()));
        engine.beginStart();
        // The flag is awaited because beginStart() first has the legacy folder checked and returns
        // before that is done.
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine.agentsFolderBlocked(); }, 5000)) << "once the legacy check is done";
        EXPECT_FALSE(engine.starting());
        EXPECT_EQ(engine.status(), EngineController::Status::down);
        EXPECT_EQ(engine.lastLogLine(), QStringLiteral("ondrel can't write to %1/ondrel \u2014 the engine has nowhere to keep agents")
                                            .arg(home.path()));
        EXPECT_TRUE(host.logText().contains(QStringLiteral(" \u00B7 NOT SPAWNED \u2014 %1/ondrel is not writable =====").arg(home.path())));
        // Leaves time for a launch that comes late; without the wait, zero launches would prove
        // little.
        QTest::qWait(300);
        EXPECT_EQ(sidecar.launches(), 0);
    }
    // The opposite case: in a new home the check creates the folder itself and takes its probe
    // away afterwards.
    ScopedHome fresh;
    EXPECT_TRUE(EngineController::agentsFolderAccessible());
    EXPECT_TRUE(QFileInfo(fresh.path() + "/ondrel").isDir());
    EXPECT_FALSE(QFileInfo::exists(fresh.path() + "/ondrel/.access-probe"));
}

// The number is read from the first part that is not empty between dots, after trimming and a
// leading v: "v.20" gives 20, while "vNext.1" gives nothing because its first part is no number
// and the 1 is not tried.
TEST(EngineLaunch, NodeVersionOutputs) {
    struct Case {
        const char* output;
        std::optional<int> major;
    } cases[] = {{"v20.11.1\n", 20}, {"v18.19.0", 18}, {" v22.1.0 \r\n", 22}, {"20.x", 20}, {"v24", 24},
                 {"node", std::nullopt}, {"", std::nullopt}, {"v", std::nullopt}, {"v.20", 20}, {"vNext.1", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(EngineController::parseNodeMajor(c.output), c.major) << c.output;
}

TEST(EngineLaunch, SystemNodeIsTheFirstOfMajorTwentyOrLater) {
    ScopedHome home;
    const QString bin = home.path() + "/candidates";
    // Lookups also ask the login shell, so a Node installed on the test machine could be found and
    // change the results; this shell finds none.
    const ScopedEnv shell("SHELL", shellWithoutNode(home.path()).toUtf8());
    const QString n18 = fakeNode(bin + "/18/node", "v18.19.0\n");
    const QString n20 = fakeNode(bin + "/20/node", "v20.11.1\n");
    const QString n22 = fakeNode(bin + "/22/node", "v22.0.0\n");
    const QString garbled = fakeNode(bin + "/garbled/node", "node");
    const QString silent = fakeNode(bin + "/silent/node", "");
    // Prints a good version but exits with 1, so the exit status has to count as well as the text.
    const QString failing = fakeNode(bin + "/failing/node", "v20.0.0", 1);
    // The byte 0xff is not valid UTF-8, so this output has to be rejected before the 20 in it is
    // considered.
    const QString notUtf8 = fakeNode(bin + "/bytes/node", "v20\xff");
    const QString missing = bin + "/missing/node";
    writeFile(bin + "/plain/node", "v20.0.0"); // not executable
    const QString bundled = wrapperNode(bin + "/bundled/node");
    // The first acceptable candidate wins, not the newest: from 18, 20 and 22 the choice is 20.
    // The bundled Node comes last, taken when no candidate will do, and with none of that either
    // the result is an empty string.
    struct Case {
        const char* name;
        QStringList candidates;
        QString bundled;
        QString expected;
    } cases[] = {
        {"18 then 20", {n18, n20, n22}, bundled, n20},
        {"unparsable, silent, failing and not text", {garbled, silent, failing, notUtf8, n22}, bundled, n22},
        {"none at all", {missing, n18, bin + "/plain/node"}, QString(), QString()},
        {"only the bundled one", {missing, n18}, bundled, bundled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EngineController::resolveNodeBlocking(c.bundled, c.candidates), c.expected);
    }
    // The order matters as the first match is taken. The last entry follows the home folder in
    // force.
    EXPECT_EQ(EngineController::defaultNodeCandidates(),
              (QStringList{"/opt/homebrew/bin/node", "/usr/local/bin/node", home.path() + "/.local/bin/node"}));
}

// The last candidate: what the user's login shell finds on the PATH its profile sets up.
TEST(EngineLaunch, TheLoginShellsNodeIsTheLastCandidate) {
    ScopedHome home;
    // Run as a login shell, sh reads the .profile written below, which is where the extra PATH
    // entry comes from.
    const ScopedEnv shell("SHELL", "/bin/sh");
    const QString n21 = fakeNode(home.path() + "/tools/bin/node", "v21.7.0\n");
    writeFile(home.path() + "/.profile", "PATH=\"$HOME/tools/bin:$PATH\"\n");
    EXPECT_EQ(EngineController::shellCommandV("node"), std::optional<QString>(n21));
    // The missing candidate is passed over and the shell's Node is tried, since 21 is at least 20.
    EXPECT_EQ(EngineController::systemNode(20, {home.path() + "/missing/node"}), n21);
    // The same Node is refused when 22 is the least allowed; the result is an empty string, not an
    // error.
    EXPECT_EQ(EngineController::systemNode(22, {}), QString());
    EXPECT_EQ(EngineController::shellCommandV("ondrel-no-such-program"), std::nullopt);
}

TEST(EngineLaunch, RunCaptureGivesUpOnAChildThatNeverExits) {
    ScopedHome home;
    const QString stuck = home.path() + "/stuck";
    // The script prints something that looks like a version before it hangs, so the empty result
    // below shows that partial output is not used. With exec the sleep takes over the script's
    // process, and ending that one leaves no child behind.
    writeFile(stuck, "#!/bin/sh\necho v20\nexec sleep 60\n", true);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(EngineController::runCapture(stuck, {}), std::nullopt);
    // The extra 3 seconds allow for ending the child and for a slow machine, and remain far from
    // the 60 seconds it would sleep.
    EXPECT_LT(clock.elapsed(), EngineController::runCaptureTimeoutMs + 3000);
    EXPECT_EQ(EngineController::runCapture(home.path() + "/none", {}), std::nullopt);
}

TEST(EngineLaunch, TheStatusLineNamesTheNodeChosen) {
    ScopedHome home;
    const ScopedEnv shell("SHELL", shellWithoutNode(home.path()).toUtf8());
    const quint16 port = TestEnvironment::reservedPort();
    FakeSidecar sidecar(port);
    const QString n18 = fakeNode(home.path() + "/18/node", "v18.0.0\n");
    // Both cases offer Node 18 first, which is too old: one goes on to the installed Node, the
    // other has no candidate left and falls back to the bundled one.
    struct Case {
        const char* name;
        bool bundledNode;
        QStringList candidates;
        QString line;
    } cases[] = {
        {"system", false, {n18, realNode()}, "using installed system Node: " + realNode()},
        {"bundled", true, {n18}, "using bundled Node runtime"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bundledNode) wrapperNode(sidecar.bundledNodePath());
        Host host;
        EngineHostConfig config = host.config(port, sidecar.dir());
        config.nodeCandidates = c.candidates;
        EngineController engine(config);
        QStringList lines;
        // The status line is soon replaced by later ones, so each change is collected and the
        // wanted line is looked for in the list.
        QObject::connect(&engine, &EngineController::lastLogLineChanged, &engine, [&] { lines << engine.lastLogLine(); });
        engine.beginStart();
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine.healthy(); }, 15000));
        EXPECT_TRUE(lines.contains(c.line)) << lines.join(" | ").toStdString();
        EXPECT_EQ(engine.resolvedNode(), c.bundledNode ? sidecar.bundledNodePath() : realNode());
        // A restart uses the Node found before without looking again.
        engine.stop(true);
        // Emptied so that the line has to be written again by the second start.
        lines.clear();
        engine.beginStart();
        EXPECT_TRUE(engine.starting());
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine.healthy(); }, 15000));
        EXPECT_TRUE(lines.contains(c.line));
        engine.stop(true);
    }
}

TEST(EngineLaunch, WithoutAUsableNodeStartsAreRefusedUntilARecheck) {
    ScopedHome home;
    const ScopedEnv shell("SHELL", shellWithoutNode(home.path()).toUtf8());
    const quint16 port = TestEnvironment::reservedPort();
    FakeSidecar sidecar(port);
    Host host;
    EngineHostConfig config = host.config(port, sidecar.dir());
    // The one candidate is too old and the bundled runtime does not exist yet, so the lookup has
    // nothing to return.
    config.nodeCandidates = {fakeNode(home.path() + "/18/node", "v18.0.0\n")};
    EngineController engine(config);
    engine.beginStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.nodeMissing(); }, 15000));
    EXPECT_EQ(engine.lastLogLine(),
              QStringLiteral("no compatible Node (\u226520) found \u2014 install Node.js or connect to a remote engine"));
    EXPECT_FALSE(engine.starting());
    EXPECT_FALSE(engine.running());
    EXPECT_EQ(engine.status(), EngineController::Status::down);
    // A plain start does not look again after a failed lookup; it returns without entering the
    // starting state.
    engine.beginStart();
    EXPECT_FALSE(engine.starting());

    // A recheck looks again: the bundled runtime has appeared meanwhile.
    wrapperNode(sidecar.bundledNodePath());
    // Recheck also starts the engine, as no beginStart() follows. The missing flag is cleared
    // before it returns, ahead of the new lookup's result.
    engine.recheck();
    EXPECT_FALSE(engine.nodeMissing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.healthy(); }, 15000));
    EXPECT_EQ(engine.resolvedNode(), sidecar.bundledNodePath());
    // One launch in total: neither the failed start nor the refused one ran the engine.
    EXPECT_EQ(sidecar.launches(), 1);
    engine.stop(true);
}

// What the engine writes reaches the log whole but harmless: a bad byte costs only itself, an
// escape sequence is written escaped, and one enormous line is cut instead of rotating the launch
// marker and all history away.
TEST(EngineLaunch, OutputReachesTheLogReplacedEscapedAndCut) {
    // Each piece is followed by a pause of 150 ms so that the pieces tend to arrive as separate
    // reads. The interval at the end keeps the process alive, so no exit or restart adds lines to
    // the log.
    const auto sidecar = FakeSidecar::withScript(
        "const out = (b) => new Promise((r) => process.stdout.write(b, () => setTimeout(r, 150)));\n"
        "(async () => {\n"
        "  await out('first line\\n');\n"
        "  await out(Buffer.concat([Buffer.from('bad '), Buffer.from([0xff, 0xfe]), Buffer.from(' byte\\n')]));\n"
        "  await out('\\x1b]0;owned\\x07\\x1b[2Jcleared\\n');\n"
        "  await out(Buffer.alloc(6 * 1024 * 1024, 'y'));\n"
        "  await out('\\nafter the long line\\n');\n"
        "  await out('  \\n\\t ');\n"
        "  setInterval(() => {}, 1000);\n"
        "})();\n");
    Host host;
    EngineController engine(host.config(TestEnvironment::reservedPort(), sidecar->dir()));
    QStringList lines;
    QObject::connect(&engine, &EngineController::lastLogLineChanged, &engine, [&] { lines << engine.lastLogLine(); });
    engine.beginStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines.contains("first line"); }, 15000));
    // The last piece is nothing but white space and leaves the status line empty, which serves as
    // the sign that the whole output has come through.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.lastLogLine().isEmpty(); }, 15000));
    // Each of the two bad bytes becomes one replacement character, and the text around them is
    // kept.
    EXPECT_TRUE(lines.contains(QStringLiteral("bad \uFFFD\uFFFD byte")));
    const QString log = host.logText();
    EXPECT_TRUE(log.contains(QStringLiteral("first line\nbad \uFFFD\uFFFD byte\n")));
    // The log holds the escape as the four visible characters \x1B, so showing it in a terminal
    // neither sets the title nor clears the screen.
    EXPECT_TRUE(log.contains("\\x1B]0;owned\\x07\\x1B[2Jcleared\n"));
    EXPECT_FALSE(log.contains(QChar(0x1B)));
    // Of the 6 MiB in one line, kMaxLineLength characters remain, followed by the marker. The rest
    // is dropped up to the next line break, after which output is logged normally again.
    EXPECT_TRUE(log.contains(QString(EngineOutputDecoder::kMaxLineLength, 'y') + EngineOutputDecoder::kCutMarker + "\n"));
    EXPECT_TRUE(log.contains("after the long line\n  \n\t "));
    EXPECT_LT(log.size(), 1024 * 1024);
    EXPECT_TRUE(log.contains("===== ") && log.contains(" \u00B7 launch ")); // the launch marker stayed
    // The previous log would exist if the long line had caused a rotation.
    EXPECT_FALSE(QFileInfo::exists(host.log->previousPath()));
    engine.stop(true);
}

TEST(EngineLaunch, TheDeveloperLaunchRunsInTheSourceFolderWithoutPastingIt) {
    ScopedHome home;
    // A source folder whose name would do harm if it became shell text.
    const QString repo = home.path() + "/my repo; touch $HOME/pwned '\"";
    ASSERT_TRUE(makeDir(repo));
    const QString record = home.path() + "/pnpm-record";
    // Stands in for pnpm and records the folder, the arguments and two variables. The form
    // ${NAME-unset} prints "unset" only for a variable that does not exist, so one set to an empty
    // string would be noticed. The sleep keeps the process alive for the check that the engine is
    // running.
    writeFile(home.path() + "/.ondrel-toolchain/node/bin/pnpm",
              ("#!/bin/sh\n{ pwd; echo \"$*\"; echo \"web=${POMBRELL_WEB_DIST-unset} version=${POMBRELL_APP_VERSION-unset}\"; }"
               " > '" + record + "'\nexec sleep 30\n").toUtf8(), true);
    const ScopedEnv repoVariable("POMBRELL_REPO", repo.toUtf8());
    // Without an entry script there are no sidecar paths, and that is what leads to the developer
    // launch.
    QTemporaryDir noEngine; // resources without the entry script
    Host host;
    EngineController engine(host.config(TestEnvironment::reservedPort(), noEngine.path()));
    EXPECT_FALSE(engine.sidecarPaths().has_value());
    engine.beginStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(record).size() > 0; }, 15000));
    // The record is written by several commands, so a size above zero may mean just the first
    // line; the pause lets the others follow.
    QTest::qWait(100);
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList seen = QString::fromUtf8(file.readAll()).split('\n');
    // The folder's name arrives character for character, with its semicolon, dollar sign and
    // quotes, so the shell did not interpret it.
    EXPECT_EQ(seen.value(0), repo);
    EXPECT_EQ(seen.value(1), "--filter @ondrel/engine exec tsx src/index.ts");
    EXPECT_EQ(seen.value(2), "web=unset version=unset");
    // This file would exist if the part of the name after the semicolon had run as a command.
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/pwned"));
    EXPECT_TRUE(engine.running());
    EXPECT_TRUE(host.logText().contains(" \u00B7 launch /bin/bash -lc export PATH="));
    engine.stop(true);
}

TEST(EngineLaunch, ADeveloperFolderThatIsMissingFailsToLaunchWithoutRestarts) {
    ScopedHome home;
    const ScopedEnv repoVariable("POMBRELL_REPO", (home.path() + "/no-such-folder").toUtf8());
    QTemporaryDir noEngine;
    Host host;
    EngineController engine(host.config(TestEnvironment::reservedPort(), noEngine.path()));
    engine.beginStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.lastLogLine().startsWith("failed to start engine: "); }, 10000));
    EXPECT_FALSE(engine.running());
    EXPECT_FALSE(engine.starting());
    // A process that could not be launched at all is not treated like a crash: no new attempt is
    // scheduled.
    EXPECT_FALSE(engine.awaitingRespawn());
    EXPECT_EQ(engine.status(), EngineController::Status::down);
    EXPECT_TRUE(host.logText().contains(QStringLiteral(" \u00B7 FAILED TO LAUNCH \u2014 ")));
}

TEST(EngineLaunch, RepoPathFallsBackToTheFixedDeveloperFolder) {
    ScopedHome home;
    // Asked separately because qgetenv() gives an empty value both for a variable that is empty
    // and for one that is not set.
    const bool had = qEnvironmentVariableIsSet("POMBRELL_REPO");
    const QByteArray old = qgetenv("POMBRELL_REPO");
    qunsetenv("POMBRELL_REPO");
    // EXPECT does not leave the function on a failure, so the variable is restored below in either
    // case.
    EXPECT_EQ(EngineController::repoPath(), home.path() + "/src/ondrel");
    if (had) qputenv("POMBRELL_REPO", old);
}

// A stop (the quit path) while Node is being looked for ends the lookup's programs: nothing waits
// for a slow login shell or a hanging `node --version`.
TEST(EngineLaunch, AStopWhileNodeIsLookedForEndsTheLookupAtOnce) {
    ScopedHome home;
    const ScopedEnv shell("SHELL", shellWithoutNode(home.path()).toUtf8());
    const quint16 port = TestEnvironment::reservedPort();
    FakeSidecar sidecar(port);
    const QString pidFile = home.path() + "/hanging.pid";
    const QString hanging = home.path() + "/hanging/node";
    QDir().mkpath(home.path() + "/hanging");
    // The shell writes its own process id and then becomes the sleep through exec, so the id in
    // the file is that of the hanging program.
    writeFile(hanging, "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nexec sleep 60\n", true);
    Host host;
    EngineHostConfig config = host.config(port, sidecar.dir());
    config.nodeCandidates = {hanging};
    auto engine = std::make_unique<EngineController>(config);
    engine->beginStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(pidFile).size() > 0; }, 15000));
    bool ok = false;
    QFile written(pidFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const pid_t child = pid_t(written.readAll().trimmed().toInt(&ok));
    ASSERT_TRUE(ok);

    QElapsedTimer clock;
    clock.start();
    // The controller is stopped and destroyed while the lookup is still running, as on quitting.
    // The thread pool must then become idle, which shows that no worker is still waiting for the
    // program.
    engine->stop(true);
    engine.reset();
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(3000));
    EXPECT_LT(clock.elapsed(), 3000 + config.timings.stopWaitMs);
    // Signal 0 sends nothing and just asks whether the process exists. An ended child that nobody
    // has waited for still counts as existing, so the lookup must have collected it too.
    EXPECT_NE(::kill(child, 0), 0); // the hanging program is gone, not left to its time-out
}

// A keyring that cannot answer holds the launch up at most its deadline; the engine starts
// without the vault key and the log says why in one line.
TEST(EngineLaunch, WithoutAnAnsweringKeyringTheEngineStartsWithoutItsKeyAndTheLogSaysWhy) {
    PrivateBus bus;
    ASSERT_TRUE(bus.start());
    SilentSecretService silent;
    struct Case {
        const char* name;
        std::function<bool()> prepare;
        QString why;
    };
    // The order matters: both cases share one bus, and the silent service started for the second
    // stays on it. Run first, it would leave no bus without a service for the other case.
    const std::vector<Case> cases{
        {"no Secret Service", [] { return true; }, "no Secret Service on the session bus"},
        {"a silent Secret Service", [&] { return silent.start(bus.address()); },
         "the Secret Service did not answer within 1500 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.prepare());
        ScopedHome home;
        // The 1500 ms given here is the deadline that the second case's expected message quotes.
        ScopedKeychainBus onBus(bus.address(), 1500);
        const quint16 port = TestEnvironment::reservedPort();
        FakeSidecar sidecar(port);
        Host host;
        EngineHostConfig config = host.config(port, sidecar.dir());
        config.nodeCandidates = {realNode()};
        EngineController engine(config);
        QSignalSpy launched(&engine, &EngineController::launched);
        QElapsedTimer clock;
        clock.start();
        engine.beginStart();
        ASSERT_TRUE(launched.wait(15000));
        // Well above the 1.5 second deadline to allow for a slow machine, yet low enough to show
        // that the launch does not wait on the keyring without end.
        EXPECT_LT(clock.elapsed(), 8000);
        const QString line = QStringLiteral(" \u00B7 starting the engine without its vault master key \u2014 %1 =====").arg(c.why);
        // Exactly one line: neither a missing key that goes unmentioned nor the same reason
        // repeated.
        EXPECT_EQ(host.logText().count(line), 1) << host.logText().toStdString();
        engine.stop(true);
    }
}
