/*
 * Checks the box of files an agent has written, from the settled turn that fills it to the reply,
 * reveal, open or thumbnail that uses it. The controller finds each file on this computer or,
 * failing that or with a remote engine, asks the simulated engine for its bytes. A reply first
 * stages the files and then dispatches the message, so the dispatch body seen by the simulator
 * shows what was really read. Much of this runs later or off the GUI thread: tests wait for a
 * result, or for a fixed time when nothing should happen. Hooks stand in for the desktop, and the
 * roster is shared by the whole process.
 */
#include "agents/MenuAgentsModel.h"
#include "notch/FilesBoxFiles.h"
#include "notch/MicRecorder.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"
#include "platform/AppPaths.h"
#include "platform/FileOpener.h"
#include "platform/FileReveal.h"
#include "support/RosterAgent.h"
#include "support/EngineSim.h"
#include "support/FakeAudioInput.h"
#include "support/TestSettings.h"
#include "StoredDefaults.h"
#include "support/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <sys/stat.h>

// The files box against the engine simulator: where files are read from (and where never), what a
// reply stages and sends, the size limit, reveal, open and thumbnails.
namespace {

// One plain colour fills the picture, so a thumbnail can be judged by single pixels whatever the
// scaling did.
QByteArray pngBytes(const QColor& color, QSize size = QSize(40, 20)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return testfiles::pngBytes(image);
}

using testfiles::writeFile;

// A file of this length that takes no room on disk.
bool writeSparse(const QString& path, qint64 size) {
    // Opening a file for writing does not create its folders, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

// Bytes this process has read through read calls so far (files and sockets alike).
qint64 bytesReadSoFar() {
    // Linux keeps this counter for the process as a whole. A result of -1 means it could not be
    // read, which the caller has to check before taking a difference.
    QFile io("/proc/self/io");
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        // The label with its colon is six characters, and what follows is the count padded with a
        // space.
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// The name is the last part of the path, while the two flags are what the caller says: nothing
// looks at the disk, so items for missing files can be made too.
NotchFileItem fileItem(const QString& relPath, bool isImage = false, bool isFolder = false) {
    NotchFileItem item;
    item.relPath = relPath;
    item.name = QFileInfo(relPath).fileName();
    item.isImage = isImage;
    item.isFolder = isFolder;
    return item;
}

// Gives each test a running simulator, a controller pointed at it, and two agents. The first has a
// random id and owns the workspace; "other" is there to show when something goes to the wrong
// agent.
class NotchFilesBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The simulator has to run before the settings are made, as they take its address.
        ASSERT_TRUE(sim.start());
        settings = std::make_unique<TestSettings>(sim.baseURLString());
        controller = std::make_unique<NotchController>(defaults.get());
        // The controller takes ownership of the fake input; the plain pointer kept in the fixture
        // is good only as long as the controller holds it.
        auto input = std::make_unique<FakeAudioInput>();
        mic = input.get();
        controller->mic().setInput(std::move(input));
        controller->start(settings->settings.get());
        // Tests of several programs share one home: each case's agent has a folder of its own.
        agentId = "files-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        MenuAgentsModel::shared()->setAgents({rosterAgent(agentId, "Writer"), rosterAgent("other", "Pilot")});
        // Starting with the other agent on top lets a test see that a reply brings the box's agent
        // forward.
        MenuAgentsModel::shared()->setOnTopId("other");
        workspace = AppPaths::agentsHome() + "/" + agentId + "/workspace";
        // Drops what the controller asked for while starting, so request counts begin with the
        // test's own actions.
        sim.clearRequests();
    }
    void TearDown() override {
        // The hooks hold references to locals of the test body, which are gone by now, so they are
        // cleared before a late call could reach them.
        FileReveal::setHookForTesting({});
        FileOpener::setHookForTesting({});
        controller.reset();
        QDir(AppPaths::agentsHome() + "/" + agentId).removeRecursively();
        MenuAgentsModel::shared()->setOnTopId(QString());
        MenuAgentsModel::shared()->setAgents({});
    }
    NotchState& state() { return *controller->state(); }
    // An empty id stands for the fixture's agent. The assertion ends this helper alone, so a test
    // carries on after a failure here.
    void present(const QList<NotchFileItem>& items, const QString& id = {}) {
        controller->presentFilesBox(id.isEmpty() ? agentId : id, std::nullopt, items);
        ASSERT_TRUE(state().filesBox());
    }
    // The simulator's raw files are grouped by agent id and then by the path asked for, so a file
    // set for one agent is not offered under another.
    void setRawFiles(const QJsonObject& files, const QString& id = {}) {
        sim.setState({{"rawFiles", QJsonObject{{id.isEmpty() ? agentId : id, files}}}});
    }
    // Waits up to ten seconds with the event loop running, since staging and sending go on in the
    // background. The condition stores its last answer in found, so surplus dispatches come back
    // as well and the caller can check for exactly one.
    QJsonArray dispatches(int count = 1, const QString& id = {}) {
        const QString path = "/api/agents/" + (id.isEmpty() ? agentId : id) + "/dispatch";
        QJsonArray found;
        if (!QTest::qWaitFor([&] { return (found = sim.requests(path)).size() >= count; }, 10000))
            ADD_FAILURE() << "fewer than " << count << " dispatches to " << path.toStdString();
        return found;
    }
    // This does not wait. It gives a full count once the dispatch has been seen, because files are
    // staged before the message goes.
    QJsonArray rawRequests(const QString& id = {}) {
        return sim.requests("/api/agents/" + (id.isEmpty() ? agentId : id) + "/file-raw");
    }
    // The files a dispatch carried, name to bytes, in order.
    static QList<QPair<QString, QByteArray>> filesOf(const QJsonObject& body) {
        // A list of pairs, unlike a map, keeps the sending order and would show a file sent twice.
        QList<QPair<QString, QByteArray>> files;
        for (const QJsonValue& file : body.value("files").toArray())
            files.append({file["name"].toString(), QByteArray::fromBase64(file["data"].toString().toLatin1())});
        return files;
    }

    // Members are destroyed from the last to the first, so the controller goes before the settings
    // it was given and the simulator it talks to.
    EngineSim sim;
    StoredDefaults defaults{QJsonObject{}};
    std::unique_ptr<TestSettings> settings;
    std::unique_ptr<NotchController> controller;
    FakeAudioInput* mic = nullptr;
    QString agentId;
    QString workspace;
};

} // namespace

