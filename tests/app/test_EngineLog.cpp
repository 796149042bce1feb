/*
 * Exercises a log kept as a current file and one previous generation, and the decoder that turns
 * raw engine bytes into displayable text. Each log writes into a temporary folder of its test, and
 * files are sometimes planted or removed behind its back. Before a test looks at a file directly
 * it calls flush, whereas tail and historyTail must already reflect earlier appends without one. A
 * decoder carries state from one chunk to the next, so the order of decode calls matters.
 */
#include "app/EngineLog.h"
#include "app/EngineOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

namespace {
// Gives -1 for a missing file, so that "never created" differs from 0, which is an empty file.
qint64 sizeOf(const QString& path) { return QFileInfo(path).exists() ? QFileInfo(path).size() : -1; }
QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// ASSERT_TRUE needs a function returning void. Its failure leaves only this helper; the calling
// test goes on.
void writeRaw(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
constexpr qint64 kLimit = EngineLog::kRotationThreshold;
} // namespace

TEST(EngineLog, RotatesAtTheThresholdAndNotOneByteBefore) {
    QTemporaryDir dir;
    EngineLog log(dir.path() + "/logs"); // a folder made on first write
    log.appendUtf8(QByteArray(kLimit - 1, 'a'));
    log.flush();
    EXPECT_EQ(sizeOf(log.currentPath()), kLimit - 1);
    EXPECT_EQ(sizeOf(log.previousPath()), -1);

    log.append("b"); // reaches the threshold: rotated after the write
    log.flush();
    EXPECT_EQ(sizeOf(log.previousPath()), kLimit);
    EXPECT_TRUE(contentOf(log.previousPath()).endsWith("ab"));
    // Rotation leaves a fresh, empty current file at once, not only at the next append.
    EXPECT_EQ(sizeOf(log.currentPath()), 0);

    log.append("next\n");
    log.flush();
    EXPECT_EQ(contentOf(log.currentPath()), "next\n");

    // A second rotation replaces the previous generation; there is only one.
    log.appendUtf8(QByteArray(kLimit, 'c'));
    log.flush();
    EXPECT_TRUE(contentOf(log.previousPath()).startsWith("next\nccc"));
    // An append is never split over two files: the 5 bytes of "next\n" plus kLimit more are
    // written together, then rotated together.
    EXPECT_EQ(sizeOf(log.previousPath()), kLimit + 5);
    EXPECT_EQ(QDir(log.dir()).entryList(QDir::Files).size(), 2);
    // The total runs on through rotations: (kLimit - 1) + 1 + 5 + kLimit.
    EXPECT_EQ(log.bytesWritten(), 2 * kLimit + 5);
}

TEST(EngineLog, CountsTheSizeOfAFileFromAnEarlierRun) {
    QTemporaryDir dir;
    writeRaw(dir.path() + "/engine.log", QByteArray(kLimit - 300, 'x'));
    EngineLog log(dir.path());
    // kLimit - 300 bytes already there plus 299 make kLimit - 1, so the single byte "z" below has
    // to trigger the rotation.
    log.appendUtf8(QByteArray(299, 'y'));
    log.flush();
    EXPECT_EQ(sizeOf(log.previousPath()), -1);
    log.append("z");
    log.flush();
    EXPECT_EQ(sizeOf(log.previousPath()), kLimit);
    EXPECT_EQ(sizeOf(log.currentPath()), 0);
}

TEST(EngineLog, TailGivesTheLastLines) {
    QTemporaryDir dir;
    EngineLog log(dir.path());
    EXPECT_EQ(log.tail(5), ""); // no file yet
    log.append("one\ntwo\nthree\n");
    // The count is of pieces between line feeds, and the empty piece after a final line feed is
    // one of them. So 2 gives "three" and the empty end, and 1 gives only the empty end.
    struct Case {
        int n;
        const char* expected;
    } cases[] = {{2, "three\n"}, {3, "two\nthree\n"}, {10, "one\ntwo\nthree\n"}, {1, ""}, {0, ""}};
    for (const Case& c : cases) EXPECT_EQ(log.tail(c.n), c.expected) << c.n;
    log.append("four"); // no line feed at the end
    EXPECT_EQ(log.tail(2), "three\nfour");
}

TEST(EngineLog, TailOfAFileThatIsNotTextIsEmpty) {
    QTemporaryDir dir;
    writeRaw(dir.path() + "/engine.log", QByteArray("ok\n\xff\xfe\n"));
    EngineLog log(dir.path());
    EXPECT_EQ(log.tail(1), "");
}

TEST(EngineLog, MarkerFormat) {
    const QDateTime at(QDate(2025, 3, 1), QTime(8, 15, 30), Qt::UTC);
    EXPECT_EQ(EngineLog::markerText("launch", at), QStringLiteral("\n===== 2025-03-01T08:15:30Z \u00B7 launch =====\n"));
    // Another zone is written in UTC all the same.
    EXPECT_EQ(EngineLog::markerText("x", at.toOffsetFromUtc(3600)), QStringLiteral("\n===== 2025-03-01T08:15:30Z \u00B7 x =====\n"));

    QTemporaryDir dir;
    EngineLog log(dir.path());
    log.append("output without a line feed");
    // The marker's own leading line feed ends the unfinished line, so the marker starts on a line
    // of its own.
    log.markRun("launch");
    const QString text = log.tail(10);
    EXPECT_TRUE(text.startsWith("output without a line feed\n===== "));
    EXPECT_TRUE(text.endsWith(QStringLiteral(" \u00B7 launch =====\n")));
}

TEST(EngineLog, AppendsDroppedWhileTheFolderCannotBeMadeThenItRecovers) {
    QTemporaryDir dir;
    const QString blocked = dir.path() + "/state";
    writeRaw(blocked, "a file where the folder should be");
    EngineLog log(blocked + "/ondrel");
    log.append("lost\n");
    // Settles the first append while the obstacle still stands. Dropped text is not queued, so
    // "lost" must not turn up after the recovery.
    log.flush();
    EXPECT_EQ(log.tail(5), "");
    QFile::remove(blocked);
    log.append("kept\n");
    EXPECT_EQ(log.tail(5), "kept\n");
}

TEST(EngineLog, AppendsFromManyThreadsKeepEachThreadsOrder) {
    QTemporaryDir dir;
    EngineLog log(dir.path());
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&log, t] {
            for (int i = 0; i < 500; ++i) log.append(QStringLiteral("%1:%2\n").arg(t).arg(i));
        });
    }
    for (auto& w : writers) w.join();
    // 5000 is more than the 2000 lines written, so the tail is the whole file.
    const QStringList lines = log.tail(5000).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2000);
    int next[4] = {0, 0, 0, 0};
    for (const QString& line : lines) {
        const int t = line.section(':', 0, 0).toInt();
        // Threads may interleave freely; only the numbers of one thread must rise without a gap or
        // a repeat.
        EXPECT_EQ(line.section(':', 1).toInt(), next[t]++);
    }
}

