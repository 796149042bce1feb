/*
 * Exercises showing files in a file manager over the session bus, and the fallback to opening
 * their folder. A fake manager owned by the test records the URIs it receives, while a replaceable
 * folder opener stands in for the desktop. Outcomes arrive through a callback, so the tests spin
 * the event loop until one is stored. The fake must be started before its name is passed on, and
 * the opener is reset after use because it outlives a test.
 */
#include "platform/FileReveal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

namespace {

// A file manager of the test's own on the session bus, on a connection of its own so the call
// really crosses the bus, under a bus name no other test program uses.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    FakeFileManager()
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-file-manager"))),
          name_(QStringLiteral("org.ondrel.test.FileManager1.p%1").arg(getpid())) {}
    // The name and object go before the connection they were registered on. Closing the connection
    // by its name lets the next fake in this process open a new one under the same fixed name.
    ~FakeFileManager() override {
        bus_.unregisterService(name_);
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        QDBusConnection::disconnectFromBus(bus_.name());
    }
    // The object is registered before the name, so a caller that sees the name owned also finds
    // the object. Only scriptable slots are exported, which is why ShowItems carries Q_SCRIPTABLE.
    bool start() {
        return bus_.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this,
                                   QDBusConnection::ExportScriptableSlots) &&
               bus_.registerService(name_);
    }
    QString name() const { return name_; }
    // One entry per call, not per file, so its size counts the calls received.
    QList<QStringList> shown;

public Q_SLOTS:
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& startupId) {
        Q_UNUSED(startupId);
        shown << uris;
    }

private:
    QDBusConnection bus_;
    QString name_;
};

// Empty until the callback has run, which lets a wait tell no answer yet from any real outcome.
struct Result {
    std::optional<FileReveal::Outcome> outcome;
};

} // namespace

TEST(FileReveal, TheFileManagerShowsTheFileSelected) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "runs on the private session bus of scripts/test";
    FakeFileManager manager;
    ASSERT_TRUE(manager.start());
    QTemporaryDir dir;
    const QString path = dir.filePath("ondrel diagnostics #1.txt");
    QList<QUrl> opened;
    FileReveal::setFolderOpenerForTesting([&](const QUrl& url) { opened << url; return true; });

    Result result;
    FileReveal::reveal(path, [&](FileReveal::Outcome o) { result.outcome = o; }, manager.name());
    // The wait also serves the fake: its slot runs in this thread's event loop, so blocking here
    // without turning the loop would stall the call.
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.outcome.has_value(); }, 5000));
    EXPECT_EQ(*result.outcome, FileReveal::Outcome::fileManager);
    ASSERT_EQ(manager.shown.size(), 1);
    // The name holds a space and a #, which become %20 and %23. Left bare, the # would start a URI
    // fragment and cut the file name short.
    EXPECT_EQ(manager.shown.first(), QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)});
    EXPECT_TRUE(manager.shown.first().first().contains("%20%231.txt")); // a URI, not a path
    EXPECT_TRUE(opened.isEmpty());
    FileReveal::setFolderOpenerForTesting({});
}

TEST(FileReveal, WithoutAFileManagerTheFolderIsOpened) {
    QTemporaryDir dir;
    const QString path = dir.filePath("report.txt");
    QList<QUrl> opened;
    FileReveal::setFolderOpenerForTesting([&](const QUrl& url) { opened << url; return true; });

    Result result;
    // Nobody owns this bus name, so the call cannot be delivered and the folder opener takes over.
    FileReveal::reveal(path, [&](FileReveal::Outcome o) { result.outcome = o; },
                       QStringLiteral("org.ondrel.test.NoFileManager.p%1").arg(getpid()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.outcome.has_value(); }, 5000));
    EXPECT_EQ(*result.outcome, FileReveal::Outcome::folderOpened);
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(dir.path())});

    // An opener that fails is reported, never raised.
    FileReveal::setFolderOpenerForTesting([](const QUrl&) { return false; });
    // Without the reset the earlier outcome would satisfy the next wait at once.
    result.outcome.reset();
    FileReveal::reveal(path, [&](FileReveal::Outcome o) { result.outcome = o; },
                       QStringLiteral("org.ondrel.test.NoFileManager.p%1").arg(getpid()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.outcome.has_value(); }, 5000));
    EXPECT_EQ(*result.outcome, FileReveal::Outcome::failed);
    FileReveal::setFolderOpenerForTesting({});
}

TEST(FileReveal, SeveralFilesAreSelectedInOneWindow) {
    FakeFileManager manager;
    ASSERT_TRUE(manager.start());
    QTemporaryDir dir;
    const QStringList paths{dir.filePath("a.png"), dir.filePath("b c.md")};
    Result result;
    FileReveal::revealAll(paths, [&](FileReveal::Outcome o) { result.outcome = o; }, manager.name());
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.outcome.has_value(); }, 5000));
    EXPECT_EQ(*result.outcome, FileReveal::Outcome::fileManager);
    ASSERT_EQ(manager.shown.size(), 1) << "one call for all of them";
    EXPECT_EQ(manager.shown.first(), (QStringList{QUrl::fromLocalFile(paths[0]).toString(QUrl::FullyEncoded),
                                                  QUrl::fromLocalFile(paths[1]).toString(QUrl::FullyEncoded)}));

    result.outcome.reset();
    // No wait follows: for an empty list the callback must have run before revealAll returns.
    FileReveal::revealAll({}, [&](FileReveal::Outcome o) { result.outcome = o; }, manager.name());
    EXPECT_EQ(result.outcome, FileReveal::Outcome::failed) << "nothing to show";
}

#include "test_FileReveal.moc"