// Works on path text alone, as none of these files exist. A relative path is joined to the agent's
// workspace and refused if it leads out; an absolute one is returned as given, without regard to
// the agent id.
TEST(FilesBoxPaths, ARelativePathStaysInsideItsAgentsWorkspace) {
    const QString home = "/home/u/ondrel/agents";
    struct Row {
        const char* name;
        QString agentId;
        QString relPath;
        std::optional<QString> expected;
    };
    // The "up twice" row shows why counting leading dots is not enough: from a1/workspace, "out"
    // goes in, three steps up reach the agents folder, and the rest names a file of agent a2.
    const std::vector<Row> rows = {
        {"relative", "a1", "out/a.png", QString("/home/u/ondrel/agents/a1/workspace/out/a.png")},
        {"dots that stay inside", "a1", "out/../b.txt", QString("/home/u/ondrel/agents/a1/workspace/b.txt")},
        {"absolute as given", "a1", "/Users/me/x/workspace/out/a.png", QString("/Users/me/x/workspace/out/a.png")},
        {"absolute needs no single-segment id", "a/b", "/tmp/a.png", QString("/tmp/a.png")},
        {"up and out", "a1", "../secret.txt", std::nullopt},
        {"up twice after a folder", "a1", "out/../../../a2/workspace/x", std::nullopt},
        {"the workspace itself", "a1", ".", std::nullopt},
        {"id with a slash", "a/b", "x.txt", std::nullopt},
        {"id of dots", "..", "x.txt", std::nullopt},
        {"empty id", "", "x.txt", std::nullopt},
        {"empty path", "a1", "", std::nullopt},
        {"a NUL in the path", "a1", QString("a") + QChar(0) + "b", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FilesBoxFiles::localPath(home, row.agentId, row.relPath), row.expected);
    }
    // The engine is asked by the part after "/workspace/" when the path has one, otherwise by the
    // whole path.
    EXPECT_EQ(FilesBoxFiles::rawFilePathValue("out/a.png"), "out/a.png");
    EXPECT_EQ(FilesBoxFiles::rawFilePathValue("/Users/me/x/workspace/out/a.png"), "out/a.png");
    EXPECT_EQ(FilesBoxFiles::rawFilePathValue("/tmp/a.png"), "/tmp/a.png");
}

// Reading with a limit of 10 bytes takes a file of 10 and refuses one of 11. An empty file counts
// as absent, the same as a folder or a pipe, which sends the caller on to the next source.
TEST(FilesBoxLocalRead, TheSizeIsCheckedOnTheOpenedFileBeforeAnyRead) {
    QTemporaryDir dir;
    using Outcome = FilesBoxFiles::LocalRead::Outcome;
    ASSERT_TRUE(writeFile(dir.filePath("ten"), QByteArray(10, 'x')));
    ASSERT_TRUE(writeFile(dir.filePath("eleven"), QByteArray(11, 'x')));
    ASSERT_TRUE(writeFile(dir.filePath("empty"), QByteArray()));
    // The path has to be turned into the file system's own encoding for the C call, which returns
    // 0 on success.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
    struct Row {
        const char* name;
        QString path;
        Outcome expected;
    };
    const std::vector<Row> rows = {
        {"at the limit", dir.filePath("ten"), Outcome::ok},
        {"one over", dir.filePath("eleven"), Outcome::tooLarge},
        {"empty", dir.filePath("empty"), Outcome::absent},
        {"missing", dir.filePath("nothing"), Outcome::absent},
        {"a folder", dir.path(), Outcome::absent},
        // A pipe with no writer would block a plain open or read for ever.
        {"a pipe", dir.filePath("pipe"), Outcome::absent},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto read = FilesBoxFiles::readLocal(row.path, 10);
        EXPECT_EQ(read.outcome, row.expected);
        // Bytes come back with the outcome ok and with no other, so a refused file cannot be sent
        // in part.
        EXPECT_EQ(read.data.size(), row.expected == Outcome::ok ? 10 : 0);
    }
}

