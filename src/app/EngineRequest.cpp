/*
 * Builds HTTP requests for the engine and turns each finished exchange into one Reply. The
 * builders store the deadline, the size limit and, where needed, the exact path as attributes on
 * the request, and sendOn reads them back when it starts the exchange. Both guards end a reply the
 * same way: they record a reason in shared state and then abort, and the finished handler reports
 * that reason in place of the network's own error. The get and JSON helpers all go through send,
 * which uses the shared manager.
 */
#include "app/EngineRequest.h"
#include "app/AppSettings.h"
#include "app/VerbatimPathReply.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace EngineRequest {

namespace {
// Attributes travel with copies of the request. One that was never set reads back as 0 or as an
// empty array, which the code below takes as "no deadline", "no limit" and "ordinary path".
constexpr auto kDeadlineAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 1);
constexpr auto kMaxReplyAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 2);
constexpr auto kVerbatimPathAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 3);

QNetworkAccessManager* makeManager() {
    auto* m = new QNetworkAccessManager(QCoreApplication::instance());
    m->setAutoDeleteReplies(true);
    return m;
}

// The path of the settings' base URL and the API path below it, as the request must carry it.
QString encodedApiPath(const AppSettings& settings, const QString& apiPath) {
    // Must build the same path as apiURL, but as text that no QUrl has decoded. A base path of
    // "/x" and "/health" give "/x/api/health".
    QString path = settings.baseURL().path(QUrl::FullyEncoded);
    if (!path.endsWith('/')) path += '/';
    QString below = apiPath;
    while (below.startsWith('/')) below.remove(0, 1);
    return path + "api/" + below;
}

QNetworkReply* startReply(QNetworkAccessManager& manager, const QByteArray& verb, const QNetworkRequest& request,
                          const QByteArray& body) {
    QByteArray target = request.attribute(kVerbatimPathAttribute).toByteArray();
    if (!target.isEmpty()) {
        if (request.url().hasQuery()) target += '?' + request.url().query(QUrl::FullyEncoded).toLatin1();
        return new VerbatimPathReply(request, verb, body, target, &manager);
    }
    // Null and empty bodies differ here: only a GET with a null body takes the plain get().
    return body.isNull() && verb == "GET" ? manager.get(request) : manager.sendCustomRequest(request, verb, body);
}

// What the reply says its length will be, -1 when it does not say.
qint64 announcedLength(QNetworkReply* reply) {
    // -1 is below any limit, so a reply without a stated length is judged by the bytes that
    // arrive.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? length.toLongLong() : -1;
}
} // namespace

void setDeadline(QNetworkRequest& request, int deadlineMs) { request.setAttribute(kDeadlineAttribute, deadlineMs); }
int deadline(const QNetworkRequest& request) { return request.attribute(kDeadlineAttribute).toInt(); }
void setMaxReplyBytes(QNetworkRequest& request, qint64 bytes) { request.setAttribute(kMaxReplyAttribute, bytes); }
qint64 maxReplyBytes(const QNetworkRequest& request) { return request.attribute(kMaxReplyAttribute).toLongLong(); }

// toPercentEncoding leaves dots alone by default; the third argument forces them, so ".." becomes
// "%2E%2E" and "a/b" becomes "a%2Fb".
QString segment(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id, QByteArray(), ".")); }

void keepPathAsEncoded(QNetworkRequest& request, const QString& encodedPath) {
    const QUrl url = request.url();
    // "/api/a/../b" would normalise to "/api/b", so it needs the attribute; "/api/health" stays
    // the same and goes through the ordinary client.
    if (url.adjusted(QUrl::NormalizePathSegments).path() == url.path()) return;
    request.setAttribute(kVerbatimPathAttribute, encodedPath.toLatin1());
}

QUrl apiURL(const AppSettings& settings, const QString& apiPath) {
    // The base's query and fragment are removed because text appended after them would become part
    // of them instead of the path.
    QString base = settings.baseURL().toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (!base.endsWith('/')) base += '/';
    QString path = apiPath;
    while (path.startsWith('/')) path.remove(0, 1);
    return QUrl(base + "api/" + path, QUrl::StrictMode);
}

QNetworkRequest makeAbsolute(const QUrl& url, int timeoutMs) {
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    setDeadline(request, timeoutMs);
    // A redirect is not followed: the caller gets the 3xx status itself, for which ok() is false.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    setMaxReplyBytes(request, kDefaultMaxReplyBytes);
    return request;
}

