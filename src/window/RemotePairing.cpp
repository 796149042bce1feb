/*
 * Runs the pairing exchange behind the form. `pair()` marks the form as waiting and starts a Flow,
 * which posts the code, receives a request id, polls that id until there is a decision, and hands
 * the address and token to the settings. The Flow works on its own copies of address, code and
 * timings, so edits made in the form meanwhile do not reach it. It reports its result through
 * `setState` and then deletes itself.
 */
#include "window/RemotePairing.h"
#include "common/Graphemes.h"
#include "app/AppSettings.h"
#include "app/EngineRequest.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonObject>
#include <QSysInfo>
#include <QTimer>

namespace {

constexpr int kMinimumCodeLength = 6;

// What a reply body says, when it is JSON at all.
std::optional<QJsonDocument> jsonBody(const QByteArray& body) {
    // Only malformed text gives nullopt. Valid JSON that is not an object still comes back as a
    // document, so callers have to cope with an array, for example.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) return std::nullopt;
    return document;
}

// The typed address's path and the API path below it, encoded.
QString endpointPath(const QUrl& address, const QString& apiPath) {
    // The path is taken encoded so that percent escapes in the typed address survive. With
    // "api/pair", the path "/base" gives "/base/api/pair", and an empty path gives "/api/pair".
    QString path = address.path(QUrl::FullyEncoded);
    if (!path.endsWith('/')) path += '/';
    return path + apiPath;
}

} // namespace

// One run of the pairing flow. It belongs to the settings, not to the form, so an approval that
// comes in after the form went away is still stored; the form only hears of it while it lives.
class RemotePairing::Flow : public QObject {
public:
    // The parent decides how long the run lives: if the settings are destroyed, the flow and its
    // timer go with them. Without settings the application object owns it.
    Flow(RemotePairing* form, AppSettings* settings, const QUrl& address, const QString& code, Timings timings)
        : QObject(settings ? static_cast<QObject*>(settings) : QCoreApplication::instance()), form_(form),
          settings_(settings), address_(address), code_(code), timings_(timings) {
        // Single-shot, because the next poll is armed only once the previous reply has been read.
        // Polls therefore never overlap, however slow the other engine is.
        wait_.setSingleShot(true);
        wait_.setInterval(timings_.pollIntervalMs);
        connect(&wait_, &QTimer::timeout, this, [this] { poll(); });
    }

    void start() {
        const QJsonObject body{{"code", code_}, {"name", RemotePairing::deviceName()}};
        EngineRequest::postJson(this, RemotePairing::pairRequest(address_, timings_.requestTimeoutMs), QJsonDocument(body),
                                [this](const EngineRequest::Reply& reply) { requested(reply); });
    }

private:
    void requested(const EngineRequest::Reply& reply) {
        // The network error is tested first, as the status means nothing without a reply. Any
        // status but 202 is reported as a bad code; a 202 whose body is not JSON is reported as
        // unreachable.
        if (reply.networkError) return finish(kUnreachable);
        if (reply.status != 202) return finish(kInvalidCode);
        const auto json = jsonBody(reply.body);
        if (!json) return finish(kUnreachable);
        const QJsonValue id = json->object().value(QStringLiteral("requestId"));
        if (!json->isObject() || !id.isString()) return finish(kInvalidCode);
        requestId_ = id.toString();
        // The first poll also waits a full interval, 2000 ms by default, since a person has to
        // accept on the other machine.
        wait_.start();
    }

    void poll() {
        EngineRequest::get(this, RemotePairing::statusRequest(address_, requestId_, timings_.requestTimeoutMs),
                           [this](const EngineRequest::Reply& reply) { decided(reply); });
    }

    // Only the body counts, whatever the status.
    void decided(const EngineRequest::Reply& reply) {
        if (reply.networkError) return finish(kUnreachable);
        const auto json = jsonBody(reply.body);
        if (!json) return finish(kUnreachable);
        // `object()` of a document that is not an object is empty, so such an answer has no status
        // and counts as undecided below.
        const QJsonObject answer = json->object();
        const QJsonValue status = answer.value(QStringLiteral("status"));
        if (status == QLatin1String("approved")) {
            // An approval without a usable token would leave the app half-paired: not a success.
            const QJsonValue token = answer.value(QStringLiteral("token"));
            if (!token.isString() || token.toString().isEmpty()) return finish(kInvalidCode);
            return succeed(token.toString());
        }
        if (status == QLatin1String("rejected")) return finish(kRejected);
        // Any status other than the two above counts as undecided. With the default of 60 polls,
        // the 60th undecided reply ends the run, after at least 60 × 2 s = 120 s of waiting plus
        // the time the replies took.
        if (++polls_ >= timings_.maxPolls) return finish(kTimedOut);
        wait_.start();
    }