TEST_F(NotchFilesBoxTest, ASettledTurnOffersItsFilesAndAReplySendsThePickedOneToTheAgent) {
    ASSERT_TRUE(writeFile(workspace + "/out/chart.png", pngBytes(Qt::red)));
    ASSERT_TRUE(writeFile(workspace + "/out/notes.md", "# notes\n"));
    // Notes are reported before the chart, yet the box lists the chart first: items are ordered by
    // path.
    for (const QString& name : {"out/notes.md", "out/chart.png"})
        controller->handleActivity(agentId, "start", name, false, QString("Write"), workspace + "/" + name, std::nullopt);
    controller->turnSettled(agentId);

    ASSERT_TRUE(QTest::qWaitFor([&] { return state().filesBox().has_value(); }, 3000));
    const auto box = state().filesBox();
    EXPECT_EQ(box->note, QString("Writer wrote 2 files"));
    ASSERT_EQ(box->items.size(), 2);
    EXPECT_EQ(box->items[0].name, "chart.png");
    EXPECT_TRUE(box->items[0].isImage);
    EXPECT_FALSE(box->expanded);

    controller->expandFilesBox();
    EXPECT_TRUE(state().filesBox()->expanded);
    // Picks notes.md, the second item; once something is picked, the targets are that and nothing
    // else.
    controller->toggleFileSelection(box->items[1].idForQml());
    EXPECT_EQ(controller->filesBoxTargets(), QList<NotchFileItem>{box->items[1]});

    // The surrounding blanks and the line end are stripped before sending, as the text checked
    // below shows.
    controller->sendFilesBoxReply("  here you go \n");
    EXPECT_FALSE(state().filesBox()) << "the box goes at once";
    const QJsonArray sent = dispatches();
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject body = bodyOf(sent[0]);
    EXPECT_EQ(body.value("text").toString(), "here you go");
    EXPECT_EQ(filesOf(body), (QList<QPair<QString, QByteArray>>{{"notes.md", "# notes\n"}}));
    EXPECT_TRUE(rawRequests().isEmpty()) << "a file on this computer is read here, not asked of the engine";
    EXPECT_EQ(MenuAgentsModel::shared()->onTopId(), agentId);
    EXPECT_TRUE(state().pendingFiles().isEmpty());
}

TEST_F(NotchFilesBoxTest, WithNothingPickedEveryFileButTheFoldersGoesWithTheDefaultLine) {
    ASSERT_TRUE(writeFile(workspace + "/a.txt", "A"));
    ASSERT_TRUE(writeFile(workspace + "/b.txt", "B"));
    QDir().mkpath(workspace + "/folder");
    // A file and a screenshot are already waiting from elsewhere, to see which of them the reply
    // keeps.
    state().setPendingFiles({PendingFile{QUuid::createUuid(), "dropped.txt", "dropped"}});
    state().setPendingShot(pngBytes(Qt::blue));
    present({fileItem("a.txt"), fileItem("folder", false, true), fileItem("b.txt")});

    // A text of nothing but white space counts as empty and is replaced by the default line.
    controller->sendFilesBoxReply(" \n\t");
    const QJsonObject body = bodyOf(dispatches()[0]);
    EXPECT_EQ(body.value("text").toString(), "(re: the files you showed me)");
    EXPECT_EQ(filesOf(body), (QList<QPair<QString, QByteArray>>{{"a.txt", "A"}, {"b.txt", "B"}}))
        << "the staged files replace the dropped one; the folder is never sent";
    EXPECT_EQ(body.value("images").toArray().size(), 1) << "a pending screenshot stays and goes along";
}

