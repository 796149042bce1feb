// The status screens' C++ side: formatted texts, the folder the file manager is sent to, file
// names of reports, web addresses, and the log tail read off the GUI thread.
#include "WindowTestSupport.h"
#include "app/EngineHostTestSupport.h"
#include "app/EngineLog.h"
#include "window/CoverText.h"
#include "window/LogTail.h"
#include "window/StatusActions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

using namespace enginehost;

// The pattern is scanned once: its paired asterisks become bold and its placeholders take the
// values. Inserted values are escaped but not scanned again, so asterisks or a %2 inside a path
// stay as written. For "%2 then %1" with the values "%2" and "b" the result is "b then %2";
// chained QString::arg calls would replace the inserted %2 as well and give "b then b".
TEST(CoverText, BoldPairsAndValuesThatNeverBecomeMarkup) {
    struct Case {
        const char* name;
        QString pattern;
        QStringList values;
        QString expected;
    } cases[] = {
        {"plain", "The usual cause is a full disk.", {}, "The usual cause is a full disk."},
        {"bold", "Find **ondrel** and **Documents Folder**", {}, "Find <b>ondrel</b> and <b>Documents Folder</b>"},
        {"unpaired stays", "a ** b", {}, "a ** b"},
        {"markup in the text is escaped", "Privacy & Security <b>", {}, "Privacy &amp; Security &lt;b&gt;"},
        {"a path in bold", "in **%1** now", {"/home/a b/ondrel"}, "in <b>/home/a b/ondrel</b> now"},
        {"a path with markup and asterisks", "in **%1**", {"/h/<i>**x**</i> & %2/ondrel"},
         "in <b>/h/&lt;i&gt;**x**&lt;/i&gt; &amp; %2/ondrel</b>"},
        {"two values in one pass", "%2 then %1", {"%2", "b"}, "b then %2"},
        {"a missing value stays", "%1 and %3", {"x"}, "x and %3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CoverText::formatted(c.pattern, c.values), c.expected);
    }
}

// The path asked for is returned if it is a folder that can be listed, otherwise its nearest
// ancestor that can.
TEST(StatusActions, TheFileManagerOpensTheNearestFolderThatCanBeListed) {
    ScopedHome home;
    const QString documents = home.path() + "/Documents/ondrel";
    ASSERT_TRUE(QDir().mkpath(documents));
    // The path exists but is a file, so existence alone is not enough and the answer must be its
    // parent.
    ASSERT_TRUE(writeFile(documents + "/agents", "a file where the folder should be"));
    ASSERT_TRUE(QDir().mkpath(home.path() + "/listed/agents"));
    EXPECT_EQ(StatusActions::folderToOpen(home.path() + "/listed/agents"), home.path() + "/listed/agents");
    EXPECT_EQ(StatusActions::folderToOpen(documents + "/agents"), documents);
    // None of the three levels exists, so the walk climbs past all of them to the home.
    EXPECT_EQ(StatusActions::folderToOpen(home.path() + "/gone/deeper/still"), home.path());

    FileManagerCatcher fileManager;
    StatusActions actions;
    // The return value is the folder actually opened, not the path passed in. The legacy path is
    // the file written above, so its parent comes back.
    EXPECT_EQ(actions.openFolder(actions.legacyAgentsPath()), documents);
    ASSERT_EQ(fileManager.opened.size(), 1);
    EXPECT_EQ(fileManager.opened.first(), QUrl::fromLocalFile(documents));
    EXPECT_EQ(actions.legacyAgentsPath(), home.path() + "/Documents/ondrel/agents");
    EXPECT_EQ(actions.agentsHomePath(), home.path() + "/ondrel");
}

TEST(StatusActions, CopyAndOpenDoWhatTheyAreGiven) {
    StatusActions actions;
    // Copy replaces richer content with the plain text alone.
    auto* rich = new QMimeData;
    rich->setHtml("<b>before</b>");
    rich->setText("before");
    // The clipboard takes ownership of the object, so the test must not delete it.
    QGuiApplication::clipboard()->setMimeData(rich);
    actions.copyText("brew install node");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "brew install node");
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasHtml());

    BrowserCatcher browser;
    // Refused addresses return false and must not reach the browser either: after three calls the
    // catcher holds just one address.
    EXPECT_FALSE(actions.openAddress("not an address"));
    EXPECT_FALSE(actions.openAddress(""));
    EXPECT_TRUE(actions.openAddress("https://nodejs.org/en/download"));
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened.first(), QUrl("https://nodejs.org/en/download"));

    // An invalid variant and a null string both give an empty name, so a caller can pass a result
    // that is not there yet. Plain paths and file URLs are both accepted.
    EXPECT_EQ(actions.fileName(QVariant()), "");
    EXPECT_EQ(actions.fileName(QVariant(QString())), "");
    EXPECT_EQ(actions.fileName(QStringLiteral("/s/ondrel-diagnostics-20240101-101010.txt")), "ondrel-diagnostics-20240101-101010.txt");
    EXPECT_EQ(actions.fileName(QUrl::fromLocalFile("/s/a b.txt")), "a b.txt");
    EXPECT_TRUE(actions.hasResource("qrc:/qml/window/RootView.qml"));
    EXPECT_FALSE(actions.hasResource("qrc:/qml/window/NoSuchView.qml"));
    // Only the resource scheme counts, so an address on disk is answered with false.
    EXPECT_FALSE(actions.hasResource("file:///etc/passwd"));
}

TEST(LogTail, ReadsTheSupervisorsLogOffTheGuiThread) {
    Host host;
    EngineHostConfig config;
    config.port = TestEnvironment::reservedPort();
    config.log = host.log;
    // The engine is not started in this test. It only hands its log to the tail, and the test
    // writes the lines itself, which keeps the contents predictable.
    EngineController engine(config);
    for (int i = 1; i <= 30; ++i) host.log->append(QStringLiteral("line %1\n").arg(i));

    LogTail tail;
    tail.setEngine(&engine);
    tail.setLines(5);
    EXPECT_FALSE(tail.ready());
    // Attached before the refresh so that the answer cannot be missed.
    QSignalSpy changed(&tail, &LogTail::textChanged);
    tail.refresh();
    EXPECT_FALSE(tail.ready()); // the answer comes later, through the event loop
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_TRUE(tail.ready());
    EXPECT_EQ(tail.text(), host.log->tail(5));
    // Five lines asked for give four with text, 27 to 30, because the empty piece after the final
    // newline counts as the fifth.
    EXPECT_EQ(tail.text(), "line 27\nline 28\nline 29\nline 30\n");

    // Asks while a read runs fold into one more read that sees the newest lines.
    host.log->append("line 31\n");
    tail.refresh();
    tail.refresh();
    tail.refresh();
    // No refresh follows this append. A read that started earlier may miss the line, so it is the
    // folded follow-up read that has to bring it in.
    host.log->append("line 32\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tail.text().contains("line 32"); }, 5000));
    EXPECT_EQ(tail.text(), host.log->tail(5));

    // A missing log reads as empty, and that is a finished read.
    QFile::remove(host.log->currentPath());
    tail.refresh();
    // The text was not empty before, so this waits for a real change. Readiness has to hold as
    // well, which lets a viewer tell an empty log from one not read yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tail.text().isEmpty(); }, 5000));
    EXPECT_TRUE(tail.ready());
}
