/*
 * Carries out one HTTP/1.1 exchange on its own socket and presents it as a QNetworkReply. The
 * constructor wires the signals and queues the connect; once the connection is up, sendRequest()
 * writes head and body together. Arriving bytes gather in inbound_, where readHead() settles how
 * the body is delimited and readBody() or readChunks() passes its bytes through deliver() into
 * content_, from which readData() serves the caller. The exchange ends once, in complete() or
 * fail(), and later calls to either do nothing.
 */
#include "app/VerbatimPathReply.h"

#include <QNetworkAccessManager>
#include <QSslSocket>
#include <QTimer>
#include <algorithm>
#include <cstring>

namespace {
// An answer's status line and headers together; a longer head is no answer of the engine's.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
// Bounds what is buffered while a chunk's size line has not yet ended.
constexpr qsizetype kMaxChunkLineBytes = 1024;

// A remote close normally doesn't come through here: the errorOccurred handler sends it to
// ended(), which knows whether it is a failure.
QNetworkReply::NetworkError replyError(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError: return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError: return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError: return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError: return QNetworkReply::SslHandshakeFailedError;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

// A break inside a header would end it early and turn the rest into a header line of its own.
bool hasLineBreak(const QByteArray& text) { return text.contains('\r') || text.contains('\n'); }

// Verbs whose request always says how long its body is, empty or not.
bool sendsBody(const QByteArray& verb) { return verb == "POST" || verb == "PUT" || verb == "PATCH"; }
} // namespace

VerbatimPathReply::VerbatimPathReply(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body,
                                     const QByteArray& target, QObject* parent)
    : QNetworkReply(parent), verb_(verb), body_(body), target_(target), socket_(new QSslSocket(this)),
      idle_(new QTimer(this)) {
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::CustomOperation);
    setAttribute(QNetworkRequest::CustomVerbAttribute, verb);
    // Unbuffered keeps QIODevice from reading ahead into a buffer of its own, so unread body bytes
    // stay in content_.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // Like the manager's own replies, it goes once it has finished.
    connect(this, &QNetworkReply::finished, this, &QObject::deleteLater);
    idle_->setSingleShot(true);
    connect(idle_, &QTimer::timeout, this, [this] { fail(OperationCanceledError, QStringLiteral("no reply in time")); });
    connect(socket_, &QIODevice::readyRead, this, &VerbatimPathReply::received);
    connect(socket_, &QAbstractSocket::disconnected, this, &VerbatimPathReply::ended);
    connect(socket_, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // A close may be the regular end of an answer without a length, so ended() decides by the
        // framing.
        if (error == QAbstractSocket::RemoteHostClosedError) return ended();
        fail(replyError(error), socket_->errorString());
    });
    // Connecting starts on the next turn, once the caller has connected to this reply's signals.
    QTimer::singleShot(0, this, [this] {
        // The caller may have aborted before this turn came; a finished reply must not connect.
        if (isFinished()) return;
        const bool tls = url().scheme() == QLatin1String("https");
        const auto port = quint16(url().port(tls ? 443 : 80));
        // Started before connecting, so the time-out covers the connection and the TLS handshake
        // too. Zero or less leaves the timer inactive.
        if (const int ms = this->request().transferTimeout(); ms > 0) idle_->start(ms);
        if (!tls) {
            connect(socket_, &QAbstractSocket::connected, this, &VerbatimPathReply::sendRequest);
            return socket_->connectToHost(url().host(), port);
        }
        if (!QSslSocket::supportsSsl()) return fail(SslHandshakeFailedError, QStringLiteral("no TLS on this computer"));
        // Waits for the handshake, not just the TCP connection, before the request is written.
        connect(socket_, &QSslSocket::encrypted, this, &VerbatimPathReply::sendRequest);
        socket_->connectToHostEncrypted(url().host(), port);
    });
}

VerbatimPathReply::~VerbatimPathReply() = default;

// Ends like a failure, signals included; on a finished reply it does nothing.
void VerbatimPathReply::abort() { fail(OperationCanceledError, QStringLiteral("Operation canceled")); }

qint64 VerbatimPathReply::bytesAvailable() const { return QNetworkReply::bytesAvailable() + content_.size(); }

