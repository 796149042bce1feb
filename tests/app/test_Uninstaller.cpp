/*
 * Runs the uninstaller against temporary homes filled with the app's files, keychain items and
 * login entry, and checks what goes, what stays and what the user is told. InstalledHome lays out
 * the files and UninstallRun joins an Uninstaller to a recording presenter, a quit counter and a
 * spy on finished. The full path goes from confirmAndRun through the queued question and the
 * removal to finished, and on to either the quit or a failure alert. Other tests call removeFiles
 * or failureText directly, without a dialog. Unremovable supplies the failures, and it must be
 * released before a retry can succeed.
 */
#include "app/KeychainBridge.h"
#include "app/Uninstaller.h"
#include "platform/AppPaths.h"
#include "platform/AutostartEntry.h"
#include "platform/ProcessRunner.h"
#include "platform/SecretStore.h"
#include "platform/UrlSchemeHandler.h"
#include "platform/UserDefaults.h"

#include "EngineHostTestSupport.h"
#include "RecordingAlertPresenter.h"

#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using enginehost::writeFile;

namespace {

// A file that can't be opened reads as empty text, so a comparison with real contents also proves
// that the file exists.
QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A file that cannot be removed, even by root: immutable for root, in a read-only folder for others.
class Unremovable {
public:
    // The file is written before the lock, since a read-only folder would refuse a new file.
    // Deleting needs write permission on the folder, not on the file, hence the chmod of the
    // parent. Root ignores permission bits and needs the immutable flag instead.
    explicit Unremovable(const QString& path) : path_(path), folder_(QFileInfo(path).absolutePath()) {
        writeFile(path_, "locked");
        if (geteuid() == 0) ok_ = ProcessRunner::run(ProcessRunner::findExecutable("chattr"), {"+i", path_}, 5000).ok();
        else ok_ = ::chmod(QFile::encodeName(folder_).constData(), 0555) == 0;
    }
    // Unlocks even when a test returns early, so that the temporary home around the file can be
    // deleted.
    ~Unremovable() { release(); }
    void release() {
        // ok_ also means "still locked": a failed lock has nothing to undo, and the destructor
        // does nothing after an explicit release().
        if (!ok_) return;
        if (geteuid() == 0) ProcessRunner::run(ProcessRunner::findExecutable("chattr"), {"-i", path_}, 5000);
        else ::chmod(QFile::encodeName(folder_).constData(), 0755);
        ok_ = false;
    }
    bool ok() const { return ok_; }

private:
    QString path_;
    QString folder_;
    bool ok_ = false;
};

// A home holding everything the app leaves on this computer, plus what it must never take.
class InstalledHome {
public:
    // home_ is a member, so it is set up before this body runs and the AppPaths calls below
    // already resolve inside the temporary home.
    InstalledHome() {
        const QString data = AppPaths::dataDir();
        UserDefaults::standard().setValue("engineURL", "http://127.0.0.1:4600");
        writeFile(data + "/agents/scout/workspace/notes.md", "kept");
        writeFile(data + "/QtWebEngine/Default/Cookies", "profile");
        writeFile(data + "/state.json", "{}");
        writeFile(AppPaths::cacheDir() + "/qmlcache/main.qmlc", "cache");
        writeFile(AppPaths::cacheDir() + "/QtWebEngine/Default/Cache/data_0", "cache");
        writeFile(AppPaths::stateDir() + "/engine.log", "log");
        writeFile(AppPaths::stateDir() + "/ondrel-diagnostics-20250301-081530.txt", "report");
        writeFile(UrlSchemeHandler::desktopEntryPath(), "[Desktop Entry]\n");
        writeFile(UrlSchemeHandler::iconPath(), "<svg/>");
        QString error;
        AutostartEntry::install("/opt/ondrel/bin/ondrel", &error);
        writeFile(agentsHome() + "/scout/workspace/draft.md", "the user's work");
        // This shim names vorn-meetings-cli, the text by which the uninstaller knows it as the
        // app's own.
        writeFile(shim("vorn"), "#!/bin/sh\nexec node \"$HOME/.vorn/vorn-meetings-cli/dist/cli.js\" \"$@\"\n", true);
        // There is no "ondrel-cli" in this one, only a path into the Sidecar folder, yet a full
        // uninstall is expected to take it too.
        writeFile(shim("ondrel"), "#!/bin/sh\nexec '/opt/ondrel/share/ondrel/Sidecar/node/bin/node' cli.js \"$@\"\n", true);
        writeFile(appImage(), "an AppImage", true);
        KeychainBridge::set("master", "vaultMasterKey");
        KeychainBridge::set("token", "remoteToken");
        KeychainBridge::set("provider", "provider:anthropic");
    }
    // Runs before home_ is destroyed, so the keychain items are cleared while the temporary home
    // is still in place and don't reach the next test.
    ~InstalledHome() { KeychainBridge::removeAll(); }

