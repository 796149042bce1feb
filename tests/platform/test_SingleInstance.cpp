/*
 * Runs claims of one instance name against each other inside one process and checks which claim
 * wins, what the winner receives and where the default socket is put. In the handover tests the
 * first instance stays on the test thread while a second one claims from a pool thread, and the
 * test thread keeps its event loop turning until that claim returns. The folder tests steer
 * defaultName() through XDG_RUNTIME_DIR and TMPDIR, then pass the name it returns to claim().
 */
#include "platform/SingleInstance.h"
#include "support/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QtConcurrent>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

TEST(SingleInstance, SecondClaimHandsItsArgumentsToTheFirst) {
    // A fresh name for each run keeps other test runs and a running app from answering the claim.
    const QString name = "ondrel-test-" + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance first(name);
    ASSERT_TRUE(first.claim({"ondrel"}));
    EXPECT_TRUE(first.isPrimary());
    // The spy has to be attached before the second claim starts, or the handover could be missed.
    QSignalSpy received(&first, &SingleInstance::received);

    // The second instance blocks while it hands over, so it runs where the first can still answer.
    auto second = QtConcurrent::run([name] {
        SingleInstance other(name);
        return other.claim({"ondrel", "pombrell://skill/install?slug=a&url=https%3A%2F%2Fx"});
    });
    // qWaitFor handles events while it waits. Calling result() straight away would block this
    // thread, and the first instance could not answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.isFinished(); }, 5000));
    EXPECT_FALSE(second.result());
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toStringList(),
              (QStringList{"ondrel", "pombrell://skill/install?slug=a&url=https%3A%2F%2Fx"}));
}

TEST(SingleInstance, StaleSocketIsTakenOver) {
    const QString name = "ondrel-test-" + QUuid::createUuid().toString(QUuid::Id128);
    {
        SingleInstance crashed(name);
        ASSERT_TRUE(crashed.claim({}));
    }
    // The earlier holder has been destroyed by now, so the same name must be free to claim again.
    SingleInstance next(name);
    EXPECT_TRUE(next.claim({}));
    EXPECT_TRUE(next.isPrimary());
}

namespace {
// The warnings logged while it lives.
struct WarningLog {
    // Static because the message handler is a plain function pointer and its lambda can capture
    // nothing. All logs share these lines, so only one log may live at a time.
    static inline QStringList lines;
    QtMessageHandler previous;
    WarningLog() {
        lines.clear();
        // Messages of other types are dropped while this handler is installed; none go on to the
        // previous handler.
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtWarningMsg) lines << message;
        });
    }
    ~WarningLog() { qInstallMessageHandler(previous); }
};

QFile::Permissions ownerOnly() { return QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner; }
} // namespace

// Without XDG_RUNTIME_DIR the socket goes to a folder of this user's alone in the temporary
// folder, made 0700 on first use, and a second launch hands over to the first through it.
TEST(SingleInstance, WithoutARuntimeFolderItMakesAPrivateOneAndStillHandsOver) {
    QTemporaryDir tmp;
    ScopedEnv runtime("XDG_RUNTIME_DIR", "");
    ScopedEnv temp("TMPDIR", tmp.path().toUtf8());
    const QString folder = tmp.path() + QStringLiteral("/ondrel-%1").arg(getuid());
    // This call is what creates the folder, so the checks on the folder must come after it.
    const QString name = SingleInstance::defaultName();
    EXPECT_EQ(name, folder + "/ondrel-instance");
    struct stat info = {};
    // lstat does not follow links, so a symbolic link to a folder would fail the S_ISDIR check
    // below.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask also keeps the setuid, setgid and sticky bits, so 0700 means none of those is set
    // either.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(SingleInstance::defaultName(), name) << "the folder it made passes its own check";

    SingleInstance first(name);
    ASSERT_TRUE(first.claim({"ondrel"}));
    QSignalSpy received(&first, &SingleInstance::received);
    auto second = QtConcurrent::run([name] { return SingleInstance(name).claim({"ondrel", "again"}); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.isFinished(); }, 5000));
    EXPECT_FALSE(second.result()) << "no second instance";
    EXPECT_EQ(received.count(), 1);
}

// A folder of that name that is not this user's alone (another user made it first, to hear this
// user's launches) is not used: a line says why, and the launch runs without the guard.
TEST(SingleInstance, AFallbackFolderNotOfThisUsersOwnIsRefused) {
    QTemporaryDir tmp;
    ScopedEnv runtime("XDG_RUNTIME_DIR", "");
    ScopedEnv temp("TMPDIR", tmp.path().toUtf8());
    const QString folder = tmp.path() + QStringLiteral("/ondrel-%1").arg(getuid());
    const QString elsewhere = tmp.path() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::setPermissions(elsewhere, ownerOnly()));

    // make puts the unsuitable entry at the folder's path and returns false if that setup fails;
    // reason is the expected end of the warning.
    struct Case {
        const char* name;
        std::function<bool()> make;
        const char* reason;
    };
    // The first case adds read (4) and execute (1) for others to the owner's 0700, which gives the
    // 0705 in its reason.
    std::vector<Case> cases = {
        {"open to others", [&] { return QDir().mkpath(folder) && QFile::setPermissions(folder, ownerOnly() | QFile::ReadOther | QFile::ExeOther); },
         "its mode is 0705, not 0700"},
        {"a symbolic link to a private folder", [&] { return QFile::link(elsewhere, folder); }, "it is a symbolic link"},
        {"a file", [&] {
             QFile file(folder);
             return file.open(QIODevice::WriteOnly);
         }, "it is not a folder"},
    };
    // Giving a folder to another user needs root, so this case joins the list only then.
    if (getuid() == 0) {
        cases.push_back({"another user's", [&] {
                             return QDir().mkpath(folder) && QFile::setPermissions(folder, ownerOnly()) &&
                                    ::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0;
                         }, "it belongs to another user"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        QString name;
        {
            // The log covers defaultName() alone, so a warning from the later claim() would not
            // upset the count of one.
            WarningLog log;
            name = SingleInstance::defaultName();
            ASSERT_EQ(log.lines.size(), 1);
            EXPECT_TRUE(log.lines.first().endsWith(folder + ": " + c.reason)) << log.lines.first().toStdString();
        }
        EXPECT_EQ(name, "");
        SingleInstance unguarded(name);
        // A true result from claim() means the launch may go on, not that the guard is held:
        // isPrimary() stays false here.
        EXPECT_TRUE(unguarded.claim({"ondrel"}));
        EXPECT_FALSE(unguarded.isPrimary());
        EXPECT_FALSE(QFileInfo::exists(folder + "/ondrel-instance"));
        // Each case needs the path free again. Links and files go through QFile::remove, which
        // deletes the link itself and leaves its target folder for what follows; only a real
        // folder is removed with its contents.
        ASSERT_TRUE(QFileInfo(folder).isSymLink() || QFileInfo(folder).isFile() ? QFile::remove(folder) : QDir(folder).removeRecursively());
    }
}
