/*
 * Turns a click on a decision card into a POST to the engine and, on its own timer, asks the
 * engine for folder requests to show. Each decide method checks that the card still matches the
 * current record, hands path and body to sendDecision, flashes the outcome and takes the card down
 * without waiting for the reply; a failure is flashed later from the callback. The credit top-up
 * is a chain of callbacks, topUpCredits to mintCheckout to checkoutEnded, held together by the
 * busy flag in the shared state. The folder poll feeds handlePathGrant and pauses while a folder
 * card is up.
 */
#include "agents/MenuAgentsModel.h"
#include "app/AppNotifications.h"
#include "app/AppSettings.h"
#include "app/EngineRequest.h"
#include "app/EngineSocket.h"
#include "common/Graphemes.h"
#include "common/SparseTicker.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"

#include <QJsonArray>
#include <QTimer>
#include <limits>

// The answers the decision cards send to the engine, the AI-credit top-up and the poll of pending
// folder requests.

namespace {
// The first text of each pair is the key that goes to the engine as "ttl"; the second is the
// wording shown in the flash. A key added to the choices elsewhere needs a row here to read well.
const QList<QPair<QString, QString>> kEnvGrantTtls = {
    {QStringLiteral("1h"), QStringLiteral("1 hour")},       {QStringLiteral("24h"), QStringLiteral("24 hours")},
    {QStringLiteral("1w"), QStringLiteral("1 week")},       {QStringLiteral("1mo"), QStringLiteral("30 days")},
    {QStringLiteral("forever"), QStringLiteral("forever")},
};

// Looks the key up in order, so "1mo" reads as "30 days". A key with no row is returned unchanged,
// which keeps the flash readable instead of blank.
QString ttlLabel(const QString& key) {
    for (const auto& [k, label] : kEnvGrantTtls) {
        if (k == key) return label;
    }
    return key;
}

// Any mode other than "readwrite" reads as "read", an unknown one included. This affects the flash
// alone: the request body carries the mode as the engine gave it.
QString modeLabel(const QString& mode) {
    return mode == "readwrite" ? QStringLiteral("read + write") : QStringLiteral("read");
}

// An empty session id counts as no session, since a request may carry the field with nothing in
// it.
bool hasSession(const std::optional<QString>& sessionId) { return sessionId && !sessionId->isEmpty(); }

// The engine's reason for a failed checkout is shown whole up to 90 characters, else cut to 88.
constexpr qsizetype kCheckoutReasonShown = 90;
// Two below the limit leaves room for the ellipsis: a reason of 91 characters becomes 88 plus "…",
// 89 in all, still inside the 90 that are shown uncut.
constexpr qsizetype kCheckoutReasonCut = 88;

// A card's button speaks for the record it was drawn for, never for one that replaced it.
bool answersShown(const QString& shownId, const QString& currentId) {
    // An empty shownId means the caller names no record, and the answer then applies to whichever
    // one is current.
    return shownId.isEmpty() || shownId == currentId;
}

// The cheapest pack by price in cents; a pack without a price counts as the dearest.
std::optional<QString> cheapestPackIn(const QJsonDocument& reply) {
    // An empty result means that no pack could be chosen, whether the reply was malformed or the
    // list was empty. The caller treats both alike and asks for a checkout without naming a pack.
    if (!reply.isObject()) return std::nullopt;
    const QJsonValue packs = reply.object().value("aiCreditPacks");
    if (packs.isUndefined()) return std::nullopt;
    if (!packs.isArray()) return std::nullopt;
    std::optional<QString> best;
    qint64 bestPrice = std::numeric_limits<qint64>::max();
    for (const QJsonValue& value : packs.toArray()) {
        // One malformed entry voids the whole reply instead of being skipped, so a choice is never
        // made from a partly understood price list.
        if (!value.isObject()) return std::nullopt;
        const QJsonObject pack = value.toObject();
        if (!pack.value("pack").isString()) return std::nullopt;
        const QJsonValue price = pack.value("priceCents");
        // A price may be missing, but if present it must be a whole number: 500 passes, while
        // 499.5, "500" and null each void the reply.
        if (!price.isUndefined() && !(price.isDouble() && price.toDouble() == qint64(price.toDouble())))
            return std::nullopt;
        const qint64 cents = price.isUndefined() ? std::numeric_limits<qint64>::max() : qint64(price.toDouble());
        if (!best || cents < bestPrice) {
            best = pack.value("pack").toString();
            bestPrice = cents;
        }
    }
    return best;
}
} // namespace