qint64 VerbatimPathReply::readData(char* data, qint64 maxSize) {
    const qint64 n = std::min<qint64>(maxSize, content_.size());
    // 0 means nothing yet, -1 the end. Bytes left in content_ are still handed out after the reply
    // has finished.
    if (n == 0) return isFinished() ? -1 : 0;
    std::memcpy(data, content_.constData(), size_t(n));
    content_.remove(0, n);
    return n;
}

void VerbatimPathReply::sendRequest() {
    // The path comes from target_ and not from url(), which would change it; the URL gives only
    // the host and an explicit port.
    QByteArray head = verb_ + ' ' + target_ + " HTTP/1.1\r\nHost: " +
                      url().authority(QUrl::FullyEncoded | QUrl::RemoveUserInfo).toLatin1() + "\r\n";
    for (const QByteArray& name : request().rawHeaderList()) {
        const QByteArray value = request().rawHeader(name);
        if (hasLineBreak(name) || hasLineBreak(value))
            return fail(ProtocolInvalidOperationError, QStringLiteral("a header holds a line break"));
        head += name + ": " + value + "\r\n";
    }
    // An empty POST sends "Content-Length: 0", an empty GET no such line.
    if (!body_.isEmpty() || sendsBody(verb_)) head += "Content-Length: " + QByteArray::number(body_.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket_->write(head + body_);
}

void VerbatimPathReply::received() {
    if (isFinished()) return;
    inbound_ += socket_->readAll();
    // Restarts with the interval set at connect. Without the check, a request with no time-out
    // would start a timer of interval 0 and be canceled at once.
    if (idle_->isActive()) idle_->start();
    // False means the head is incomplete or the reply has ended. On true, body bytes that came
    // along with the head are read right away.
    if (framing_ == Framing::head && !readHead()) return;
    readBody();
}

// The connection closed: the end of an answer that announced no length, else a failure.
void VerbatimPathReply::ended() {
    if (isFinished()) return;
    // The last bytes may still wait in the socket and can complete the answer, so they are read
    // before the close is judged.
    received();
    if (isFinished()) return;
    if (framing_ == Framing::untilClose) return complete();
    fail(RemoteHostClosedError, QStringLiteral("the connection closed before the answer was complete"));
}

// True once a final answer's head is read and a body follows.
bool VerbatimPathReply::readHead() {
    // Each pass takes one whole head off inbound_, so a 100 and the 200 behind it are both read in
    // one call.
    for (;;) {
        const qsizetype end = inbound_.indexOf("\r\n\r\n");
        if (end < 0) {
            if (inbound_.size() > kMaxHeadBytes) fail(ProtocolFailure, QStringLiteral("the answer's head is too long"));
            return false;
        }
        // Splitting at the line feed leaves a carriage return on the lines; the trimmed() calls
        // below remove it.
        const QList<QByteArray> lines = inbound_.left(end).split('\n');
        inbound_.remove(0, end + 4);
        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        bool ok = false;
        // "HTTP/1.1 404 Not Found" gives 404, and the words from the third on are joined again as
        // the reason. With another protocol name ok stays false.
        const int status = statusLine.size() >= 2 && statusLine.first().startsWith("HTTP/1.") ? statusLine[1].toInt(&ok) : 0;
        if (!ok || status < 100 || status > 999) {
            fail(ProtocolFailure, QStringLiteral("not an HTTP answer"));
            return false;
        }
        // An interim answer; the final one follows.
        if (status < 200) continue;
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, statusLine.mid(2).join(' '));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) setRawHeader(lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed());
        }
        // These answers have no body even when they announce a length; waiting for one would stall
        // until the close or the time-out.
        if (verb_ == "HEAD" || status == 204 || status == 304) {
            Q_EMIT metaDataChanged();
            complete();
            return false;
        }
        // Tested before Content-Length, so chunked framing wins when an answer carries both.
        if (rawHeader("Transfer-Encoding").toLower().contains("chunked")) {
            framing_ = Framing::chunked;
            remaining_ = -1;
        } else if (hasRawHeader("Content-Length")) {
            remaining_ = rawHeader("Content-Length").toLongLong(&ok);
            if (!ok || remaining_ < 0) {
                fail(ProtocolFailure, QStringLiteral("an unreadable length"));
                return false;
            }
            setHeader(QNetworkRequest::ContentLengthHeader, remaining_);
            framing_ = Framing::length;
        } else {
            framing_ = Framing::untilClose;
        }
        Q_EMIT metaDataChanged();
        // A slot on metaDataChanged may have aborted the reply.
        if (isFinished()) return false;
        if (framing_ == Framing::length && remaining_ == 0) {
            complete();
            return false;
        }
        return true;
    }
}

