#include "notch/ReplyText.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {
constexpr int kCacheMax = 32;

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

QString anchor(const QUrl& url, const QString& innerHtml) {
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(escaped(QString::fromUtf8(url.toEncoded())), innerHtml);
}

// The closing delimiter at or after `from` that ends a span; -1 when the span never closes.
qsizetype closing(const QString& text, const QString& delimiter, qsizetype from) {
    const qsizetype at = text.indexOf(delimiter, from);
    return at > from ? at : -1;
}
} // namespace

ReplyText::ReplyText(Probe probe) : probe_(std::move(probe)) {}

QString ReplyText::html(const QString& text) {
    const auto cached = cache_.constFind(text);
    if (cached != cache_.constEnd()) return *cached;
    if (cache_.size() >= kCacheMax) cache_.clear();
    const QString rendered = render(text);
    cache_.insert(text, rendered);
    return rendered;
}

QString ReplyText::render(const QString& text) const {
    QString body = inlineRuns(text, false);
    body.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<span style=\"white-space:pre-wrap\">%1</span>").arg(body);
}

// Inline Markdown: `code`, **strong**, *emphasis* or _emphasis_, [text](address). A delimiter
// that never closes stays as written, and plain stretches get their bare links.
QString ReplyText::inlineRuns(const QString& text, bool insideLink) const {
    QString out;
    QString plain;
    const auto flush = [&] {
        out += insideLink ? escaped(plain) : linkified(plain);
        plain.clear();
    };
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\') && i + 1 < text.size() && QStringLiteral("\\`*_[]()").contains(text[i + 1])) {
            plain += text[i + 1];
            i += 2;
            continue;
        }
        if (c == QLatin1Char('`')) {
            const qsizetype end = closing(text, QStringLiteral("`"), i + 1);
            if (end > 0) {
                flush();
                const QString code = text.mid(i + 1, end - i - 1);
                out += QStringLiteral("<code>%1</code>").arg(insideLink ? escaped(code) : linkified(code));
                i = end + 1;
                continue;
            }
        }
        if (text.mid(i, 2) == QLatin1String("**")) {
            const qsizetype end = closing(text, QStringLiteral("**"), i + 2);
            if (end > 0) {
                flush();
                out += QStringLiteral("<b>%1</b>").arg(inlineRuns(text.mid(i + 2, end - i - 2), insideLink));
                i = end + 2;
                continue;
            }
        }
        if ((c == QLatin1Char('*') || c == QLatin1Char('_')) && i + 1 < text.size() && !text[i + 1].isSpace()) {
            const qsizetype end = closing(text, QString(c), i + 1);
            if (end > 0 && !text[end - 1].isSpace()) {
                flush();
                out += QStringLiteral("<i>%1</i>").arg(inlineRuns(text.mid(i + 1, end - i - 1), insideLink));
                i = end + 1;
                continue;
            }
        }
        if (c == QLatin1Char('[') && !insideLink) {
            const qsizetype close = text.indexOf(QStringLiteral("]("), i + 1);
            const qsizetype end = close > 0 ? text.indexOf(QLatin1Char(')'), close + 2) : -1;
            const QString label = close > 0 ? text.mid(i + 1, close - i - 1) : QString();
            const QUrl url(close > 0 && end > 0 ? text.mid(close + 2, end - close - 2) : QString(), QUrl::StrictMode);
            if (end > 0 && !label.contains(QLatin1Char('\n')) && url.isValid() && !url.scheme().isEmpty()) {
                flush();
                out += anchor(url, inlineRuns(label, true));
                i = end + 1;
                continue;
            }
        }
        plain += c;
        ++i;
    }
    flush();
    return out;
}

QString ReplyText::linkified(const QString& plain) const {
    static const QRegularExpression bare(
        QStringLiteral(R"((https?://[^\s<>"')\]]+)|((?:~|/)[A-Za-z0-9_@%+=.\-]+(?:/[A-Za-z0-9_@%+=.\-]+)+))"));
    QString out;
    qsizetype at = 0;
    auto matches = bare.globalMatch(plain);
    while (matches.hasNext()) {
        const QRegularExpressionMatch m = matches.next();
        const QString found = m.captured(0);
        QUrl url;
        if (found.startsWith(QLatin1String("http"))) {
            url = QUrl(found, QUrl::StrictMode);
        } else {
            const QString path = found.startsWith(QLatin1Char('~')) ? QDir::homePath() + found.mid(1) : found;
            if (exists(path)) url = QUrl::fromLocalFile(path);
        }
        if (!url.isValid() || url.isEmpty()) continue;
        out += escaped(plain.mid(at, m.capturedStart() - at));
        out += QStringLiteral("<u>%1</u>").arg(anchor(url, escaped(found)));
        at = m.capturedEnd();
    }
    return out + escaped(plain.mid(at));
}

bool ReplyText::exists(const QString& path) const { return probe_ ? probe_(path) : QFileInfo::exists(path); }
