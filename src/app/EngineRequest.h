#pragma once
#include <QByteArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class AppSettings;
class QNetworkAccessManager;
class QNetworkReply;

// The one place that builds requests to the engine: the settings' base URL plus a path under
// "api/", the time-out per request, and the "x-ondrel-token" header only for a remote engine.
namespace EngineRequest {

enum class Token { whenRemote, never };

// An id as one path segment, every character but letters, digits, "-", "_" and "~" percent-encoded
// (dots too): "/", "?", "#", "." and ".." cannot reach another endpoint.
QString segment(const QString& id);
// Qt's client would send this request's path decoded and normalised, its "." and ".." segments
// removed: it then goes out exactly as encoded here. make() does this for every API path.
void keepPathAsEncoded(QNetworkRequest& request, const QString& encodedPath);

QUrl apiURL(const AppSettings& settings, const QString& apiPath);
QNetworkRequest make(const AppSettings& settings, const QString& apiPath, int timeoutMs,
                     Token token = Token::whenRemote);
// A request to an address outside the settings (the health probe, pairing with a typed address).
// `timeoutMs` bounds both the wait between two bytes and, as the overall deadline, the whole
// exchange: a reply that drips a byte at a time still ends when its deadline passes. The reply is
// bounded by the default limit.
QNetworkRequest makeAbsolute(const QUrl& url, int timeoutMs);

// A longer overall deadline than the time-out (an upload that may take a while).
void setDeadline(QNetworkRequest& request, int deadlineMs);
int deadline(const QNetworkRequest& request); // 0: none
// Every reply's body may hold at most this many bytes unless its request sets another limit: far
// beyond any answer the engine gives, so a runaway reply is cut off instead of filling memory.
inline constexpr qint64 kDefaultMaxReplyBytes = 4 * 1024 * 1024;
// The reply's body may hold at most this many bytes; a longer one is cut off and fails.
void setMaxReplyBytes(QNetworkRequest& request, qint64 bytes);
qint64 maxReplyBytes(const QNetworkRequest& request); // 0: no limit

struct Reply {
    int status = 0;        // HTTP status; 0 when none came back
    QByteArray body;
    bool networkError = false; // no HTTP answer at all (refused, timed out, dropped, too long)
    bool tooLong = false;      // cut off at the request's byte limit
    QString errorString;
    bool ok() const { return !networkError && status >= 200 && status < 300; }
    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
};
using Callback = std::function<void(const Reply&)>;

QNetworkAccessManager& network(); // shared, on the GUI thread

// Sends on the shared manager; the callback runs on the GUI thread only while `context` lives.
// The reply is returned so that a caller may abort it; it deletes itself once finished.
QNetworkReply* send(QObject* context, const QByteArray& verb, const QNetworkRequest& request, const QByteArray& body,
          Callback done);
// The same on another manager.
QNetworkReply* sendOn(QNetworkAccessManager& manager, QObject* context, const QByteArray& verb, const QNetworkRequest& request,
            const QByteArray& body, Callback done);
void get(QObject* context, const QNetworkRequest& request, Callback done);
void postJson(QObject* context, QNetworkRequest request, const QJsonDocument& body, Callback done);
void patchJson(QObject* context, QNetworkRequest request, const QJsonDocument& body, Callback done);

} // namespace EngineRequest