// With a remote engine the same path names a file on another computer, so a local file that
// happens to match must not be sent in its place. The two contents differ, and the dispatch shows
// which was read.
TEST_F(NotchFilesBoxTest, WithARemoteEngineNothingLocalIsReadOnlyTheEnginesBytesAreStaged) {
    // A file that exists here under the very path the remote engine names.
    const QString local = QDir::home().filePath("files-box-" + agentId + "/workspace/report.txt");
    ASSERT_TRUE(writeFile(local, "LOCAL SECRET"));
    // The address is still the simulator's; what changes is that the settings now count as remote
    // and carry a token, which must go along with file requests.
    settings->makeRemote(sim.baseURLString(), "tok-1");
    setRawFiles({{"report.txt", QJsonObject{{"text", "remote bytes"}}}});
    present({fileItem(local)});

    controller->sendFilesBoxReply("check");
    const QJsonObject body = bodyOf(dispatches()[0]);
    EXPECT_EQ(filesOf(body), (QList<QPair<QString, QByteArray>>{{"report.txt", "remote bytes"}}));
    const QJsonArray raw = rawRequests();
    ASSERT_EQ(raw.size(), 1);
    // The query holds the part after "/workspace/", not the full path, and is decoded before
    // comparing.
    EXPECT_EQ(QUrlQuery(raw[0]["query"].toString()).queryItemValue("path", QUrl::FullyDecoded), "report.txt");
    EXPECT_EQ(raw[0]["headers"]["x-ondrel-token"].toString(), "tok-1");

    // Reveal and open never touch this computer's disk either.
    QStringList revealed;
    FileReveal::setHookForTesting([&](const QString& path) { revealed.append(path); });
    // Append returns nothing useful, so the comma expression hands back true, which tells the
    // caller the file was opened. Both hooks fill one list, and a single check covers both.
    FileOpener::setHookForTesting([&](const QString& path) { return revealed.append(path), true; });
    present({fileItem(local)});
    controller->revealFilesBoxInFinder();
    EXPECT_EQ(state().flash(), QString("⚠︎ the files live on the remote computer — open them in the app"));
    controller->openFilesBoxItem(state().filesBox()->items[0].idForQml());
    // There is no event to wait for when a thing must not happen, so this gives a background check
    // time to reach the hooks.
    QTest::qWait(200);
    EXPECT_TRUE(revealed.isEmpty());
    // TearDown clears the agent's own folder, and this one lies outside it.
    QDir(QFileInfo(local).absolutePath()).removeRecursively();
}

TEST_F(NotchFilesBoxTest, ALocalPathOutOfTheWorkspaceOrUnderAnIdWithASlashReadsNothing) {
    // Both files exist where a careless join would find them.
    ASSERT_TRUE(writeFile(AppPaths::agentsHome() + "/" + agentId + "/secret.txt", "outside"));
    const QString slashed = agentId + "/inner";
    ASSERT_TRUE(writeFile(AppPaths::agentsHome() + "/" + slashed + "/workspace/x.txt", "nested"));
    // The engine would answer for this path too, so an empty dispatch proves that a refused path
    // is not simply fetched from there instead.
    setRawFiles({{"../secret.txt", QJsonObject{{"text", "engine"}}}});

    present({fileItem("../secret.txt")});
    controller->sendFilesBoxReply("one");
    EXPECT_TRUE(filesOf(bodyOf(dispatches()[0])).isEmpty());

    // The agent with the slash must be in the roster, or its reply would be turned away before any
    // path was checked.
    MenuAgentsModel::shared()->setAgents({rosterAgent(agentId, "Writer"), rosterAgent(slashed, "Nested")});
    present({fileItem("x.txt")}, slashed);
    controller->sendFilesBoxReply("two");
    // The slash in the id is escaped, so the id stays one segment of the address.
    const QJsonArray nested = dispatches(1, agentId + "%2Finner");
    ASSERT_EQ(nested.size(), 1);
    EXPECT_TRUE(filesOf(bodyOf(nested[0])).isEmpty());
    EXPECT_TRUE(rawRequests().isEmpty());
    // Searched by prefix with the escaped id, because a request for the nested agent would not
    // show up under the plain one.
    EXPECT_TRUE(sim.requestsWithPrefix("/api/agents/" + agentId + "%2Finner/file-raw").isEmpty());
}

TEST_F(NotchFilesBoxTest, AFileOverTheLimitIsRefusedWithTheFlashAndNeverReadWhole) {
    const QString big = workspace + "/video.bin";
    // Well over the 15 MB limit, and sparse so that it costs no disk space.
    ASSERT_TRUE(writeSparse(big, 40'000'000));
    ASSERT_TRUE(writeFile(workspace + "/small.txt", "small"));
    present({fileItem("video.bin"), fileItem("small.txt")});

    // Taken just before the reply and again after its dispatch, so the difference covers the
    // staging. The counter includes the socket traffic in this process, hence a bound of 2 MB and
    // not zero; reading the large file would exceed it twenty times over.
    const qint64 before = bytesReadSoFar();
    ASSERT_GE(before, 0);
    controller->sendFilesBoxReply("both");
    const QJsonObject body = bodyOf(dispatches()[0]);
    const qint64 read = bytesReadSoFar() - before;
    // One refused file does not stop the reply: the small one still goes and the flash reports the
    // other.
    EXPECT_EQ(filesOf(body), (QList<QPair<QString, QByteArray>>{{"small.txt", "small"}}));
    EXPECT_EQ(state().flash(), QString("⚠︎ file too large (15 MB max)"));
    EXPECT_LT(read, 2'000'000) << "the 40 MB file was read";
    EXPECT_TRUE(rawRequests().isEmpty()) << "a file too large here is not fetched instead";
}