    QString path() const { return home_.path(); }
    QString agentsHome() const { return home_.path() + "/ondrel/agents"; }
    QString shim(const QString& name) const { return home_.path() + "/.local/bin/" + name; }
    QString appImage() const { return home_.path() + "/Applications/ondrel.AppImage"; }
    // The Trash is looked up from AppPaths::homeDir(), and an item keeps its own file name there.
    QString trashed(const QString& name) const { return AppPaths::homeDir() + "/.local/share/Trash/files/" + name; }
    // Lists the AppImage as the one file to move to the Trash and leaves the system-wide install
    // empty.
    AppLocation appLocation() const { return AppLocation{{appImage()}, {}}; }

    // Every file and folder below the home, with its contents, and the service's keychain items.
    QStringList snapshot() const {
        QStringList entries;
        // Hidden and System are needed to see dot folders and broken links, which the default
        // filters leave out.
        QDirIterator it(home_.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The keyring's own files are skipped; the items are compared by value through
            // KeychainBridge below.
            if (path.contains("/.local/share/keyrings")) continue;
            entries << path + (it.fileInfo().isFile() ? " = " + readText(path) : QString());
        }
        for (const char* account : {"vaultMasterKey", "remoteToken", "provider:anthropic"})
            entries << QString(account) + " = " + KeychainBridge::lookup(account).value;
        // QDirIterator promises no order, so two snapshots of the same home can be compared only
        // once sorted.
        entries.sort();
        return entries;
    }

    // Only notFound counts as empty. A lookup that fails for another reason makes this false, so
    // an unreadable keychain can't pass for a cleared one.
    bool keychainEmpty() const {
        for (const char* account : {"vaultMasterKey", "remoteToken", "provider:anthropic"})
            if (SecretStore::lookup(KeychainBridge::service(), account).kind != SecretStore::Result::Kind::notFound)
                return false;
        return true;
    }

private:
    ScopedHome home_;
};

// Members are built in the order declared: the presenter and the counter exist before the
// uninstaller that uses them, and the spy comes last because it connects to the uninstaller. The
// quit callback captures this, so the object must stay where it was built. The answer is a button
// index: 0 uninstalls, 1 cancels.
struct UninstallRun {
    explicit UninstallRun(int answer, std::optional<AppLocation> app)
        : presenter(answer), uninstaller(UninstallerConfig{[this] { ++quits; }, std::move(app)}),
          finished(&uninstaller, &Uninstaller::finished) {
        uninstaller.setPresenter(&presenter);
    }
    QStringList waitForFailures() {
        // wait() only notices a signal emitted after it is called, so call this before the event
        // loop can deliver the result. The placeholder makes a timeout differ from the empty list
        // that means success.
        if (!finished.wait(20000)) return {"(no result)"};
        // Takes the result out of the spy, so a later size of 0 means no second result and a retry
        // can wait afresh.
        return finished.takeFirst().at(0).toStringList();
    }
    RecordingAlertPresenter presenter;
    int quits = 0;
    Uninstaller uninstaller;
    QSignalSpy finished;
};

// Cuts the fixed opening and closing sentences off the alert text and returns the lines between
// them. Any other wording gives a placeholder that matches no expected list.
QStringList shownFailureLines(const QString& text) {
    const QString head = "Some items couldn't be removed:\n\n";
    const QString tail = "\n\nThe app was left in place. You can retry or remove these manually.";
    if (!text.startsWith(head) || !text.endsWith(tail)) return {"(not the result text)"};
    return text.mid(head.size(), text.size() - head.size() - tail.size()).split('\n');
}

} // namespace