// An uninstall or a user's clean-up takes the file away under the writer; the next append makes
// a new one at the path rather than writing into the unlinked or moved file.
TEST(EngineLog, ReopensWhenItsFileWasRemovedOrReplaced) {
    QTemporaryDir dir;
    EngineLog log(dir.path());
    log.append("first\n");
    log.flush();
    ASSERT_TRUE(QFile::remove(log.currentPath()));
    log.append("after removal\n");
    EXPECT_EQ(log.tail(5), "after removal\n");

    writeRaw(dir.filePath("other.log"), "someone else's file\n");
    ASSERT_TRUE(QFile::remove(log.currentPath()));
    ASSERT_TRUE(QFile::rename(dir.filePath("other.log"), log.currentPath()));
    log.append("after replacement\n");
    EXPECT_EQ(log.tail(5), "someone else's file\nafter replacement\n");
}

TEST(EngineLog, HistoryTailReadsAcrossTheLastRotation) {
    QTemporaryDir dir;
    // A threshold of 64 bytes: the first append is 26 bytes and stays, the second adds 66 and
    // makes 92, which rotates.
    EngineLog log(dir.path(), 64);
    log.append("old one\nold two\nold three ");
    log.appendUtf8(QByteArray(64, 'x') + "\xff\n"); // crosses the threshold; one byte is not UTF-8
    log.append("new one\n");
    EXPECT_EQ(log.tail(3), "new one\n"); // the current file alone
    // Both files count as one text. The four pieces are "old two", the long line, "new one" and
    // the empty end.
    const QString history = log.historyTail(4);
    EXPECT_EQ(history, "old two\nold three " + QString(64, 'x') + QChar(0xFFFD) + "\nnew one\n");
    EXPECT_EQ(log.historyTail(2), "new one\n");
    // The current file gone: the previous one still tells what happened.
    ASSERT_TRUE(QFile::remove(log.currentPath()));
    EXPECT_EQ(log.historyTail(2), "old three " + QString(64, 'x') + QChar(0xFFFD) + "\n");
}

