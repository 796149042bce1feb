/*
 * Checks how an agent's reply text becomes the HTML the panel shows. The static render is a plain
 * function of text, style and a probe that says whether a path exists, so a table of inputs and
 * exact outputs covers it. A ReplyText object adds the asynchronous part: html answers at once,
 * has the paths probed on a worker, emits rendered, and gives the finished version when asked
 * again.
 */
#include "notch/ReplyText.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <gtest/gtest.h>

namespace {
// Every rendering sits in this outer span, so the table rows hold only what goes inside it.
QString wrapped(const QString& body) { return "<span style=\"white-space:pre-wrap\">" + body + "</span>"; }
// The colour is fixed and must equal the linkColor of the styles in the table test, or each link
// row fails.
QString linkTo(const QString& href, const QString& inner) {
    return "<a href=\"" + href + "\" style=\"color:#123456\">" + inner + "</a>";
}
// Addresses and paths found in running text are underlined, while markdown links with a label of
// their own are not; those rows use linkTo directly.
QString bare(const QString& href, const QString& inner) { return "<u>" + linkTo(href, inner) + "</u>"; }
} // namespace

TEST(ReplyText, RendersLinksFirstThenEmphasisAtWordBoundariesWithEveryRunEscaped) {
    const QSet<QString> existing = {"/srv/notes/plan.md", QDir::homePath() + "/notes/todo.md"};
    // Stands in for the file system, so the rows give the same result whatever is on the disk.
    const ReplyText::Probe probe = [&](const QString& path) { return existing.contains(path); };
    ReplyText::Style local;
    local.linkColor = "#123456";
    // The same look, but file links and paths are not linked, even when the probe would find the
    // path.
    ReplyText::Style remote = local;
    remote.localFiles = false;
    struct Row {
        const char* name;
        QString text;
        QString html;
        ReplyText::Style style;
    };
    const QList<Row> rows = {
        {"plain", "hello", "hello", local},
        {"engine markup stays text", "<b>x</b> & \"y\" <a href=\"javascript:x\">", 
         "&lt;b&gt;x&lt;/b&gt; &amp; &quot;y&quot; &lt;a href=&quot;javascript:x&quot;&gt;", local},
        {"strong, emphasis, code", "**bold** *it* _it_ `a<b`", "<b>bold</b> <i>it</i> <i>it</i> <code>a&lt;b</code>", local},
        {"unclosed delimiters stay as written", "**open *half `tick", "**open *half `tick", local},
        {"line breaks and spaces stay", "a\n  b", "a<br>  b", local},
        {"an address with underscores stays whole", "reset: https://example.com/reset_password_token now",
         "reset: " + bare("https://example.com/reset_password_token", "https://example.com/reset_password_token") + " now",
         local},
        {"underscores inside a word are no emphasis", "my_var_name and snake_case_too", "my_var_name and snake_case_too", local},
        {"stars inside a word are no emphasis", "2*3*4 and a*b*c", "2*3*4 and a*b*c", local},
        {"emphasis never spans lines", "*one\ntwo\nthree*", "*one<br>two<br>three*", local},
        {"emphasis in parentheses", "(_really_) *so*.", "(<i>really</i>) <i>so</i>.", local},
        {"emphasis around an address closes after it", "**https://x.test/a_b**",
         "<b>" + bare("https://x.test/a_b", "https://x.test/a_b") + "</b>", local},
        {"a fenced block is code without its fences",
         "before\n```python\nx = `y` * 2  # <not markup>\n  indented_name\n```\nafter",
         "before<br><code>x = `y` * 2  # &lt;not markup&gt;<br>  indented_name</code><br>after", local},
        {"a fence left open runs to the end", "a\n~~~\nb_c_d\n*e*", "a<br><code>b_c_d<br>*e*</code>", local},
        {"a code span of two backticks holds one", "``a ` b``", "<code>a ` b</code>", local},
        {"a markdown link keeps its address", "[https://x.test](https://y.test/p)",
         linkTo("https://y.test/p", "https://x.test"), local},
        {"a markdown link label is escaped", "[<i>](https://y.test)", linkTo("https://y.test", "&lt;i&gt;"), local},
        {"mailto is a link", "[mail me](mailto:a@b.test)", linkTo("mailto:a@b.test", "mail me"), local},
        {"javascript is no link", "[click](javascript:alert(1))", "click", local},
        {"data is no link", "[img](data:text/html,x)", "img", local},
        {"ssh is no link", "[host](ssh://h.test)", "host", local},
        {"a local file link", "[plan](file:///srv/notes/plan.md)", linkTo("file:///srv/notes/plan.md", "plan"), local},
        {"a file link with a host is no local path", "[share](file://host/share/x)", "share", local},
        {"no file links from a remote engine", "[plan](file:///srv/notes/plan.md)", "plan", remote},
        {"an existing path", "wrote /srv/notes/plan.md", "wrote " + bare("file:///srv/notes/plan.md", "/srv/notes/plan.md"), local},
        {"a home-relative path whole", "see ~/notes/todo.md",
         "see " + bare(QUrl::fromLocalFile(QDir::homePath() + "/notes/todo.md").toString(), "~/notes/todo.md"), local},
        {"a path inside code", "`/srv/notes/plan.md`", "<code>" + bare("file:///srv/notes/plan.md", "/srv/notes/plan.md") + "</code>", local},
        {"paths of a remote engine stay text", "wrote /srv/notes/plan.md", "wrote /srv/notes/plan.md", remote},
        {"a missing path stays text and whole", "wrote /gone/my_file_name.md", "wrote /gone/my_file_name.md", local},
        {"a single component is no path", "/etc", "/etc", local},
        {"a bare address stops at a parenthesis", "(see https://x.test/a).", "(see " + bare("https://x.test/a", "https://x.test/a") + ").", local},
        {"a full stop joins the address", "go https://x.test.", "go " + bare("https://x.test.", "https://x.test."), local},
        {"quotes cannot leave an address", "https://x.test/\"onmouseover=\"",
         bare("https://x.test/", "https://x.test/") + "&quot;onmouseover=&quot;", local},
        {"an escaped star stays", "\\*not\\*", "*not*", local},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The whole string is compared, so extra or missing markup anywhere in a row fails it.
        EXPECT_EQ(ReplyText::render(row.text, row.style, probe), wrapped(row.html));
    }
}

