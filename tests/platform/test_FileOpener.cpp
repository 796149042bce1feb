/*
 * Checks which files are judged runnable and that opening refuses them. One temporary folder holds
 * samples that differ by content, execute bit or file type, and a table drives both calls over
 * them. A hook stands in for the desktop, so the paths it collects show what would have been
 * handed over.
 */
#include "platform/FileOpener.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

// What opening a file may hand to the desktop: documents, never anything that would run.
namespace {
using testfiles::writeFile;
} // namespace

TEST(FileOpener, OnlyFilesThatCannotRunAreOpened) {
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath("notes.txt"), "plain words\n"));
    ASSERT_TRUE(writeFile(dir.filePath("report.pdf"), "%PDF-1.4\n"));
    // The literal is split because a hex escape takes every hex digit after it, and the E of ELF
    // is one.
    ASSERT_TRUE(writeFile(dir.filePath("tool"), "\x7f" "ELF", true));
    ASSERT_TRUE(writeFile(dir.filePath("notes-but-runnable.txt"), "plain\n", true));
    ASSERT_TRUE(writeFile(dir.filePath("app.desktop"), "[Desktop Entry]\nType=Application\nExec=true\n"));
    // An image name over launcher text: the content must decide, not the suffix.
    ASSERT_TRUE(writeFile(dir.filePath("picture.png"), "[Desktop Entry]\nType=Application\nExec=true\n"));
    ASSERT_TRUE(writeFile(dir.filePath("setup.sh"), "#!/bin/sh\necho hi\n"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
    struct Row {
        const char* name;
        bool runnable;
    };
    const std::vector<Row> rows = {
        {"notes.txt", false},   {"report.pdf", false},       {"tool", true}, {"notes-but-runnable.txt", true},
        {"app.desktop", true},  {"picture.png", true},       {"setup.sh", true}, {"pipe", true},
    };
    QStringList opened;
    FileOpener::setHookForTesting([&](const QString& path) { return opened.append(path), true; });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FileOpener::isRunnable(dir.filePath(row.name)), row.runnable);
        EXPECT_EQ(FileOpener::open(dir.filePath(row.name)), !row.runnable);
    }
    EXPECT_FALSE(FileOpener::isRunnable(dir.path())) << "a folder opens in the file manager";
    // The hook would answer true, so false means the missing file was refused before reaching it.
    EXPECT_FALSE(FileOpener::open(dir.filePath("missing.txt")));
    FileOpener::setHookForTesting({});
    EXPECT_EQ(opened, (QStringList{dir.filePath("notes.txt"), dir.filePath("report.pdf")}));
}