// The path can be kept only once the URL is set, since keepPathAsEncoded compares against the
// request's own URL.
QNetworkRequest make(const AppSettings& settings, const QString& apiPath, int timeoutMs, Token token) {
    QNetworkRequest request = makeAbsolute(apiURL(settings, apiPath), timeoutMs);
    keepPathAsEncoded(request, encodedApiPath(settings, apiPath));
    if (token == Token::whenRemote && settings.isRemote())
        request.setRawHeader("x-ondrel-token", settings.remoteToken().toUtf8());
    return request;
}

// The manager is made on the first call and belongs to the application object, so that object must
// exist by then.
QNetworkAccessManager& network() {
    static QNetworkAccessManager* manager = makeManager();
    return *manager;
}

QNetworkReply* send(QObject* context, const QByteArray& verb, const QNetworkRequest& request, const QByteArray& body,
          Callback done) {
    return sendOn(network(), context, verb, request, body, std::move(done));
}

QNetworkReply* sendOn(QNetworkAccessManager& manager, QObject* context, const QByteArray& verb, const QNetworkRequest& request,
            const QByteArray& body, Callback done) {
    QNetworkReply* reply = startReply(manager, verb, request, body);
    QPointer<QObject> guard(context);
    // The transfer time-out restarts with every byte; the deadline does not.
    auto failure = std::make_shared<QString>();
    auto cutOff = std::make_shared<bool>(false);
    if (const int ms = deadline(request); ms > 0) {
        // The reply's own timer: it goes with the reply, so a finished request wakes nobody later
        // (a single-shot timer would outlive its context and fire for nothing).
        auto* overall = new QTimer(reply);
        overall->setSingleShot(true);
        QObject::connect(overall, &QTimer::timeout, reply, [reply, failure] {
            *failure = QStringLiteral("no complete reply in time");
            // The reason is stored before abort(), which can emit finished at once; the handler
            // below would otherwise find no reason.
            reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::finished, overall, &QTimer::stop);
        overall->start(ms);
    }
    if (const qint64 limit = maxReplyBytes(request); limit > 0) {
        auto tooLong = [reply, failure, cutOff, limit] {
            // Either signal may fire again after a cut or an earlier time-out; the first reason
            // stands.
            if (!failure->isEmpty() || !reply->isRunning()) return;
            // Nothing reads the body before the end, so bytesAvailable() is all that has arrived;
            // a caller reading from the returned reply would upset this count. With a limit of
            // 100, a body of 100 passes and 101 is cut off.
            if (announcedLength(reply) <= limit && reply->bytesAvailable() <= limit) return;
            *cutOff = true;
            *failure = QStringLiteral("reply longer than %1 bytes").arg(limit);
            reply->abort();
        };
        // The headers can reveal an oversized reply before its body is gathered; readyRead catches
        // one that stated no length.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, tooLong);
        QObject::connect(reply, &QNetworkReply::readyRead, reply, tooLong);
    }
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, guard, failure, cutOff, done = std::move(done)] {
        // The context is gone: the result is dropped without calling back.
        if (!guard) return;
        Reply r;
        // A reply ended by the deadline or the limit carries neither status nor body, even if some
        // of it had arrived.
        if (!failure->isEmpty()) {
            r.networkError = true;
            r.tooLong = *cutOff;
            r.errorString = *failure;
            done(r);
            return;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        r.status = status.isValid() ? status.toInt() : 0;
        r.body = reply->readAll();
        // Only a missing status counts as a network error. A 404 keeps its status and body, has
        // networkError false and still gets an errorString.
        r.networkError = r.status == 0;
        r.errorString = reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
        done(r);
    });
    return reply;
}

void get(QObject* context, const QNetworkRequest& request, Callback done) {
    send(context, "GET", request, QByteArray(), std::move(done));
}

// The request is taken by value, so the content type is set on a copy and the caller's request
// stays unchanged.
void postJson(QObject* context, QNetworkRequest request, const QJsonDocument& body, Callback done) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    send(context, "POST", request, body.toJson(QJsonDocument::Compact), std::move(done));
}

void patchJson(QObject* context, QNetworkRequest request, const QJsonDocument& body, Callback done) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    send(context, "PATCH", request, body.toJson(QJsonDocument::Compact), std::move(done));
}

} // namespace EngineRequest
