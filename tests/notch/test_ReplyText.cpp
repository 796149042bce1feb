#include "notch/ReplyText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {
QString wrapped(const QString& body) { return "<span style=\"white-space:pre-wrap\">" + body + "</span>"; }
} // namespace

TEST(ReplyText, RendersInlineMarkdownLinksAndExistingPathsWithEveryRunEscaped) {
    QTemporaryDir dir;
    const QString file = dir.filePath("notes/plan.md");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("notes")));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString fileUrl = QUrl::fromLocalFile(file).toString();
    ReplyText renderer;
    struct Row {
        const char* name;
        QString text;
        QString html;
    };
    const QList<Row> rows = {
        {"plain", "hello", "hello"},
        {"markup is escaped", "<b>x</b> & \"y\"", "&lt;b&gt;x&lt;/b&gt; &amp; &quot;y&quot;"},
        {"strong, emphasis, code", "**bold** *it* _it_ `a<b`", "<b>bold</b> <i>it</i> <i>it</i> <code>a&lt;b</code>"},
        {"unclosed delimiters stay as written", "**open *half `tick", "**open *half `tick"},
        {"line breaks and spaces stay", "a\n  b", "a<br>  b"},
        {"a markdown link keeps its address", "[https://x.test](https://y.test/p)",
         "<a href=\"https://y.test/p\">https://x.test</a>"},
        {"a link label is escaped", "[<i>](https://y.test)", "<a href=\"https://y.test\">&lt;i&gt;</a>"},
        {"a bare address stops at a parenthesis", "(see https://x.test/a).",
         "(see <u><a href=\"https://x.test/a\">https://x.test/a</a></u>)."},
        {"a full stop joins the address", "go https://x.test.", "go <u><a href=\"https://x.test.\">https://x.test.</a></u>"},
        {"an existing path", "wrote " + file, "wrote <u><a href=\"" + fileUrl + "\">" + file + "</a></u>"},
        {"inside code too", "`" + file + "`", "<code><u><a href=\"" + fileUrl + "\">" + file + "</a></u></code>"},
        {"a missing path stays text", "wrote " + dir.filePath("gone/x.md"), "wrote " + dir.filePath("gone/x.md")},
        {"a single component is no path", "/etc", "/etc"},
        {"quotes cannot leave an address", "https://x.test/\"onmouseover=\"", "<u><a href=\"https://x.test/\">https://x.test/</a></u>&quot;onmouseover=&quot;"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(renderer.html(row.text), wrapped(row.html));
    }
}

TEST(ReplyText, EachTextProbesThePathsOnce) {
    int probes = 0;
    ReplyText renderer([&](const QString&) {
        ++probes;
        return true;
    });
    const QString text = "see /a/b and /c/d";
    const QString first = renderer.html(text);
    EXPECT_EQ(probes, 2);
    EXPECT_EQ(renderer.html(text), first);
    EXPECT_EQ(probes, 2) << "a rebuild of the panel asks the file system nothing";
    EXPECT_TRUE(first.contains("file:///a/b"));
}