TEST(Uninstaller, CancelChangesNothing) {
    InstalledHome home;
    const QStringList before = home.snapshot();
    // 1 is the index of "Cancel" in the button list checked below.
    UninstallRun run(1, home.appLocation());
    run.uninstaller.confirmAndRun(nullptr);
    EXPECT_TRUE(run.presenter.calls.isEmpty()); // asked only after the click's event is done
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run.presenter.calls.isEmpty(); }, 5000));

    const RecordingAlertPresenter::Call& asked = run.presenter.calls.first();
    EXPECT_EQ(asked.kind, "confirm");
    EXPECT_EQ(asked.title, "Uninstall ondrel?");
    EXPECT_EQ(asked.text, "Removes the app, its settings, caches, keychain items and the login item. Your agents' data "
                          "in the ondrel folder of your home folder is kept.");
    EXPECT_EQ(asked.buttons, (QStringList{"Uninstall & Move to Trash", "Cancel"}));
    EXPECT_EQ(asked.destructiveButton, 0);
    QTest::qWait(50); // let anything wrongly scheduled run
    EXPECT_EQ(home.snapshot(), before);
    EXPECT_EQ(run.finished.size(), 0);
    EXPECT_EQ(run.quits, 0);
    EXPECT_EQ(UserDefaults::standard().value("engineURL").toString(), "http://127.0.0.1:4600");
}

// Confirmed, nothing failing: the engine is stopped, everything of the app goes, the agents stay,
// and the app moves to the Trash and quits.
TEST(Uninstaller, RemovesTheAppAndQuits) {
    InstalledHome home;
    const quint16 port = TestEnvironment::reservedPort();
    enginehost::Host host;
    enginehost::FakeSidecar sidecar(port);
    EngineController engine(host.config(port, sidecar.dir()));
    engine.beginStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.healthy(); }, 20000));
    // Noted while the engine runs, because the number is needed after the uninstall to ask the
    // system about that process.
    const qint64 enginePid = engine.processId();
    ASSERT_GT(enginePid, 0);

    UninstallRun run(0, home.appLocation());
    run.uninstaller.confirmAndRun(&engine);
    EXPECT_EQ(run.waitForFailures(), QStringList());
    EXPECT_EQ(run.quits, 1);
    ASSERT_EQ(run.presenter.calls.size(), 1); // the confirmation only
    // Checks the process itself as well as the controller, which could report a stop while the
    // process lives on.
    EXPECT_FALSE(enginehost::processAlive(enginePid));
    EXPECT_FALSE(engine.running());

    // The support folder keeps only "agents", untouched.
    EXPECT_EQ(QDir(AppPaths::dataDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"agents"});
    EXPECT_EQ(readText(AppPaths::dataDir() + "/agents/scout/workspace/notes.md"), "kept");
    EXPECT_EQ(readText(home.agentsHome() + "/scout/workspace/draft.md"), "the user's work");
    for (const QString& gone : {AppPaths::cacheDir(), AppPaths::configDir(), AppPaths::stateDir(),
                                UrlSchemeHandler::desktopEntryPath(), UrlSchemeHandler::iconPath(), AutostartEntry::path(), home.shim("vorn"),
                                home.shim("ondrel"), home.appImage()})
        EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();
    // The file is gone, and the settings object already in memory must have dropped the value too.
    EXPECT_FALSE(UserDefaults::standard().contains("engineURL"));
    EXPECT_TRUE(home.keychainEmpty());
    EXPECT_EQ(readText(home.trashed("ondrel.AppImage")), "an AppImage");
}