// Six files are asked for and two arrive. Left out are an empty answer, an error status even
// though it has a body, a path the engine does not know, and a file over the limit.
TEST_F(NotchFilesBoxTest, TheEnginesRawFileIsTakenOnlyWhole) {
    // Nothing local for these: every byte comes from the engine.
    ASSERT_TRUE(writeFile(workspace + "/empty.txt", QByteArray()));
    // The local empty.txt has no bytes and counts as absent, which is why the engine is asked for
    // it. In "a b&c=d.txt" the signs would split the query into several values if they were not
    // escaped.
    setRawFiles({
        {"empty.txt", QJsonObject{{"text", "from the engine"}}},
        {"blank.txt", QJsonObject{{"text", ""}}},
        {"gone.txt", QJsonObject{{"text", "nope"}, {"status", 500}}},
        {"huge.bin", QJsonObject{{"size", 40'000'000}}},
        {"a b&c=d.txt", QJsonObject{{"text", "odd name"}}},
    });
    present({fileItem("empty.txt"), fileItem("blank.txt"), fileItem("gone.txt"), fileItem("missing.txt"),
             fileItem("huge.bin"), fileItem("a b&c=d.txt")});
    controller->sendFilesBoxReply("all");
    const QJsonObject body = bodyOf(dispatches()[0]);
    EXPECT_EQ(filesOf(body), (QList<QPair<QString, QByteArray>>{{"empty.txt", "from the engine"},
                                                                {"a b&c=d.txt", "odd name"}}));
    EXPECT_EQ(state().flash(), QString("⚠︎ file too large (15 MB max)"));
    EXPECT_EQ(rawRequests().size(), 6);
}

TEST_F(NotchFilesBoxTest, AStalledRawFileEndsAtItsTimeOutAndTheMessageStillGoes) {
    // The engine holds the file back for 5000 ms and the controller gives up after 400 ms.
    controller->setFilesTimings({.rawFileTimeoutMs = 400});
    setRawFiles({{"slow.txt", QJsonObject{{"text", "late"}, {"delayMs", 5000}}}});
    present({fileItem("slow.txt")});
    QElapsedTimer clock;
    clock.start();
    controller->sendFilesBoxReply("late one");
    const QJsonObject body = bodyOf(dispatches()[0]);
    EXPECT_TRUE(filesOf(body).isEmpty());
    // The helper above would wait ten seconds, so this bound is what proves the message did not
    // wait for the file.
    EXPECT_LT(clock.elapsed(), 4000);
}

// With nothing picked the targets are all three items, and the two missing ones are skipped in
// silence because one exists. The flash appears when none of the targets is found.
TEST_F(NotchFilesBoxTest, RevealShowsTheTargetsThatExistOrSaysNoneDo) {
    ASSERT_TRUE(writeFile(workspace + "/here.txt", "x"));
    QStringList revealed;
    FileReveal::setHookForTesting([&](const QString& path) { revealed.append(path); });
    present({fileItem("gone-1.txt"), fileItem("here.txt"), fileItem("gone-2.txt")});
    controller->revealFilesBoxInFinder();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !revealed.isEmpty(); }, 5000));
    EXPECT_EQ(revealed, QStringList{workspace + "/here.txt"});

    revealed.clear();
    // Picks gone-1.txt alone, so here.txt no longer counts although it is still on disk.
    controller->toggleFileSelection(state().filesBox()->items[0].idForQml());
    controller->revealFilesBoxInFinder();
    EXPECT_TRUE(QTest::qWaitFor([&] { return state().flash() == QString("⚠︎ files not found on disk"); }, 5000));
    EXPECT_TRUE(revealed.isEmpty());
}

TEST_F(NotchFilesBoxTest, OpeningHandsAFileToTheDesktopButOnlyShowsWhatWouldRun) {
    ASSERT_TRUE(writeFile(workspace + "/report.pdf", "%PDF-1.4\n"));
    ASSERT_TRUE(writeFile(workspace + "/run.sh", "#!/bin/sh\necho hi\n"));
    // The execute permission marks the script as something that would run, where the PDF has none.
    QFile::setPermissions(workspace + "/run.sh", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A desktop entry under a picture's name: the extension would pass it for opening, so the
    // decision cannot rest on the name.
    ASSERT_TRUE(writeFile(workspace + "/launcher.png", "[Desktop Entry]\nType=Application\nExec=true\n"));
    QStringList opened, revealed;
    // Two lists, so that a file sent to the wrong place is told apart from one that was not
    // handled.
    FileOpener::setHookForTesting([&](const QString& path) { return opened.append(path), true; });
    FileReveal::setHookForTesting([&](const QString& path) { revealed.append(path); });
    present({fileItem("report.pdf"), fileItem("run.sh"), fileItem("launcher.png"), fileItem("../x")});
    const auto items = state().filesBox()->items;
    for (const auto& item : items) controller->openFilesBoxItem(item.idForQml());
    // Three calls are expected from four items, as the path leading out of the workspace reaches
    // neither hook. The short wait after it leaves time for a surplus call.
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened.size() + revealed.size() >= 3; }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(opened, QStringList{workspace + "/report.pdf"});
    revealed.sort(); // each check runs off the GUI thread, in any order
    EXPECT_EQ(revealed, (QStringList{workspace + "/launcher.png", workspace + "/run.sh"}));
    EXPECT_EQ(state().flash(), QString("⚠︎ files not found on disk")) << "the path out of the workspace";
}