// Shared exit of the decide methods. It dereferences settings_ without a check, so callers must
// test it first. The text in what names the answer in the failure flash, and refreshAfter asks for
// a new agents list once the engine has replied.
void NotchController::sendDecision(const QString& apiPath, const std::optional<QJsonObject>& body,
                                   bool tokenWhenRemote, const QString& what, bool refreshAfter) {
    QNetworkRequest request = EngineRequest::make(*settings_, apiPath, decisionTimings_.decisionTimeoutMs,
                                                  tokenWhenRemote ? EngineRequest::Token::whenRemote
                                                                  : EngineRequest::Token::never);
    // The grant decisions are JSON requests even without a body; held messages and pairing carry none.
    if (!apiPath.startsWith("pair/") && !apiPath.contains("/quarantine/"))
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // No body gives empty bytes, while an empty object gives "{}". The capability answer relies on
    // that difference.
    const QByteArray bytes = body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray();
    // The callback runs after this method has returned, so it takes copies of what and
    // refreshAfter; capturing them by reference would leave them dangling.
    EngineRequest::send(this, "POST", request, bytes, [this, what, refreshAfter](const EngineRequest::Reply& reply) {
        // The refresh comes before the success check, so the list is also brought up to date after
        // a failed answer, when the record may still be pending.
        if (refreshAfter) MenuAgentsModel::shared()->requestRefresh();
        if (reply.ok()) return;
        // The card went at once with its acknowledgment; an answer the engine never took must not
        // keep reading as done.
        const QString cause = reply.networkError ? QStringLiteral("couldn't reach the engine")
                                                 : QStringLiteral("the engine answered %1").arg(reply.status);
        flash(QStringLiteral("⚠︎ ") + what + QStringLiteral(" not sent — ") + cause, 3.2);
    });
}

// The held message is released or dropped by the last path segment alone, without a body. The
// agents list is refreshed afterwards, and advanceApproval moves the cards on instead of a plain
// dismissal.
void NotchController::decideApproval(bool approve, const QString& shownId) {
    const auto approval = state_->approval();
    if (!settings_ || !approval || !answersShown(shownId, approval->id)) return;
    sendDecision(QStringLiteral("agents/%1/quarantine/%2/%3")
                     .arg(EngineRequest::segment(approval->agentId), EngineRequest::segment(approval->id),
                          approve ? "approve" : "reject"),
                 std::nullopt, true, approve ? QStringLiteral("approval") : QStringLiteral("rejection"), true);
    // The flash reads the channel of the record just answered, so it comes before advanceApproval
    // changes what is current.
    flash(approve ? QStringLiteral("✓ approved — sending via ") + approval->channel : QStringLiteral("✕ rejected"), 2.2);
    advanceApproval();
}

// Unlike the approval, a pairing answer is sent with Token::never and asks for no refresh of the
// agents list.
void NotchController::decidePairing(bool approve, const QString& shownId) {
    const auto pairing = state_->pairing();
    if (!settings_ || !pairing || !answersShown(shownId, pairing->id)) return;
    // The "pair/" prefix is also what sendDecision tests to leave out the JSON content type, so
    // changing this path changes the headers too.
    sendDecision(QStringLiteral("pair/%1/%2").arg(EngineRequest::segment(pairing->id), approve ? "approve" : "reject"),
                 std::nullopt, false, QStringLiteral("pairing answer"), false);
    flash(approve ? QStringLiteral("✓ ") + pairing->name + QStringLiteral(" paired")
                  : QStringLiteral("✕ pairing rejected"),
          2.2);
    dismissPairing();
}