// Two presses before the first uninstall is done: one confirmation, one uninstall, one result.
// A confirmation that was already on screen when the first started is ignored too.
TEST(Uninstaller, ASecondUninstallWhileTheFirstRunsIsIgnored) {
    InstalledHome home;
    UninstallRun run(0, home.appLocation());
    run.uninstaller.confirmAndRun(nullptr);
    run.uninstaller.confirmAndRun(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.uninstaller.isRunning(); }, 5000));
    // Calls run() directly and so skips the question; the running state alone has to turn it away.
    run.uninstaller.run(nullptr); // confirmed elsewhere while this one runs
    EXPECT_EQ(run.waitForFailures(), QStringList());
    QTest::qWait(200); // a second result would have come by now
    // waitForFailures() has already taken the one result, so anything left here would be a second
    // one.
    EXPECT_EQ(run.finished.size(), 0);
    EXPECT_EQ(run.quits, 1);
    EXPECT_EQ(run.presenter.calls.size(), 1);
    EXPECT_FALSE(run.uninstaller.isRunning());
    EXPECT_EQ(readText(home.trashed("ondrel.AppImage")), "an AppImage");
}

TEST(Uninstaller, OneFailureKeepsTheAppRunningAndSaysWhat) {
    InstalledHome home;
    // The lock sits one level inside the cache folder, but the failure is reported under the cache
    // folder's own path: that folder is a single item to the uninstaller.
    Unremovable locked(AppPaths::cacheDir() + "/qmlcache/locked.qmlc");
    if (!locked.ok()) GTEST_SKIP() << "no way to make a file unremovable here";

    UninstallRun run(0, home.appLocation());
    run.uninstaller.confirmAndRun(nullptr);
    const QStringList failures = run.waitForFailures();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().startsWith(AppPaths::cacheDir() + ": ")) << failures.first().toStdString();
    EXPECT_EQ(run.quits, 0);
    // One call for the confirmation and one for the result.
    ASSERT_EQ(run.presenter.calls.size(), 2);
    const RecordingAlertPresenter::Call& result = run.presenter.calls.last();
    EXPECT_EQ(result.kind, "inform");
    EXPECT_EQ(result.title, "Uninstall didn't fully complete");
    EXPECT_EQ(result.text, "Some items couldn't be removed:\n\n" + failures.first() +
                               "\n\nThe app was left in place. You can retry or remove these manually.");
    // The app stays where it is; the rest went.
    EXPECT_EQ(readText(home.appImage()), "an AppImage");
    // A failure doesn't stop the other removals; it only holds back the app's own files and the
    // quit.
    EXPECT_FALSE(QFileInfo::exists(AppPaths::configDir()));
    EXPECT_TRUE(home.keychainEmpty());

    // Retried once the item can go: what went the first time counts as removed.
    locked.release();
    run.uninstaller.confirmAndRun(nullptr);
    // An empty list here shows that items already missing are not reported as failures.
    EXPECT_EQ(run.waitForFailures(), QStringList());
    EXPECT_EQ(run.quits, 1);
    EXPECT_FALSE(QFileInfo::exists(home.appImage()));
}

TEST(Uninstaller, NineFailuresShowTheFirstEight) {
    InstalledHome home;
    // Held by pointer because a growing vector would otherwise copy the locks and destroy the old
    // ones, and each destructor unlocks its file.
    std::vector<std::unique_ptr<Unremovable>> locks;
    for (int i = 1; i <= 9; ++i) {
        // Each lock gets its own folder, since for an ordinary user it is the folder that is made
        // read-only. The support folder's entries are removed one by one because "agents" may have
        // to stay, so nine locked entries give nine failures.
        locks.push_back(std::make_unique<Unremovable>(AppPaths::dataDir() + QStringLiteral("/entry-%1/locked").arg(i)));
        if (!locks.back()->ok()) GTEST_SKIP() << "no way to make a file unremovable here";
    }
    UninstallRun run(0, home.appLocation());
    run.uninstaller.confirmAndRun(nullptr);
    const QStringList failures = run.waitForFailures();
    ASSERT_EQ(failures.size(), 9);
    ASSERT_EQ(run.presenter.calls.size(), 2);
    // The signal carries all nine failures; only the alert is cut, to the first eight in the same
    // order.
    EXPECT_EQ(shownFailureLines(run.presenter.calls.last().text), failures.mid(0, 8));
    EXPECT_EQ(run.quits, 0);
    EXPECT_TRUE(QFileInfo::exists(home.appImage()));
}