TEST(EngineOutputDecoder, ReplacesWhatIsNotTextAndJoinsACharacterCutInTwo) {
    EngineOutputDecoder decoder;
    EXPECT_EQ(decoder.decode("plain"), std::optional<QString>("plain"));
    // One bad byte costs itself only, not the valid lines around it.
    EXPECT_EQ(decoder.decode("line one\nbad \xff\xfe bytes\nline three\n"),
              std::optional<QString>(QStringLiteral("line one\nbad \uFFFD\uFFFD bytes\nline three\n")));
    const QByteArray euro = "\xe2\x82\xac"; // one character, three bytes
    EXPECT_EQ(decoder.decode("price " + euro.left(2)), std::optional<QString>("price "));
    EXPECT_EQ(decoder.decode(euro.mid(2) + "5"), std::optional<QString>(QStringLiteral("\u20AC5")));
    // nullopt means that the chunk gave no text at all, because its only byte waits for the rest
    // of the character.
    EXPECT_EQ(decoder.decode(euro.left(1)), std::nullopt); // held back, nothing to show yet
    EXPECT_EQ(decoder.decode(euro.mid(1)), std::optional<QString>(QStringLiteral("\u20AC")));
    EXPECT_EQ(decoder.decode(" \n\t"), std::optional<QString>(" \n\t"));
}

TEST(EngineOutputDecoder, ControlCharactersButTabAndLineFeedAreWrittenEscaped) {
    struct Case {
        QByteArray in;
        QString out;
    } cases[] = {
        {"\x1b[31mred\x1b[0m\n", "\\x1B[31mred\\x1B[0m\n"},
        {QByteArray("bell\x07 nul\x00 del\x7f", 15), "bell\\x07 nul\\x00 del\\x7F"},
        {"cr\r\n", "cr\\x0D\n"},
        {"\xc2\x9b" "2J", "\\u009B2J"}, // the one-character CSI
        {"tab\tkept\n", "tab\tkept\n"},
    };
    for (const Case& c : cases) {
        // A new decoder for each case, so no held-back byte or line length carries over.
        EngineOutputDecoder decoder;
        EXPECT_EQ(decoder.decode(c.in), std::optional<QString>(c.out)) << c.in.toHex().constData();
    }
}

TEST(EngineOutputDecoder, ALineOverTheLimitIsCutWithAMarkerAcrossChunks) {
    EngineOutputDecoder decoder;
    const qsizetype limit = EngineOutputDecoder::kMaxLineLength;
    QString out;
    // The line feed after "short" restarts the count, so the open line stands at limit - 10 and
    // only 10 of the next 100 bytes fit.
    out += decoder.decode("short\n" + QByteArray(limit - 10, 'a')).value_or(QString());
    out += decoder.decode(QByteArray(100, 'b')).value_or(QString()); // crosses the limit
    EXPECT_EQ(decoder.decode(QByteArray(1 << 20, 'c')), std::nullopt); // the rest of the line is dropped
    // The "ccc" still belongs to the cut line; its line feed ends the dropping, and the marker
    // appears only once.
    out += decoder.decode("ccc\nnext line\n").value_or(QString());
    const QString expected = "short\n" + QString(limit - 10, 'a') + QString(10, 'b') + EngineOutputDecoder::kCutMarker +
                             "\nnext line\n";
    EXPECT_EQ(out, expected);
    // A line of exactly the limit is kept whole.
    EngineOutputDecoder exact;
    // The line feed itself does not count towards the limit.
    EXPECT_EQ(exact.decode(QByteArray(limit, 'x') + "\n"), std::optional<QString>(QString(limit, 'x') + "\n"));
}