bool VerbatimPathReply::readBody() {
    if (framing_ == Framing::chunked) return readChunks();
    QByteArray piece = inbound_;
    // With 5 bytes remaining and 8 waiting, 5 are delivered; the other 3 are never read as body.
    if (framing_ == Framing::length) piece.truncate(qsizetype(std::min<qint64>(remaining_, piece.size())));
    inbound_.remove(0, piece.size());
    // Under untilClose this count just runs below zero and is not consulted.
    remaining_ -= piece.size();
    deliver(piece);
    if (!isFinished() && framing_ == Framing::length && remaining_ == 0) complete();
    return true;
}

// Chunks: a hexadecimal size line, that many bytes and a line break; size 0 ends the body, after
// any trailer lines and an empty one. remaining_ is -1 before a size line, 0 before a chunk's end.
bool VerbatimPathReply::readChunks() {
    // For "5\r\nhello\r\n0\r\n\r\n" remaining_ goes -1, 5, 0, -1, 0, and the empty line completes
    // the reply. State is kept in members, so a return for lack of bytes resumes here on the next
    // read. A readyRead slot may abort, which ends the loop.
    while (!isFinished()) {
        const qsizetype lineEnd = inbound_.indexOf("\r\n");
        // Must come first: the last chunk also leaves remaining_ at 0, which below means that a
        // chunk's closing break is due.
        if (lastChunk_) {
            if (lineEnd < 0) return true;
            inbound_.remove(0, lineEnd + 2);
            if (lineEnd == 0) complete();
            continue;
        }
        if (remaining_ < 0) {
            if (lineEnd < 0) {
                if (inbound_.size() > kMaxChunkLineBytes) fail(ProtocolFailure, QStringLiteral("an unreadable chunk"));
                return true;
            }
            bool ok = false;
            // Extensions after a semicolon are dropped: "1a;x=1" is 26 bytes.
            const qint64 size = inbound_.left(lineEnd).split(';').first().trimmed().toLongLong(&ok, 16);
            inbound_.remove(0, lineEnd + 2);
            if (!ok || size < 0) {
                fail(ProtocolFailure, QStringLiteral("an unreadable chunk"));
                return true;
            }
            lastChunk_ = size == 0;
            remaining_ = size;
            continue;
        }
        if (remaining_ > 0) {
            const QByteArray piece = inbound_.left(qsizetype(std::min<qint64>(remaining_, inbound_.size())));
            if (piece.isEmpty()) return true;
            inbound_.remove(0, piece.size());
            remaining_ -= piece.size();
            deliver(piece);
            continue;
        }
        // The two bytes of the break may arrive in separate reads.
        if (inbound_.size() < 2) return true;
        if (!inbound_.startsWith("\r\n")) {
            fail(ProtocolFailure, QStringLiteral("an unreadable chunk"));
            return true;
        }
        inbound_.remove(0, 2);
        remaining_ = -1;
    }
    return true;
}

void VerbatimPathReply::deliver(const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    // Stored before the signal, so a slot that reads at once finds the bytes.
    content_ += bytes;
    Q_EMIT readyRead();
}

void VerbatimPathReply::complete() {
    if (isFinished()) return;
    idle_->stop();
    // Must precede abort(), whose disconnected signal would otherwise call ended() in the middle
    // of finishing.
    socket_->disconnect(this);
    socket_->abort();
    setFinished(true);
    Q_EMIT readChannelFinished();
    Q_EMIT finished();
}

void VerbatimPathReply::fail(NetworkError code, const QString& text) {
    if (isFinished()) return;
    idle_->stop();
    socket_->disconnect(this);
    socket_->abort();
    // Error and finished state are set before the signals, so slots see the final state. Body
    // bytes already delivered stay readable.
    setError(code, text);
    setFinished(true);
    Q_EMIT errorOccurred(code);
    Q_EMIT finished();
}