// Each case prepares a new home, runs removeFiles with no app to move, expects no failure, and
// then checks the files. Leaving a foreign shim alone or finding no support folder must therefore
// not be reported as an error.
TEST(Uninstaller, SupportFolderAndShimCases) {
    struct Case {
        const char* what;
        std::function<void(const QString& home)> prepare;
        std::function<void(const QString& home)> check;
    };
    // QFileInfo::exists() follows links and is false for a dangling one, so the link test is
    // needed to notice a link left behind.
    const auto exists = [](const QString& path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); };
    const QList<Case> cases = {
        {"a support folder without agents is emptied and removed",
         [](const QString&) { writeFile(AppPaths::dataDir() + "/a/b.txt", "x"); },
         [&](const QString&) { EXPECT_FALSE(exists(AppPaths::dataDir())); }},
        {"no support folder at all", [](const QString&) {}, [](const QString&) {}},
        {"a link in the support folder goes, never what it points to",
         [](const QString& home) {
             writeFile(home + "/elsewhere/keep.txt", "keep");
             QFile::link(home + "/elsewhere", AppPaths::dataDir() + "/link");
         },
         [&](const QString& home) {
             EXPECT_FALSE(exists(AppPaths::dataDir()));
             EXPECT_EQ(readText(home + "/elsewhere/keep.txt"), "keep");
         }},
        {"shims naming neither marker stay; one row's marker does not take the other row's file",
         [](const QString& home) {
             // Contains the other row's marker, "ondrel-cli", but not its own, so a search for
             // either marker in either file would wrongly delete it.
             writeFile(home + "/.local/bin/vorn", "#!/bin/sh\n# installed by ondrel-cli's cousin\nexec vorn\n", true);
             // Has the app's name in its path but no marker; the name alone is not enough to claim
             // the file.
             writeFile(home + "/.local/bin/ondrel", "#!/bin/sh\nexec /usr/local/bin/ondrel-other \"$@\"\n", true);
         },
         [&](const QString& home) {
             EXPECT_TRUE(exists(home + "/.local/bin/vorn"));
             EXPECT_TRUE(exists(home + "/.local/bin/ondrel"));
         }},
        {"a shim that is not UTF-8 text is skipped",
         [](const QString& home) { writeFile(home + "/.local/bin/ondrel", QByteArray("\xff\xfe ondrel-cli", 13), true); },
         [&](const QString& home) { EXPECT_TRUE(exists(home + "/.local/bin/ondrel")); }},
        {"each shim by its own marker",
         [](const QString& home) {
             // With the marker only in a comment line, this shows that the whole text is searched,
             // not just the exec line.
             writeFile(home + "/.local/bin/vorn", "#!/bin/sh\n# vorn-meetings-cli\n", true);
             writeFile(home + "/.local/bin/ondrel", "#!/bin/sh\n# ondrel-cli\n", true);
         },
         [&](const QString& home) {
             EXPECT_FALSE(exists(home + "/.local/bin/vorn"));
             EXPECT_FALSE(exists(home + "/.local/bin/ondrel"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedHome home;
        c.prepare(home.path());
        // An empty AppLocation keeps the step that moves the app to the Trash out of these cases.
        EXPECT_EQ(Uninstaller::removeFiles(UninstallTargets::current(AppLocation{})), QStringList());
        c.check(home.path());
    }
}

TEST(Uninstaller, TheAgentsFolderStaysWhateverTheXdgFoldersSay) {
    ScopedHome home;
    qputenv("XDG_CACHE_HOME", home.path().toUtf8()); // the cache folder is now ~/ondrel
    writeFile(home.path() + "/ondrel/agents/scout/draft.md", "the user's work");
    // Names the same file as the line above, this time through cacheDir(), so the user's work now
    // lies inside a folder the uninstaller would otherwise delete whole.
    writeFile(AppPaths::cacheDir() + "/agents/scout/draft.md", "the user's work");
    EXPECT_EQ(Uninstaller::removeFiles(UninstallTargets::current(AppLocation{})), QStringList());
    EXPECT_EQ(readText(home.path() + "/ondrel/agents/scout/draft.md"), "the user's work");
}

TEST(Uninstaller, TheAppsOwnFiles) {
    ScopedHome home;
    // This test program lives outside the home folder: an install for every user.
    const AppLocation here = AppLocation::current();
    EXPECT_TRUE(here.files.isEmpty());
    EXPECT_EQ(here.systemWideInstall, QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    // An install for all users becomes a failure line of its own, so the user learns that the
    // program itself is still there.
    EXPECT_EQ(Uninstaller::removeFiles(UninstallTargets::current(here)),
              QStringList{"move app to Trash: " + here.systemWideInstall +
                          " was installed for all users and can't be moved by this user"});

    qputenv("APPIMAGE", (home.path() + "/ondrel.AppImage").toUtf8());
    // No file is created at this path: the location is taken from the variable alone.
    EXPECT_EQ(AppLocation::current().files, QStringList{home.path() + "/ondrel.AppImage"});
    // Cleared so that the variable can't affect the rest of the test.
    qunsetenv("APPIMAGE");

    // An install under the home folder whose Sidecar sits in the support folder: it goes last, with the app.
    const QString sidecar = AppPaths::dataDir() + "/Sidecar";
    const QString executable = home.path() + "/.local/bin/ondrel";
    writeFile(sidecar + "/engine/dist/index.js", "engine");
    // This program has the same path as the ondrel shim. The literal is split so that the E isn't
    // read as part of the hex escape, and the length is given because the data contains a zero
    // byte.
    writeFile(executable, QByteArray("\x7f" "ELF\x02\x01\x01\x00\xff", 9), true);
    writeFile(AppPaths::dataDir() + "/state.json", "{}");
    // The Sidecar is listed as part of the app, so the clearing of the support folder has to pass
    // over it until the app itself is moved.
    const AppLocation user{{executable, sidecar}, {}};
    {
        Unremovable locked(AppPaths::stateDir() + "/locked");
        if (!locked.ok()) GTEST_SKIP() << "no way to make a file unremovable here";
        // Just the locked item is reported; holding back the app adds no line of its own.
        EXPECT_EQ(Uninstaller::removeFiles(UninstallTargets::current(user)).size(), 1);
        EXPECT_TRUE(QFileInfo::exists(sidecar + "/engine/dist/index.js"));
        EXPECT_TRUE(QFileInfo::exists(executable));
        EXPECT_FALSE(QFileInfo::exists(AppPaths::dataDir() + "/state.json"));
    }
    // The lock ended with the block above, so this second pass can finish and move the app.
    EXPECT_EQ(Uninstaller::removeFiles(UninstallTargets::current(user)), QStringList());
    EXPECT_FALSE(QFileInfo::exists(executable));
    // With the Sidecar moved out and no agents inside, the support folder itself goes as well.
    EXPECT_FALSE(QFileInfo::exists(AppPaths::dataDir()));
    // A folder goes to the Trash whole, with its tree intact under its own name.
    EXPECT_TRUE(QFileInfo::exists(home.path() + "/.local/share/Trash/files/Sidecar/engine/dist/index.js"));
    EXPECT_TRUE(QFileInfo::exists(home.path() + "/.local/share/Trash/files/ondrel"));
}

// The limit of eight lines belongs to failureText itself: nine lines are cut to the first eight,
// while a single one is shown unchanged between the same two sentences.
TEST(Uninstaller, FailureText) {
    QStringList nine;
    for (int i = 1; i <= 9; ++i) nine << QStringLiteral("/home/u/.cache/ondrel/%1: Operation not permitted").arg(i);
    EXPECT_EQ(shownFailureLines(Uninstaller::failureText(nine)), nine.mid(0, 8));
    EXPECT_EQ(shownFailureLines(Uninstaller::failureText(nine.mid(0, 1))), nine.mid(0, 1));
    EXPECT_EQ(Uninstaller::failureText({"keychain items (locked)"}),
              "Some items couldn't be removed:\n\nkeychain items (locked)\n\n"
              "The app was left in place. You can retry or remove these manually.");
}