// Approval sends the chosen lifetime, for example {"ttl":"24h"}; a denial has no body but still
// goes out with the JSON content type.
void NotchController::decideEnvGrant(bool approve, const QString& shownId) {
    const auto grant = state_->envGrant();
    if (!settings_ || !grant || !answersShown(shownId, grant->id)) return;
    // Read once, before the card is dismissed, so that the lifetime sent and the lifetime flashed
    // are the same.
    const QString ttl = state_->envGrantTtl();
    sendDecision(QStringLiteral("agents/%1/env-grants/requests/%2/%3")
                     .arg(EngineRequest::segment(grant->agentId), EngineRequest::segment(grant->id),
                          approve ? "approve" : "reject"),
                 approve ? std::optional<QJsonObject>(QJsonObject{{"ttl", ttl}}) : std::nullopt, false,
                 QStringLiteral("env answer"), false);
    flash(approve ? QStringLiteral("✓ allowed for ") + ttlLabel(ttl) : QStringLiteral("✕ env access denied"), 2.2);
    dismissEnvGrant();
}

// Approval grants the mode that was requested, never a wider one, and its duration follows from
// whether the request belongs to a session.
void NotchController::decidePathGrant(bool approve, const QString& shownId) {
    const auto grant = state_->pathGrant();
    if (!settings_ || !grant || !answersShown(shownId, grant->id)) return;
    const bool session = hasSession(grant->sessionId);
    // A request with mode "read" and a session id gives {"mode":"read","scope":"session"}; with an
    // absent or empty id the scope is "24h". The body is built either way but sent on approval
    // only.
    const QJsonObject body{{"mode", grant->mode}, {"scope", session ? "session" : "24h"}};
    sendDecision(QStringLiteral("agents/%1/path-grants/requests/%2/%3")
                     .arg(EngineRequest::segment(grant->agentId), EngineRequest::segment(grant->id),
                          approve ? "approve" : "reject"),
                 approve ? std::optional<QJsonObject>(body) : std::nullopt, true, QStringLiteral("folder answer"),
                 true);
    flash(approve ? QStringLiteral("✓ ") + modeLabel(grant->mode) + ' ' +
                        (session ? QStringLiteral("this session") : QStringLiteral("for 24 hours"))
                  : QStringLiteral("✕ file access denied"),
          2.2);
    dismissPathGrant();
}

void NotchController::decideCapabilityRequest(bool approve, const QString& shownId) {
    const auto request = state_->capabilityRequest();
    if (!settings_ || !request || !answersShown(shownId, request->id)) return;
    // Both answers carry an empty JSON object; the verdict itself is in the path.
    sendDecision(QStringLiteral("agents/%1/capability-requests/%2/%3")
                     .arg(EngineRequest::segment(request->agentId), EngineRequest::segment(request->id),
                          approve ? "approve" : "reject"),
                 QJsonObject{}, false, QStringLiteral("capability answer"), false);
    flash(approve ? QStringLiteral("✓ ") + request->enable.join(", ") + QStringLiteral(" enabled")
                  : QStringLiteral("✕ access refused"),
          2.2);
    dismissCapabilityRequest();
}

// Leaves the request unanswered: the card goes and the session opens, but nothing is sent to the
// engine. The record is read first because its ids are needed after the dismissal.
void NotchController::openPathGrantInApp() {
    const auto grant = state_->pathGrant();
    if (!grant) return;
    dismissPathGrant();
    openSession(grant->agentId, grant->sessionId);
}

// The top-up: the cheapest pack of the workspace, a checkout link for it, the browser.