// A thumbnail measures 128 by 92 whatever the picture's shape: red.png is 400 by 100, four to one,
// and is stretched to fit. The result comes as a signal with the item's id and a PNG data address.
TEST_F(NotchFilesBoxTest, AThumbnailIsTheImageStretchedToTwiceTheTileFromDiskOrEngine) {
    ASSERT_TRUE(writeFile(workspace + "/red.png", pngBytes(Qt::red, QSize(400, 100))));
    setRawFiles({{"green.png", QJsonObject{{"base64", QString::fromLatin1(pngBytes(Qt::green).toBase64())}}},
                 {"junk.png", QJsonObject{{"text", "not a picture"}}}});
    present({fileItem("red.png", true), fileItem("green.png", true), fileItem("junk.png", true)});
    const auto items = state().filesBox()->items;
    QSignalSpy ready(controller.get(), &NotchController::fileThumbReady);
    for (const auto& item : items) controller->loadFileThumb(item.idForQml());
    // Waits for the two good pictures, then a little longer to let a wrong third signal for
    // junk.png arrive and be counted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ready.size() >= 2; }, 10000));
    QTest::qWait(300);
    ASSERT_EQ(ready.size(), 2) << "the bytes that are no picture give no thumbnail";
    QHash<QString, QColor> colours;
    for (const auto& signal : ready) {
        const QString url = signal[1].toString();
        ASSERT_TRUE(url.startsWith("data:image/png;base64,"));
        // The prefix checked above is 22 characters long, and the base64 text starts right after
        // it.
        const QImage image = QImage::fromData(QByteArray::fromBase64(url.mid(22).toLatin1()), "PNG");
        EXPECT_EQ(image.size(), QSize(128, 92));
        colours.insert(signal[0].toString(), image.pixelColor(64, 46));
    }
    EXPECT_EQ(colours.value(items[0].idForQml()), QColor(Qt::red));
    EXPECT_EQ(colours.value(items[1].idForQml()), QColor(Qt::green));
    // The two requests are for green.png and junk.png, neither of which is on disk.
    EXPECT_EQ(rawRequests().size(), 2) << "the picture on disk was not fetched";
}

// Pictures of every pixel format keep their colours: a one-bit palette picture (what
// `convert -size 300x200 xc:red` writes), an eight-bit palette, grey levels, alpha, and photos.
TEST_F(NotchFilesBoxTest, AThumbnailOfAnyPixelFormatKeepsItsColours) {
    const auto picture = [](QImage::Format format, const QColor& colour, const char* type) {
        QImage image(300, 200, format);
        // In palette formats a pixel holds an index, so the colour goes into the table as entry 0
        // and the picture is filled with that index. Black as entry 1 would show up if the indexes
        // were misread.
        if (format == QImage::Format_Mono || format == QImage::Format_Indexed8) {
            image.setColorTable({colour.rgb(), qRgb(0, 0, 0)});
            image.fill(0);
        } else {
            image.fill(colour);
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        // The picture is encoded in memory, with the type naming the format, so it takes the same
        // way to disk as other test bytes.
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, type);
        return bytes;
    };
    const struct {
        const char* name;
        QImage::Format format;
        QColor colour;
        const char* type;
    } cases[] = {
        {"one-bit palette", QImage::Format_Mono, Qt::red, "PNG"},
        {"eight-bit palette", QImage::Format_Indexed8, Qt::blue, "PNG"},
        {"grey levels", QImage::Format_Grayscale8, QColor(128, 128, 128), "PNG"},
        {"truecolour with alpha", QImage::Format_ARGB32, Qt::green, "PNG"},
        {"grey photo", QImage::Format_Grayscale8, QColor(64, 64, 64), "JPEG"},
        {"colour photo", QImage::Format_RGB32, QColor(200, 40, 40), "JPEG"},
    };
    QList<NotchFileItem> items;
    for (const auto& c : cases) {
        // "one-bit palette" becomes one-bit-palette.png; names have to differ, since the files
        // share one workspace.
        const QString name = QString(c.name).replace(' ', '-') + (QByteArray(c.type) == "PNG" ? ".png" : ".jpg");
        ASSERT_TRUE(writeFile(workspace + "/" + name, picture(c.format, c.colour, c.type)));
        items.append(fileItem(name, true));
    }
    present(items);
    QSignalSpy ready(controller.get(), &NotchController::fileThumbReady);
    for (const auto& item : state().filesBox()->items) controller->loadFileThumb(item.idForQml());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready.size() == int(std::size(cases)); }, 10000));
    // Keyed by item id because the thumbnails may be finished in another order than they were
    // asked for.
    QHash<QString, QImage> thumbs;
    for (const auto& signal : ready) {
        thumbs.insert(signal[0].toString(),
                      QImage::fromData(QByteArray::fromBase64(signal[1].toString().mid(22).toLatin1()), "PNG"));
    }
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Items stay in the order they were presented, so item i belongs to case i.
        const QImage thumb = thumbs.value(state().filesBox()->items[i].idForQml());
        ASSERT_EQ(thumb.size(), QSize(128, 92));
        // A photo's compression may move a channel by a step or two.
        for (const QPoint at : {QPoint(0, 0), QPoint(64, 46), QPoint(127, 91), QPoint(31, 77)}) {
            // Two opposite corners, the centre and an off-centre point are looked at, so a picture
            // scaled or read wrongly in one part does not pass on its middle alone.
            const QColor got = thumb.pixelColor(at);
            const QColor& want = cases[i].colour;
            // A channel may be off by 3, so 40 passes from 37 to 43, and the pixel must be fully
            // opaque.
            EXPECT_TRUE(std::abs(got.red() - want.red()) <= 3 && std::abs(got.green() - want.green()) <= 3 &&
                        std::abs(got.blue() - want.blue()) <= 3 && got.alpha() == 255)
                << at.x() << "," << at.y() << ": " << got.name(QColor::HexArgb).toStdString();
        }
    }
}

