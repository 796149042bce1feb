#include "app/EngineRequest.h"
#include "app/AppSettings.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace EngineRequest {

QString segment(const QString& id) {
    // "." and ".." as a whole segment would be collapsed by URL normalisation; encode their dots.
    if (id == "." || id == "..") return QString(id).replace('.', QStringLiteral("%2E"));
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QUrl apiURL(const AppSettings& settings, const QString& apiPath) {
    QString base = settings.baseURL().toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (!base.endsWith('/')) base += '/';
    QString path = apiPath;
    while (path.startsWith('/')) path.remove(0, 1);
    return QUrl(base + "api/" + path, QUrl::StrictMode);
}

QNetworkRequest makeAbsolute(const QUrl& url, int timeoutMs) {
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

QNetworkRequest make(const AppSettings& settings, const QString& apiPath, int timeoutMs, Token token) {
    QNetworkRequest request = makeAbsolute(apiURL(settings, apiPath), timeoutMs);
    if (token == Token::whenRemote && settings.isRemote())
        request.setRawHeader("x-ondrel-token", settings.remoteToken().toUtf8());
    return request;
}

QNetworkAccessManager& network() {
    static QNetworkAccessManager* manager = [] {
        auto* m = new QNetworkAccessManager(QCoreApplication::instance());
        m->setAutoDeleteReplies(true);
        return m;
    }();
    return *manager;
}

void send(QObject* context, const QByteArray& verb, const QNetworkRequest& request, const QByteArray& body,
          Callback done) {
    QNetworkReply* reply = body.isNull() && verb == "GET" ? network().get(request)
                                                           : network().sendCustomRequest(request, verb, body);
    QPointer<QObject> guard(context);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, guard, done = std::move(done)] {
        if (!guard) return;
        Reply r;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        r.status = status.isValid() ? status.toInt() : 0;
        r.body = reply->readAll();
        r.networkError = r.status == 0;
        r.errorString = reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
        done(r);
    });
}

void get(QObject* context, const QNetworkRequest& request, Callback done) {
    send(context, "GET", request, QByteArray(), std::move(done));
}

void postJson(QObject* context, QNetworkRequest request, const QJsonDocument& body, Callback done) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    send(context, "POST", request, body.toJson(QJsonDocument::Compact), std::move(done));
}

void patchJson(QObject* context, QNetworkRequest request, const QJsonDocument& body, Callback done) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    send(context, "PATCH", request, body.toJson(QJsonDocument::Compact), std::move(done));
}

} // namespace EngineRequest
