/*
 * Carries raw bytes from a file descriptor to the log and the status callback. A detached thread
 * reads up to 64 KB at a time and passes each chunk through one decoder, which holds back a split
 * character, cuts overlong lines and escapes control characters. Decoder state belongs to that
 * thread and depends on chunks arriving in order. The log gets every decoded text, while a
 * mutex-guarded mailbox shared with the GUI thread keeps just the newest.
 */
#include "app/EngineOutput.h"
#include "app/EngineLog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

// Length of the UTF-8 sequence a lead byte starts; 0 for a continuation or invalid byte.
int sequenceLength(uchar lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

// How many bytes at the end of `bytes` start a character that is not complete yet.
int incompleteTail(const QByteArray& bytes) {
    const int size = int(bytes.size());
    // The longest sequence has four bytes, so an unfinished one has at most three. A tail of E2 82
    // finds E2 at back = 2 with length 3 and holds 2 bytes; E2 82 AC finds it at back = 3 and
    // holds none.
    for (int back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = uchar(bytes[size - back]);
        if ((byte & 0xC0) == 0x80) continue; // continuation: look further back
        const int length = sequenceLength(byte);
        return length > back ? back : 0;
    }
    return 0;
}

// `pending` is true from the moment a delivery is due until the GUI thread takes `latest`; the
// mutex guards both.
struct StatusMailbox {
    std::mutex mutex;
    QString latest;
    bool pending = false;
};

} // namespace

std::optional<QString> EngineOutputDecoder::decode(const QByteArray& chunk) {
    QByteArray bytes = carry_ + chunk;
    carry_.clear();
    const int held = incompleteTail(bytes);
    if (held > 0) {
        carry_ = bytes.right(held);
        bytes.chop(held);
    }
    // The chunk held nothing but the start of a character, which now waits in carry_.
    if (bytes.isEmpty()) return std::nullopt;
    // Invalid bytes become U+FFFD: one of them must not cost the valid lines around it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // Limiting comes first, so the limit counts characters before escaping, and an escaped line
    // may end up longer than kMaxLineLength.
    const QString text = escapeControls(limitLines(decoder(bytes)));
    // Empty when the whole chunk was the dropped rest of a line already cut.
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// lineLength_ and cutting_ outlive the call, so a line spread over several chunks is measured as
// one and gets a single marker.
QString EngineOutputDecoder::limitLines(const QString& text) {
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), kMaxLineLength + kCutMarker.size() + 1));
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        const bool lineEnds = end >= 0;
        if (!lineEnds) end = text.size();
        if (!cutting_) {
            const qsizetype room = kMaxLineLength - lineLength_;
            const qsizetype piece = end - start;
            if (piece <= room) {
                out += QStringView(text).mid(start, piece);
                lineLength_ += piece;
            } else {
                // With 65530 characters already out, room is 6: a piece of 10 gives 6 characters
                // and the marker. A line of exactly 65536 passes whole.
                out += QStringView(text).mid(start, room);
                out += kCutMarker;
                cutting_ = true;
            }
        }
        // The line feed is kept even after a cut, so the next line starts on its own with a fresh
        // count.
        if (lineEnds) {
            out += QLatin1Char('\n');
            lineLength_ = 0;
            cutting_ = false;
        }
        start = end + 1;
    }
    return out;
}

QString EngineOutputDecoder::escapeControls(const QString& text) {
    auto isControl = [](char16_t c) {
        return (c < 0x20 && c != u'\t' && c != u'\n') || (c >= 0x7F && c <= 0x9F);
    };
    if (std::none_of(text.cbegin(), text.cend(), [&](QChar c) { return isControl(c.unicode()); })) return text;
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!isControl(u)) out += c;
        else if (u < 0x80) out += QStringLiteral("\\x") + QString::number(u, 16).rightJustified(2, QLatin1Char('0')).toUpper();
        else out += QStringLiteral("\\u") + QString::number(u, 16).rightJustified(4, QLatin1Char('0')).toUpper();
    }
    return out;
}

namespace EngineOutput {

void startReading(int fd, std::shared_ptr<EngineLog> log, QObject* receiver,
                  std::function<void(const QString&)> onStatus) {
    QPointer<QObject> weak(receiver);
    auto mailbox = std::make_shared<StatusMailbox>();
    std::thread([fd, log = std::move(log), weak, mailbox, onStatus = std::move(onStatus)] {
        EngineOutputDecoder decoder;
        QByteArray buffer(64 * 1024, Qt::Uninitialized);
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), size_t(buffer.size()));
            // A signal interrupted the read; no data was lost, so try again.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            const std::optional<QString> text = decoder.decode(QByteArray(buffer.constData(), n));
            if (!text) continue;
            log->append(*text);
            bool post = false;
            {
                std::lock_guard lock(mailbox->mutex);
                mailbox->latest = text->trimmed();
                // If A, B and C arrive before the GUI thread runs, only A posts a call, and that
                // call delivers C.
                post = !mailbox->pending;
                mailbox->pending = true;
            }
            QCoreApplication* app = QCoreApplication::instance();
            if (!post || !app) continue;
            QMetaObject::invokeMethod(
                app,
                [weak, mailbox, onStatus] {
                    QString latest;
                    {
                        // Text and flag change under one lock, so a later chunk posts a new call.
                        // The lock is released before onStatus runs, so a slow callback does not
                        // block the reader.
                        std::lock_guard lock(mailbox->mutex);
                        latest = mailbox->latest;
                        mailbox->pending = false;
                    }
                    if (weak) onStatus(latest);
                },
                Qt::QueuedConnection);
        }
        ::close(fd);
    }).detach();
}

} // namespace EngineOutput