TEST_F(NotchFilesBoxTest, SelectionBelongsToTheBoxAndANewBoxStartsAfresh) {
    present({fileItem("a"), fileItem("b"), fileItem("c"), fileItem("d"), fileItem("e")});
    const auto items = state().filesBox()->items;
    // The fourth item is picked before the second, and the targets still come back as second,
    // fourth. Toggling one again takes it out.
    controller->toggleFileSelection(items[3].idForQml());
    controller->toggleFileSelection(items[1].idForQml());
    EXPECT_EQ(controller->filesBoxTargets(), (QList<NotchFileItem>{items[1], items[3]})) << "in item order";
    controller->toggleFileSelection(items[1].idForQml());
    EXPECT_EQ(controller->filesBoxTargets(), QList<NotchFileItem>{items[3]});
    controller->toggleFileSelection("not an id");
    controller->expandFilesBox();

    // Presented while the old box is expanded and has a pick, so both would show if they were
    // carried over.
    present({fileItem("f")});
    EXPECT_TRUE(state().filesBox()->selected.isEmpty());
    EXPECT_FALSE(state().filesBox()->expanded);
    controller->dismissFilesBox();
    // From here on there is no box. Each of these calls must accept that and must not bring one
    // back.
    EXPECT_TRUE(controller->filesBoxTargets().isEmpty());
    controller->sendFilesBoxReply("nothing");
    controller->revealFilesBoxInFinder();
    controller->expandFilesBox();
    EXPECT_FALSE(state().filesBox());
}

TEST_F(NotchFilesBoxTest, TheVoiceReplyStagesTheTargetsThenRecordsAndSendsNothingYet) {
    ASSERT_TRUE(writeFile(workspace + "/a.txt", "A"));
    ASSERT_TRUE(writeFile(workspace + "/b.txt", "B"));
    // A reply target left from earlier would draw the recording to another conversation, so one is
    // set to see it cleared.
    state().setReplyTo(NotchPresenceItem{});
    present({fileItem("a.txt"), fileItem("b.txt")});
    // Only b.txt is picked, so a.txt must not be staged.
    controller->toggleFileSelection(state().filesBox()->items[1].idForQml());
    controller->startFilesBoxVoiceReply();
    EXPECT_FALSE(state().filesBox());
    EXPECT_EQ(state().voice(), VoiceState::idle) << "recording waits until every file is staged";
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().voice() == VoiceState::recording; }, 5000));
    EXPECT_EQ(state().mode(), NotchMode::input);
    ASSERT_EQ(state().pendingFiles().size(), 1);
    EXPECT_EQ(state().pendingFiles()[0].name, "b.txt");
    EXPECT_EQ(state().pendingFiles()[0].data, "B");
    EXPECT_FALSE(state().replyTo()) << "the staged files go to the box's agent, not to a reply target";
    EXPECT_EQ(MenuAgentsModel::shared()->onTopId(), agentId);
    // The message waits for the spoken text, so 200 ms pass with the recording open and no
    // dispatch may come.
    QTest::qWait(200);
    EXPECT_TRUE(sim.requests("/api/agents/" + agentId + "/dispatch").isEmpty());
    // Ends the recording, so that the fixture is not taken down in the middle of one.
    controller->cancelVoice(true);
}