void NotchController::topUpCredits() {
    const auto card = state_->creditsDepleted();
    // The busy flag stops a second click from starting another checkout while one is under way.
    if (!settings_ || !card || state_->creditsBusy()) return;
    // A checkout is made for a computer id. Without one there is nothing to ask for, so the
    // agent's session is opened instead and the busy flag is never set.
    if (!card->computerId || card->computerId->isEmpty()) {
        dismissCreditsDepleted();
        openSession(card->agentId, std::nullopt);
        return;
    }
    // From here each path must end in checkoutEnded, which clears the flag; a return that skips it
    // would leave the top-up button dead.
    state_->setCreditsBusy(true);
    const QString computerId = *card->computerId;
    QUrl url = EngineRequest::apiURL(*settings_, QStringLiteral("cloud/credits"));
    // The id is encoded before it joins the query, so an id such as "a&b" travels as "a%26b" and
    // cannot start a second parameter. StrictMode then takes the string as already encoded.
    url.setQuery("computerId=" + QString::fromLatin1(QUrl::toPercentEncoding(computerId)), QUrl::StrictMode);
    EngineRequest::get(this, EngineRequest::makeAbsolute(url, decisionTimings_.creditPacksTimeoutMs),
                       [this, computerId](const EngineRequest::Reply& reply) {
                           // Failing to learn the packs does not end the top-up: the checkout is
                           // requested without a pack.
                           mintCheckout(computerId, reply.networkError ? std::nullopt : cheapestPackIn(reply.json()));
                       });
}

void NotchController::mintCheckout(const QString& computerId, const std::optional<QString>& pack) {
    // The settings are tested again because this runs from a network callback. Going through
    // checkoutEnded, and not just returning, releases the busy flag.
    if (!settings_) return checkoutEnded(std::nullopt, QStringLiteral("couldn't reach the engine"));
    QJsonObject body{{"computerId", computerId}};
    if (pack) body.insert("pack", *pack);
    EngineRequest::postJson(this,
                            EngineRequest::make(*settings_, QStringLiteral("cloud/credits-checkout"),
                                                decisionTimings_.checkoutTimeoutMs, EngineRequest::Token::never),
                            QJsonDocument(body), [this](const EngineRequest::Reply& reply) {
                                const QJsonDocument json = reply.json();
                                // The HTTP status is not tested: a JSON object from a failed
                                // request is still read, as its "error" text is the reason shown
                                // to the user.
                                if (reply.networkError || !json.isObject())
                                    return checkoutEnded(std::nullopt, QStringLiteral("couldn't reach the engine"));
                                const QJsonObject object = json.object();
                                // A missing or non-text "url" becomes an empty string, which gives
                                // an invalid QUrl and so falls through to the error text.
                                const QUrl url(object.value("url").toString(), QUrl::StrictMode);
                                const QString scheme = url.scheme().toLower();
                                // Only a web address goes to the browser.
                                if (url.isValid() && !url.host().isEmpty() && (scheme == "http" || scheme == "https"))
                                    return checkoutEnded(url, QString());
                                QString why = object.value("error").isString()
                                                  ? object.value("error").toString()
                                                  : QStringLiteral("the cloud didn't mint a checkout link");
                                // Cut by the characters the user sees, never inside one.
                                if (leadingGraphemes(why, kCheckoutReasonShown) != why)
                                    why = leadingGraphemes(why, kCheckoutReasonCut) + QStringLiteral("…");
                                checkoutEnded(std::nullopt, why);
                            });
}

// Common end of the top-up. A url means success and why is then ignored; without one, why is what
// the user reads.
void NotchController::checkoutEnded(const std::optional<QUrl>& url, const QString& why) {
    state_->setCreditsBusy(false);
    if (url && openInBrowser(*url)) {
        flash(QStringLiteral("↗ opening checkout…"), 2);
        dismissCreditsDepleted();
        return;
    }
    // A link the desktop would not open (too long, or no opener) is as good as none.
    flash(QStringLiteral("✕ ") + (url ? QStringLiteral("couldn't open the checkout link") : why), 3.2);
    // The card is looked up again because it may have been dismissed or replaced while the
    // requests ran. If it is gone, no session is opened on the user.
    if (const auto card = state_->creditsDepleted()) {
        dismissCreditsDepleted();
        openSession(card->agentId, std::nullopt);
    }
}

