/*
 * Turns a reply's Markdown text into rich-text HTML, one line at a time, with links for web
 * addresses and for local paths that a probe confirms. tokenize() cuts a line into tokens,
 * renderTokens() pairs the emphasis marks among them, and renderToken() writes single tokens,
 * tokenizing the inside of code spans and link labels again. html() answers at once from its cache
 * or from a first look that leaves paths as plain text. If paths were named, a pool thread renders
 * again with the real probe, and rendered() tells that the finished text is cached. The cache and
 * the pending set have no lock: the finishing step runs on the application object's thread, so
 * html() has to be called there too.
 */
#include "notch/ReplyText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>

namespace {
// A full cache is emptied whole before the next insert, so no order of use is kept.
constexpr int kCacheMax = 32;

// One piece of a line: a character, or a stretch that is taken whole before emphasis is looked
// for (a code span, a Markdown link, a bare address or path).
struct Token {
    // Only a character token can be an emphasis mark. The escaped kind is literal text, used for a
    // backslashed character and for a backtick run that nothing closes.
    enum class Kind { character, escaped, code, link, bare } kind;
    QString text;
    QUrl url; // for links and bare stretches; empty when the stretch stays text
};

// Holds references only, so it must not outlive the render() call whose arguments it points to.
struct Context {
    const ReplyText::Style& style;
    const ReplyText::Probe& probe;
};

// Prose looks for everything. A link label leaves out links and bare stretches, and code looks for
// bare stretches alone, so backslashes, stars and underscores stay as written.
enum class Mode { prose, linkLabel, code };

// Double quotes are escaped as well, so the result fits inside an attribute value.
QString escaped(const QString& text) { return text.toHtmlEscaped(); }

// The inner HTML goes in as it is, so the caller must have escaped it. All three values are filled
// in by one arg() call, so a percent sequence in the encoded address is not mistaken for a
// placeholder.
QString anchor(const QUrl& url, const QString& innerHtml, const QString& color) {
    return QStringLiteral("<a href=\"%1\" style=\"color:%2\">%3</a>")
        .arg(escaped(QString::fromUtf8(url.toEncoded())), escaped(color), innerHtml);
}

// A single component after a slash is not enough: "/usr" stays text while "/usr/bin" matches, and
// so does "~/notes". The static pattern is built once, even if the caller's thread and a pool
// thread arrive together.
const QRegularExpression& bareLink() {
    // A web address, a home-relative path ("~/…" or "~user/…") or an absolute path of two or
    // more components.
    static const QRegularExpression pattern(QStringLiteral(
        R"((https?://[^\s<>"')\]]+)|(~/[A-Za-z0-9_@%+=.\-]+(?:/[A-Za-z0-9_@%+=.\-]+)*|(?:~|/)[A-Za-z0-9_@%+=.\-]+(?:/[A-Za-z0-9_@%+=.\-]+)+))"));
    return pattern;
}

// QUrl counts every file address as local, whatever its host, so one that names another machine
// has to be ruled out here.
bool isLocalFileUrl(const QUrl& url) {
    const QString host = url.host().toLower();
    return url.isLocalFile() && (host.isEmpty() || host == QLatin1String("localhost"));
}

// A Markdown link's address becomes an anchor only for the web, mail, and files on this computer.
QUrl linkTarget(const QString& target, const Context& context) {
    const QUrl url(target, QUrl::StrictMode);
    if (!url.isValid()) return {};
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty()) return url;
    if (scheme == QLatin1String("mailto") && !url.path().isEmpty()) return url;
    // The address is rebuilt from its path alone, which drops a localhost host, a query and a
    // fragment.
    if (scheme == QLatin1String("file") && context.style.localFiles && isLocalFileUrl(url))
        return QUrl::fromLocalFile(url.path());
    return {};
}

// May shorten `found`. The caller advances by the shortened length, so the marks cut off are read
// again as possible emphasis closers.
QUrl bareTarget(QString& found, const Context& context) {
    if (found.startsWith(QLatin1String("http"))) {
        // Emphasis marks right after an address close the emphasis, not the address.
        while (found.endsWith(QLatin1Char('*')) || found.endsWith(QLatin1Char('_'))) found.chop(1);
        const QUrl url(found, QUrl::StrictMode);
        return url.isValid() && !url.host().isEmpty() ? url : QUrl();
    }
    // With local files off the probe is not called at all, and html() can then keep its first look
    // as final.
    if (!context.style.localFiles) return {};
    const QString path = found.startsWith(QLatin1Char('~')) ? QDir::homePath() + found.mid(1) : found;
    return context.probe(path) ? QUrl::fromLocalFile(path) : QUrl();
}

bool isAsciiPunctuation(QChar c) { return c.unicode() < 128 && c.isPunct(); }

qsizetype runLength(const QString& line, qsizetype at, QChar c) {
    qsizetype end = at;
    while (end < line.size() && line[end] == c) ++end;
    return end - at;
}

// A Markdown link [label](address) at `at`, on one line; its end, or -1.
qsizetype markdownLinkEnd(const QString& line, qsizetype at, QString& label, QString& target) {
    const qsizetype close = line.indexOf(QStringLiteral("]("), at + 1);
    if (close < 0) return -1;
    // The address may hold balanced parentheses, and no white space.
    qsizetype end = close + 2;
    // A closing parenthesis ends the address only at depth 0: in "[a](b(c)d)" the first one takes
    // the depth from 1 back to 0, the second ends the loop, and the target is "b(c)d".
    for (int depth = 0; end < line.size(); ++end) {
        const QChar c = line[end];
        if (c.isSpace()) return -1;
        if (c == QLatin1Char('(')) ++depth;
        if (c == QLatin1Char(')') && depth-- == 0) break;
    }
    if (end >= line.size()) return -1;
    label = line.mid(at + 1, close - at - 1);
    target = line.mid(close + 2, end - close - 2);
    // Refusing a label with a bracket in it lets a later bracket try for itself: in "[x [a](b)"
    // the first stays text and the link starts at the second.
    if (label.isEmpty() || label.contains(QLatin1Char('[')) || target.isEmpty()) return -1;
    return end + 1;
}

QList<Token> tokenize(const QString& line, Mode mode, const Context& context) {
    QList<Token> tokens;
    qsizetype i = 0;
    while (i < line.size()) {
        const QChar c = line[i];
        if (mode != Mode::code) {
            if (c == QLatin1Char('\\') && i + 1 < line.size() && isAsciiPunctuation(line[i + 1])) {
                tokens.append({Token::Kind::escaped, QString(line[i + 1]), {}});
                i += 2;
                continue;
            }
            if (c == QLatin1Char('`')) {
                const qsizetype run = runLength(line, i, c);
                const QString fence(run, c);
                // A span closes only at a run as long as its opener. In "`a``b`" the double run is
                // stepped over whole, and the content is "a``b".
                qsizetype end = line.indexOf(fence, i + run);
                while (end >= 0 && runLength(line, end, c) != run) end = line.indexOf(fence, end + runLength(line, end, c));
                if (end >= 0) {
                    tokens.append({Token::Kind::code, line.mid(i + run, end - i - run), {}});
                    i = end + run;
                } else {
                    // The whole run becomes one token, so that its tail is not tried as a shorter
                    // opener: in "``a`" the second backtick must not pair with the last.
                    tokens.append({Token::Kind::escaped, fence, {}});
                    i += run;
                }
                continue;
            }
            QString label, target;
            const qsizetype linkEnd = mode == Mode::prose && c == QLatin1Char('[') ? markdownLinkEnd(line, i, label, target) : -1;
            if (linkEnd > 0) {
                tokens.append({Token::Kind::link, label, linkTarget(target, context)});
                i = linkEnd;
                continue;
            }
        }
        // The first character is a cheap test before the pattern runs. What stands before it is
        // not looked at, so "and/or/not" offers "/or/not" to the probe and stays text if the
        // answer is no.
        if (mode != Mode::linkLabel && (c == QLatin1Char('h') || c == QLatin1Char('~') || c == QLatin1Char('/'))) {
            const QRegularExpressionMatch m =
                bareLink().match(line, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            if (m.hasMatch()) {
                QString found = m.captured(0);
                const QUrl url = bareTarget(found, context);
                // The stretch is taken whole even without a target, so underscores inside a path
                // do not start emphasis.
                tokens.append({Token::Kind::bare, found, url});
                i += found.size();
                continue;
            }
        }
        tokens.append({Token::Kind::character, QString(c), {}});
        ++i;
    }
    return tokens;
}

bool isDelimiter(const Token& token, QChar c) { return token.kind == Token::Kind::character && token.text[0] == c; }

// How a neighbour of a delimiter run reads: none (line edge), white space, a word character or
// other punctuation. Stretches taken whole count as words.
enum class Side { edge, space, word, punctuation };
// Positions outside the list are allowed and read as the line's edge.
Side sideOf(const QList<Token>& tokens, qsizetype at) {
    if (at < 0 || at >= tokens.size()) return Side::edge;
    const Token& token = tokens[at];
    if (token.kind != Token::Kind::character && token.kind != Token::Kind::escaped) return Side::word;
    const QChar c = token.text.back();
    if (c.isSpace()) return Side::space;
    if (c.isLetterOrNumber()) return Side::word;
    return Side::punctuation;
}

qsizetype delimiterRun(const QList<Token>& tokens, qsizetype at, QChar c) {
    qsizetype end = at;
    while (end < tokens.size() && isDelimiter(tokens[end], c)) ++end;
    return end - at;
}

// Emphasis opens before a word and after no word, and closes after a word and before no word.
bool canOpen(const QList<Token>& tokens, qsizetype at, qsizetype length) {
    // The neighbours come from the whole line, not just the range being rendered. In "snake_case"
    // a word stands before the mark, and in "2 * 3" a space follows it, so neither opens.
    const Side before = sideOf(tokens, at - 1);
    const Side after = sideOf(tokens, at + length);
    return before != Side::word && after != Side::space && after != Side::edge;
}

bool canClose(const QList<Token>& tokens, qsizetype at, qsizetype length) {
    const Side before = sideOf(tokens, at - 1);
    const Side after = sideOf(tokens, at + length);
    return before != Side::space && before != Side::edge && after != Side::word;
}

// Runs of another length are skipped whole: from the first star of "*a **b** c*" the search passes
// both double runs and returns the last star. The double runs are paired later, when the content
// is rendered.
qsizetype findCloser(const QList<Token>& tokens, qsizetype contentStart, qsizetype to, QChar c, qsizetype length) {
    qsizetype j = contentStart + 1; // the emphasis holds something
    while (j < to) {
        if (!isDelimiter(tokens[j], c)) {
            ++j;
            continue;
        }
        const qsizetype run = delimiterRun(tokens, j, c);
        if (run == length && j + run <= to && canClose(tokens, j, run)) return j;
        j += run;
    }
    return -1;
}

// Declared ahead because renderToken() and renderTokens() call each other.
QString renderTokens(const QList<Token>& tokens, qsizetype from, qsizetype to, Mode mode, const Context& context);

QString renderToken(const Token& token, const Context& context) {
    const QString& color = context.style.linkColor;
    switch (token.kind) {
    case Token::Kind::character:
    case Token::Kind::escaped:
        return escaped(token.text);
    case Token::Kind::code: {
        const QList<Token> inner = tokenize(token.text, Mode::code, context);
        return QStringLiteral("<code>%1</code>").arg(renderTokens(inner, 0, inner.size(), Mode::code, context));
    }
    case Token::Kind::link: {
        const QList<Token> label = tokenize(token.text, Mode::linkLabel, context);
        const QString inner = renderTokens(label, 0, label.size(), Mode::linkLabel, context);
        // A refused address is dropped from the output and only the label remains.
        return token.url.isEmpty() ? inner : anchor(token.url, inner, color);
    }
    case Token::Kind::bare:
        return token.url.isEmpty() ? escaped(token.text)
                                   : QStringLiteral("<u>%1</u>").arg(anchor(token.url, escaped(token.text), color));
    }
    return {};
}

QString renderTokens(const QList<Token>& tokens, qsizetype from, qsizetype to, Mode mode, const Context& context) {
    QString out;
    qsizetype k = from;
    while (k < to) {
        const Token& token = tokens[k];
        const bool star = isDelimiter(token, QLatin1Char('*'));
        if (mode != Mode::code && (star || isDelimiter(token, QLatin1Char('_')))) {
            const QChar c = token.text[0];
            const qsizetype run = std::min(delimiterRun(tokens, k, c), to - k);
            bool emphasised = false;
            // The run must be exactly two or one long, so three or more marks in a row are written
            // as text.
            for (const qsizetype length : {qsizetype(2), qsizetype(1)}) {
                if (run != length || !canOpen(tokens, k, length)) continue;
                const qsizetype close = findCloser(tokens, k + length, to, c, length);
                if (close < 0) continue;
                const QString tag = length == 2 ? QStringLiteral("b") : QStringLiteral("i");
                // In "a **b** c" the opener is at token 2 and the closer at 5, so token 4 is
                // rendered as bold content and k moves on to 7.
                out += QStringLiteral("<%1>%2</%1>").arg(tag, renderTokens(tokens, k + length, close, mode, context));
                k = close + length;
                emphasised = true;
                break;
            }
            if (!emphasised) {
                // The run is written and passed in one step, so no part of it can open emphasis
                // later.
                out += QString(run, c);
                k += run;
            }
            continue;
        }
        out += renderToken(token, context);
        ++k;
    }
    return out;
}

QString renderLine(const QString& line, Mode mode, const Context& context) {
    const QList<Token> tokens = tokenize(line, mode, context);
    return renderTokens(tokens, 0, tokens.size(), mode, context);
}

// A fence opens with three or more backticks or tildes, indented by at most three spaces.
const QRegularExpression& fenceOpener() {
    // Backticks are not allowed after the opening run, so a line like "```a```" is left to the
    // inline code rules. The first capture is the full run, which closesFence() needs.
    static const QRegularExpression pattern(QStringLiteral(R"(^ {0,3}(`{3,}|~{3,})([^`]*)$)"));
    return pattern;
}

// The closing line holds nothing but the fence's own character and outer white space, at least as
// many as in the opener: four backticks are not closed by three, but are by five.
bool closesFence(const QString& line, const QString& fence) {
    const QString trimmed = line.trimmed();
    return line.indexOf(fence) >= 0 && line.indexOf(fence) <= 3 && trimmed.size() >= fence.size() &&
           trimmed == QString(trimmed.size(), fence[0]);
}
} // namespace

ReplyText::ReplyText(Probe probe, QObject* parent) : QObject(parent), probe_(std::move(probe)) {}

// Uses no member state, which lets a pool thread run it without the object. Lines are split first,
// so emphasis and links cannot span two of them.
QString ReplyText::render(const QString& text, const Style& style, const Probe& probe) {
    const Context context{style, probe};
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch fence = fenceOpener().match(lines[i]);
        if (!fence.hasMatch()) {
            out.append(renderLine(lines[i], Mode::prose, context));
            continue;
        }
        // A fenced block is code without its fences; one left open runs to the end.
        QStringList code;
        qsizetype j = i + 1;
        for (; j < lines.size() && !closesFence(lines[j], fence.captured(1)); ++j)
            code.append(renderLine(lines[j], Mode::code, context));
        out.append(QStringLiteral("<code>%1</code>").arg(code.join(QStringLiteral("<br>"))));
        i = j;
    }
    return QStringLiteral("<span style=\"white-space:pre-wrap\">%1</span>").arg(out.join(QStringLiteral("<br>")));
}

QString ReplyText::html(const QString& text, const Style& style) {
    // Colour and the local-files switch change the HTML, so they are part of the key.
    const QString key = style.linkColor + (style.localFiles ? u'1' : u'0') + text;
    const auto cached = cache_.constFind(key);
    if (cached != cache_.constEnd()) return *cached;
    bool namesPaths = false;
    // This probe answers no without touching the disk and only notes that it was asked, so the
    // caller never waits for a slow file system.
    const QString firstLook = render(text, style, [&](const QString&) {
        namesPaths = true;
        return false;
    });
    if (!namesPaths) {
        if (cache_.size() >= kCacheMax) cache_.clear();
        cache_.insert(key, firstLook);
        return firstLook;
    }
    // Repeated calls for the same text before the worker is done get the first look again and
    // start no second worker.
    if (!pending_.contains(key)) {
        pending_.insert(key);
        // Copied here so that the worker does not reach into this object, which may be gone by
        // then. A probe given to the constructor is therefore called on a pool thread.
        const Probe probe = probe_ ? probe_ : Probe([](const QString& path) { return QFileInfo::exists(path); });
        const QPointer<ReplyText> self(this);
        QThreadPool::globalInstance()->start([self, key, text, style, probe] {
            const QString finished = render(text, style, probe);
            // Queued to the application object rather than to this one, and `self` is tested only
            // once the step runs there.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, key, finished] {
                if (!self) return;
                self->pending_.remove(key);
                if (self->cache_.size() >= kCacheMax) self->cache_.clear();
                self->cache_.insert(key, finished);
                // Emitted after the insert, so a slot that calls html() again finds the finished
                // text.
                Q_EMIT self->rendered();
            }, Qt::QueuedConnection);
        });
    }
    return firstLook;
}