// The roster is checked twice: when a reply is started and again once its files have arrived. In
// either case the reply ends with the same flash, and it is not passed on to the agent on top.
TEST_F(NotchFilesBoxTest, ABoxOfAnAgentNotInTheRosterSendsToNoOtherAgent) {
    const QString kGone = "⚠︎ not sent — that agent isn't in your agents list";
    // The file can be fetched for the ghost agent, so the missing roster entry is what stops the
    // reply.
    setRawFiles({{"out/a.txt", QJsonObject{{"text", "ghost's file"}}}}, "ghost");
    present({fileItem("out/a.txt")}, "ghost");
    controller->sendFilesBoxReply("for you");
    EXPECT_EQ(state().flash(), kGone);
    EXPECT_FALSE(state().filesBox());
    present({fileItem("out/a.txt")}, "ghost");
    controller->startFilesBoxVoiceReply();
    EXPECT_EQ(state().flash(), kGone);
    QTest::qWait(100);
    EXPECT_EQ(state().voice(), VoiceState::idle);

    // The agent leaves the roster while its file is still on the way.
    setRawFiles({{"slow.txt", QJsonObject{{"text", "late"}, {"delayMs", 300}}}});
    present({fileItem("slow.txt")});
    controller->sendFilesBoxReply("while you go");
    // Runs before the event loop gets a turn, so the agent is gone by the time its file arrives
    // 300 ms later.
    MenuAgentsModel::shared()->setAgents({rosterAgent("other", "Pilot")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return state().flash() == kGone; }, 5000));
    // A staged file left behind would go out with the next message to some other agent.
    EXPECT_TRUE(state().pendingFiles().isEmpty());
    QTest::qWait(300);
    // Searches the requests for agents of every id, since a dispatch to "other" would be as wrong
    // as one to the agent that left.
    for (const QJsonValue& request : sim.requestsWithPrefix("/api/agents/"))
        EXPECT_FALSE(request["path"].toString().endsWith("/dispatch")) << request["path"].toString().toStdString();
}

TEST_F(NotchFilesBoxTest, ARemoteEnginesSettledTurnOffersItsFilesReadThroughTheEngine) {
    settings->makeRemote(sim.baseURLString(), "tok-2");
    // A path in the remote computer's home. The check after it makes sure that nothing here could
    // satisfy a look at the local disk.
    const QString written = "/srv/remote-home/ondrel/agents/" + agentId + "/workspace/out/plan.md";
    ASSERT_FALSE(QFileInfo::exists(written));
    // Keyed by the part after "/workspace/", which is how the controller will ask for it.
    setRawFiles({{"out/plan.md", QJsonObject{{"text", "remote plan"}}}});
    controller->handleActivity(agentId, "start", "t1", false, QString("Write"), written, std::nullopt);
    controller->turnSettled(agentId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().filesBox().has_value(); }, 3000))
        << "the engine's files were checked against this computer's disk";
    // One file gives the singular wording.
    EXPECT_EQ(state().filesBox()->note, QString("Writer wrote 1 file"));
    ASSERT_EQ(state().filesBox()->items.size(), 1);
    EXPECT_EQ(state().filesBox()->items[0].name, "plan.md");

    controller->sendFilesBoxReply("thanks");
    EXPECT_EQ(filesOf(bodyOf(dispatches()[0])), (QList<QPair<QString, QByteArray>>{{"plan.md", "remote plan"}}));
    ASSERT_EQ(rawRequests().size(), 1);
    EXPECT_EQ(rawRequests()[0].toObject()["headers"].toObject()["x-ondrel-token"].toString(), "tok-2");
}

// Joining paths as text is not enough when a link points elsewhere, so the place a link really
// leads to decides. Of three links, the one that stays in the workspace is sent and the two that
// lead out are not.
TEST_F(NotchFilesBoxTest, ALinkInsideTheWorkspaceIsFollowedOnlyToFilesStillInsideIt) {
    QTemporaryDir outside;
    ASSERT_TRUE(writeFile(outside.filePath("id_ed25519"), "PRIVATE KEY"));
    ASSERT_TRUE(writeFile(workspace + "/real/notes.txt", "inside"));
    ASSERT_TRUE(QFile::link(outside.filePath("id_ed25519"), workspace + "/key.txt"));
    // Here the link is a folder in the middle of the path, so checking the last part alone would
    // miss it.
    ASSERT_TRUE(QFile::link(outside.path(), workspace + "/elsewhere"));
    ASSERT_TRUE(QFile::link(workspace + "/real/notes.txt", workspace + "/notes-link.txt"));
    present({fileItem("key.txt"), fileItem("elsewhere/id_ed25519"), fileItem("notes-link.txt")});

    controller->sendFilesBoxReply("files");
    // The file goes under the name of the link, not that of its target.
    EXPECT_EQ(filesOf(bodyOf(dispatches()[0])), (QList<QPair<QString, QByteArray>>{{"notes-link.txt", "inside"}}))
        << "a file outside the workspace was read through a link";

    QStringList revealed;
    FileReveal::setHookForTesting([&](const QString& path) { revealed.append(path); });
    present({fileItem("key.txt"), fileItem("elsewhere/id_ed25519")});
    controller->revealFilesBoxInFinder();
    // Both targets exist on disk, but as they lie outside the workspace they are reported as not
    // found.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state().flash() == QString("⚠︎ files not found on disk"); }, 5000));
    EXPECT_TRUE(revealed.isEmpty());
}