    void succeed(const QString& token) {
        if (!settings_) return finish(QString());
        // The settings may answer after this flow is gone, so the callback holds a guarded pointer
        // and checks it before touching any member.
        QPointer<Flow> self(this);
        settings_->keepPairing(address_.toString(), token, [self](bool kept, const QString& why) {
            if (!self) return;
            if (!kept) return self->finish(kTokenNotKept.arg(why));
            // Reset only once the token is kept; a pairing that failed leaves the path as it was.
            if (self->settings_) self->settings_->setDeepLinkPath(QStringLiteral("/"));
            self->finish(QString());
        });
    }

    // Each run that reaches its end does so here, and an empty `error` means success. Deletion is
    // deferred because this is called from within the flow's own callbacks; callers must start
    // nothing further afterwards.
    void finish(const QString& error) {
        if (form_) form_->setState(error.isEmpty() ? PairState::idle : PairState::error, error);
        deleteLater();
    }

    QPointer<RemotePairing> form_;
    QPointer<AppSettings> settings_;
    const QUrl address_;
    const QString code_;
    const Timings timings_;
    QString requestId_;
    int polls_ = 0;
    QTimer wait_;
};

RemotePairing::RemotePairing(QObject* parent) : RemotePairing(Timings{}, parent) {}

RemotePairing::RemotePairing(Timings timings, QObject* parent) : QObject(parent), timings_(timings) {}

void RemotePairing::setSettings(AppSettings* settings) {
    if (settings_ == settings) return;
    settings_ = settings;
    Q_EMIT settingsChanged();
}

void RemotePairing::setUrl(const QString& url) {
    if (url_ == url) return;
    // `canPair` is derived from several fields, so it is compared before and after the change, and
    // its signal goes out only when the answer differs. The other setters that affect it follow
    // the same pattern.
    const bool could = canPair();
    url_ = url;
    Q_EMIT urlChanged();
    if (could != canPair()) Q_EMIT canPairChanged();
}

void RemotePairing::setCode(const QString& code) {
    if (code_ == code) return;
    const bool could = canPair();
    code_ = code;
    Q_EMIT codeChanged();
    if (could != canPair()) Q_EMIT canPairChanged();
}

void RemotePairing::setState(PairState state, const QString& message) {
    const bool could = canPair();
    state_ = state;
    // A message is kept only in the error state, so moving to waiting or idle clears the previous
    // one.
    errorMessage_ = state == PairState::error ? message : QString();
    Q_EMIT stateChanged();
    if (could != canPair()) Q_EMIT canPairChanged();
}

QString RemotePairing::statusText() const {
    switch (state_) {
    case PairState::waiting:
        return QStringLiteral("Waiting for the other machine to accept…");
    case PairState::error:
        return errorMessage_;
    case PairState::idle:
        break;
    }
    return QStringLiteral("The code + accept prompt appear on the machine running the engine.");
}

bool RemotePairing::canPair() const {
    return state_ != PairState::waiting && graphemes(code_).size() >= kMinimumCodeLength && parsedAddress(url_).isValid();
}

bool RemotePairing::sendsInTheClear() const {
    const QUrl address = parsedAddress(url_);
    if (!address.isValid() || address.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0) return false;
    const QString host = address.host();
    if (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return false;
    return !QHostAddress(host).isLoopback();
}

QUrl RemotePairing::parsedAddress(const QString& text) {
    if (text.isEmpty()) return QUrl();
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

QUrl RemotePairing::endpoint(const QUrl& address, const QString& apiPath) {
    // Only the path is replaced: scheme, host, port and any query stay as typed.
    QUrl url = address;
    url.setPath(endpointPath(address, apiPath), QUrl::StrictMode);
    return url;
}

QNetworkRequest RemotePairing::pairRequest(const QUrl& address, int timeoutMs) {
    return EngineRequest::makeAbsolute(endpoint(address, QStringLiteral("api/pair")), timeoutMs);
}

QNetworkRequest RemotePairing::statusRequest(const QUrl& address, const QString& requestId, int timeoutMs) {
    // The id comes from the other engine: one path segment, whatever it holds.
    const QString apiPath = QStringLiteral("api/pair/status/") + EngineRequest::segment(requestId);
    QNetworkRequest request = EngineRequest::makeAbsolute(endpoint(address, apiPath), timeoutMs);
    EngineRequest::keepPathAsEncoded(request, endpointPath(address, apiPath));
    return request;
}

QString RemotePairing::deviceName() {
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("computer") : host;
}

// Does nothing while a run is waiting, so a form has one run at a time. The waiting state is set
// before the flow starts, so that the flow's own result always comes after it and is not
// overwritten.
void RemotePairing::pair() {
    const QUrl address = parsedAddress(url_);
    if (!address.isValid() || state_ == PairState::waiting) return;
    setState(PairState::waiting);
    (new Flow(this, settings_, address, code_, timings_))->start();
}

void RemotePairing::disconnectRemote() {
    if (!settings_) return;
    settings_->clearRemote();
    settings_->setDeepLinkPath(QStringLiteral("/"));
}