TEST(ReplyText, TheLinkColourIsTheGivenOne) {
    ReplyText::Style style;
    style.linkColor = "#ff8800";
    // The probe finds nothing here, as a web address needs no file to exist.
    const QString html = ReplyText::render("https://x.test", style, [](const QString&) { return false; });
    EXPECT_TRUE(html.contains("style=\"color:#ff8800\"")) << html.toStdString();
}

// The first rendering checks its paths on a worker: the panel shows the text at once, without
// path links, and the finished rendering follows.
TEST(ReplyText, PathsAreCheckedOffTheCallersThreadOncePerText) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("notes")));
    const QString file = dir.filePath("notes/plan.md");
    QFile f(file);
    // Opening for writing creates the file; it may stay empty, since only its existence is asked
    // for.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Both values are written by the probe on the worker and read here, so they have to be atomic.
    std::atomic<int> probes = 0;
    std::atomic<bool> onCaller = false;
    QThread* caller = QThread::currentThread();
    // The probe holds references to the counters above. They are declared before the renderer and
    // so outlive it.
    ReplyText renderer([&](const QString& path) {
        ++probes;
        if (QThread::currentThread() == caller) onCaller = true;
        return QFile::exists(path);
    });
    // The spy has to be connected before html is first called, so that the signal can't be missed.
    QSignalSpy rendered(&renderer, &ReplyText::rendered);
    // One path exists and one does not, which makes two probes; the missing one is asked for too
    // and stays plain text.
    const QString text = "wrote " + file + " and " + dir.filePath("gone/x.md");
    const QString firstLook = renderer.html(text, {});
    EXPECT_FALSE(firstLook.contains("file://")) << "no path link before the check";
    EXPECT_TRUE(firstLook.contains(file.toHtmlEscaped()));
    // Waiting runs the event loop of this thread, which lets the worker's result come in.
    ASSERT_TRUE(rendered.wait(5000));
    // The same text asked for again now yields the version with the link. Asking is what fetches
    // it; the string returned earlier does not change.
    const QString finished = renderer.html(text, {});
    EXPECT_TRUE(finished.contains(QUrl::fromLocalFile(file).toString())) << finished.toStdString();
    EXPECT_EQ(probes.load(), 2);
    EXPECT_FALSE(onCaller.load()) << "the file system is asked on a worker";
    // The result is remembered per text, so the count stays at 2 on this third call.
    EXPECT_EQ(renderer.html(text, {}), finished);
    EXPECT_EQ(probes.load(), 2) << "a rebuild of the panel asks the file system nothing";
    EXPECT_EQ(renderer.html("no paths here", {}), wrapped("no paths here")) << "a text without paths is final at once";
}
