/*
 * Runs the engine simulator script under Node as a child process and controls it over HTTP.
 * start() launches it and learns its port from its output, so it has to succeed before any request
 * is made. The request helpers all go through call(), which blocks until the reply is complete,
 * and stop() ends the process, at the latest from the destructor.
 */
#include "support/EngineSim.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

EngineSim::EngineSim(QStringList extraArguments) : extraArguments_(std::move(extraArguments)) {}

EngineSim::~EngineSim() { stop(); }

QString EngineSim::scriptPath() { return QStringLiteral(ONDREL_ENGINE_SIM_SCRIPT); }
QString EngineSim::nodeProgram() {
    const QString node = QStandardPaths::findExecutable("node");
    // With no node on the path the bare name is used, so the launch fails in start(), which then
    // returns false.
    return node.isEmpty() ? QStringLiteral("node") : node;
}

bool EngineSim::start(int timeoutMs) {
    process_.setProgram(nodeProgram());
    process_.setArguments(QStringList{scriptPath(), "--port", "0"} + extraArguments_);
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start();
    if (!process_.waitForStarted(timeoutMs)) return false;
    static const QRegularExpression listening(QStringLiteral("listening on http://[^:]+:(\\d+)"));
    // Output is gathered across reads, because the line with the port may arrive in pieces.
    QByteArray seen;
    QElapsedTimer clock;
    // The clock starts only after the launch wait, which has the same limit, so a call can last up
    // to about twice `timeoutMs`.
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        // A quiet 200 ms is no failure by itself; only a process that has also stopped running
        // ends the wait early.
        if (!process_.waitForReadyRead(200) && process_.state() != QProcess::Running) return false;
        seen += process_.readAllStandardOutput();
        const auto m = listening.match(QString::fromUtf8(seen));
        if (m.hasMatch()) {
            port_ = m.captured(1).toInt();
            return true;
        }
    }
    return false;
}

void EngineSim::stop() {
    // Makes repeated calls harmless, such as the destructor's after an explicit stop.
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
        // The polite request had 3 seconds to work; after that the process is killed, so a hung
        // simulator does not outlive the test.
        process_.kill();
        process_.waitForFinished(2000);
    }
}

QJsonValue EngineSim::call(const QByteArray& verb, const QString& path, const QJsonValue& body, int* status) {
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(baseURLString() + path));
    // Bounds the wait below: a stalled transfer is aborted after 10 seconds, which also finishes
    // the reply and ends the loop.
    request.setTransferTimeout(10000);
    QByteArray payload;
    if (!body.isUndefined()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // A QJsonDocument holds only an object or an array, so any other value is wrapped in an
        // array and the brackets are cut off again: 5 becomes [5], then 5.
        payload = body.isObject() ? QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact)
                  : body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                   : QJsonDocument(QJsonArray{body}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    }
    QNetworkReply* reply = manager.sendCustomRequest(request, verb, payload);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Other events of this thread are still handled while waiting, so signals and timers can fire
    // during a call.
    loop.exec();
    // Becomes 0 when no HTTP response came, as the attribute is then missing.
    if (status) *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = reply->readAll();
    reply->deleteLater();
    const auto doc = QJsonDocument::fromJson(bytes);
    if (doc.isObject()) return doc.object();
    if (doc.isArray()) return doc.array();
    // A body that is no JSON object or array comes back as plain text, so the callers' toArray()
    // and toObject() turn it into empty results.
    return QJsonValue(QString::fromUtf8(bytes));
}

QJsonArray EngineSim::requests(const QString& path) {
    // Encoding keeps characters such as & or ? in the path from being read as part of the query.
    return call("GET", path.isEmpty() ? QStringLiteral("/__sim/requests")
                                      : "/__sim/requests?path=" + QString::fromLatin1(QUrl::toPercentEncoding(path)))
        .toArray();
}
QJsonArray EngineSim::requestsWithPrefix(const QString& prefix) {
    return call("GET", "/__sim/requests?prefix=" + QString::fromLatin1(QUrl::toPercentEncoding(prefix))).toArray();
}
void EngineSim::clearRequests() { call("DELETE", "/__sim/requests"); }
void EngineSim::override(const QJsonObject& rule) { call("POST", "/__sim/override", rule); }
void EngineSim::clearOverrides() { call("DELETE", "/__sim/override"); }
// Returns the "delivered" number of the reply, or 0 when the reply has none.
int EngineSim::push(const QJsonValue& frame) { return call("POST", "/__sim/push", frame).toObject().value("delivered").toInt(); }
int EngineSim::pushRaw(const QString& text) {
    return call("POST", "/__sim/push", QJsonObject{{"raw", text}}).toObject().value("delivered").toInt();
}
void EngineSim::setState(const QJsonObject& merge) { call("POST", "/__sim/state", merge); }
QJsonObject EngineSim::wsStats() { return call("GET", "/__sim/ws").toObject(); }