// The poll of pending folder requests: every tick while the event socket is down, every sixth
// while it is up; the ticks between those do not wake the process.

void NotchController::startPathGrantWatch() {
    // Calling this again is harmless: the ticker and its connections are made once.
    if (pathGrantTicker_) return;
    pathGrantTicker_ = new SparseTicker(decisionTimings_.folderPollMs, decisionTimings_.folderPollTicksWhileUp, this);
    // A supplied socketUp_ takes the place of the shared socket, so both the tick handler and the
    // connection handler below must ask through this lambda.
    const auto socketUp = [this] { return socketUp_ ? socketUp_() : EngineSocket::shared().connected(); };
    connect(pathGrantTicker_, &SparseTicker::ticked, this, [this, socketUp](int tick) {
        const bool up = socketUp();
        // The ticker is told the present state on each tick as well, which also covers a socketUp_
        // whose changes raise no signal.
        pathGrantTicker_->setSparse(up);
        // The remainder is tested even in sparse mode, since a tick can arrive just as the socket
        // comes up. With a setting of 6, tick 7 is skipped and tick 12 polls.
        if (up && tick % decisionTimings_.folderPollTicksWhileUp != 0) return;
        pollPathGrants();
    });
    // Switches the pace at once when the connection changes instead of at the next tick, which
    // could be several intervals away. The ticker is the context object, so the connection ends
    // with it.
    connect(&EngineSocket::shared(), &EngineSocket::connectedChanged, pathGrantTicker_,
            [this, socketUp] { pathGrantTicker_->setSparse(socketUp()); });
    pathGrantTicker_->setSparse(socketUp());
    pathGrantTicker_->start();
    // The first poll does not wait for an interval, so requests already pending at launch show up
    // promptly.
    pollPathGrants();
}

void NotchController::pollPathGrants() {
    // One folder card is shown at a time. Further requests stay with the engine and are found by a
    // later poll, once this card is gone.
    if (!settings_ || state_->pathGrant()) return;
    EngineRequest::get(this,
                       EngineRequest::make(*settings_, QStringLiteral("path-grant-requests"),
                                           decisionTimings_.folderPollTimeoutMs),
                       [this](const EngineRequest::Reply& reply) {
                           const QJsonDocument json = reply.json();
                           if (!json.isObject() || !json.object().value("requests").isArray()) return;
                           const QJsonArray requests = json.object().value("requests").toArray();
                           struct Entry {
                               QString id, agentId, path, mode;
                               std::optional<QString> reason, sessionId;
                           };
                           std::optional<Entry> first;
                           // The loop goes on after a first usable request is found, because the
                           // rest must still be validated: one malformed entry anywhere discards
                           // the whole reply.
                           for (const QJsonValue& value : requests) {
                               const QJsonObject r = value.toObject();
                               if (!value.isObject()) return;
                               for (const char* key : {"id", "agentId", "path", "mode"}) {
                                   if (!r.value(key).isString()) return;
                               }
                               for (const char* key : {"reason", "sessionId"}) {
                                   const QJsonValue v = r.value(key);
                                   // For these two fields null means the same as absent; a number
                                   // or an object makes the reply malformed.
                                   if (!v.isUndefined() && !v.isNull() && !v.isString()) return;
                               }
                               // A request without an id, or of no agent, is no request.
                               if (first || r.value("id").toString().isEmpty() ||
                                   r.value("agentId").toString().isEmpty())
                                   continue;
                               // Maps absent and null to no value but keeps an empty string, which
                               // is why hasSession tests for emptiness later.
                               auto optional = [&](const char* key) {
                                   const QJsonValue v = r.value(key);
                                   return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
                               };
                               first = Entry{r.value("id").toString(), r.value("agentId").toString(),
                                             r.value("path").toString(), r.value("mode").toString(),
                                             optional("reason"), optional("sessionId")};
                           }
                           if (first)
                               handlePathGrant(first->id, first->agentId, first->path, first->mode, first->reason,
                                               first->sessionId);
                       });
}
