// The decision cards' arrival, expiry and take-down, the answers sent to the engine, the AI-credit
// top-up and the poll of pending folder requests.
#include "notch/NotchDecisions.h"
#include "agents/MenuAgentsModel.h"
#include "app/AppSettings.h"
#include "app/EngineRequest.h"
#include "app/EngineSocket.h"
#include "common/Graphemes.h"
#include "common/SparseTicker.h"
#include "common/VisibleText.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"

#include <QDebug>
#include <QJsonArray>
#include <QTimer>
#include <limits>

namespace {
// A parked message has the sticky id "a-" plus its approval id, so approval 17 is parked as
// "a-17". handleQuarantine() and minimizeApproval() must build it alike, or a settled message
// would stay parked.
const QString kApprovalStickyPrefix = QStringLiteral("a-");

// The fallback is used when the roster does not know the agent, so a notification still has a
// subject.
QString agentName(const QString& agentId, const QString& fallback) {
    const auto agent = NotchController::rosterAgent(agentId);
    return agent ? agent->displayName : fallback;
}

// A value of another type reads the same as a missing one, which lets callers use value_or() for
// both.
std::optional<QString> stringMember(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// An engine id: an empty one names no item.
std::optional<QString> idMember(const QJsonObject& object, const QString& key) {
    auto id = stringMember(object, key);
    return id && !id->isEmpty() ? id : std::nullopt;
}

// The shown card has already left the queue, so both places must be searched to recognise a
// repeated record.
bool queuedOrShown(const std::optional<NotchApproval>& shown, const QList<NotchApproval>& queue, const QString& id) {
    if (shown && shown->id == id) return true;
    return std::any_of(queue.begin(), queue.end(), [&](const NotchApproval& a) { return a.id == id; });
}

// The first string of each pair is what decideEnvGrant() sends to the engine as "ttl"; the second
// is only shown. The preset in handleEnvGrant() has to be one of these keys to get a label, since
// ttlLabel() hands back an unknown key unchanged.
const QList<QPair<QString, QString>> kEnvGrantTtls = {
    {QStringLiteral("1h"), QStringLiteral("1 hour")},       {QStringLiteral("24h"), QStringLiteral("24 hours")},
    {QStringLiteral("1w"), QStringLiteral("1 week")},       {QStringLiteral("1mo"), QStringLiteral("30 days")},
    {QStringLiteral("forever"), QStringLiteral("forever")},
};

QString ttlLabel(const QString& key) {
    for (const auto& [k, label] : kEnvGrantTtls) {
        if (k == key) return label;
    }
    return key;
}

QString modeLabel(const QString& mode) {
    return mode == "readwrite" ? QStringLiteral("read + write") : QStringLiteral("read");
}

bool hasSession(const std::optional<QString>& sessionId) { return sessionId && !sessionId->isEmpty(); }

// The engine's reason for a failed checkout is shown whole up to 90 characters, else cut to 88.
constexpr qsizetype kCheckoutReasonShown = 90;
// Two below the limit, so a cut reason with its ellipsis stays under it: 90 characters are shown
// whole, while 91 become 88 plus the ellipsis, 89 in all.
constexpr qsizetype kCheckoutReasonCut = 88;

// A card's button speaks for the record it was drawn for, never for one that replaced it.
bool answersShown(const QString& shownId, const QString& currentId) {
    // An empty shownId names no particular record and matches whatever is shown. With "p1" drawn
    // and "p2" now current, the answer is false and the decide methods return without sending.
    return shownId.isEmpty() || shownId == currentId;
}

// The cheapest pack by price in cents; a pack without a price counts as the dearest.
std::optional<QString> cheapestPackIn(const QJsonDocument& reply) {
    // One malformed entry discards the whole list instead of being skipped, so no choice is made
    // from a list that was only partly understood. The result is also empty when there are no
    // packs; mintCheckout() then leaves the pack out of its request.
    if (!reply.isObject()) return std::nullopt;
    const QJsonValue packs = reply.object().value("aiCreditPacks");
    if (packs.isUndefined()) return std::nullopt;
    if (!packs.isArray()) return std::nullopt;
    std::optional<QString> best;
    qint64 bestPrice = std::numeric_limits<qint64>::max();
    for (const QJsonValue& value : packs.toArray()) {
        if (!value.isObject()) return std::nullopt;
        const QJsonObject pack = value.toObject();
        if (!pack.value("pack").isString()) return std::nullopt;
        const QJsonValue price = pack.value("priceCents");
        // Prices must be whole cents: 499 and 499.0 pass, 4.99 rejects the reply. A missing price
        // is allowed, but a JSON null is not.
        if (!price.isUndefined() && !(price.isDouble() && price.toDouble() == qint64(price.toDouble())))
            return std::nullopt;
        const qint64 cents = price.isUndefined() ? std::numeric_limits<qint64>::max() : qint64(price.toDouble());
        // The test for an empty best lets a pack without a price be chosen when it comes first.
        // The strict comparison keeps the earlier of two equal prices: for no price, 900, 500, 500
        // the choice moves to 900, then to the first 500, and stays there.
        if (!best || cents < bestPrice) {
            best = pack.value("pack").toString();
            bestPrice = cents;
        }
    }
    return best;
}
} // namespace

// The setter runs before this returns, which is why callers may pass lambdas that capture their
// locals by reference. Only placing the panel and giving it the keyboard are deferred, and by then
// the card is in the state. The panel is looked up in the deferred part, as it may not exist.
void NotchDecisions::raiseCard(std::function<void()> set) {
    set();
    later([this] {
        notch_.reposition(true);
        if (notch_.panel()) notch_.panel()->makeKeyAndOrderFront();
    });
}

// Each kind of card has one timer, passed by reference so that the member itself is replaced.
// Deleting the old timer keeps the deadline of an earlier card from taking down the one that
// replaced it. The take-down is the same method that a dismissal uses, so an expired request is
// remembered as dismissed as well.
void NotchDecisions::startExpiry(QPointer<QTimer>& expiry, void (NotchDecisions::*takeDown)()) {
    delete expiry;
    expiry = new QTimer(this);
    expiry->setSingleShot(true);
    connect(expiry, &QTimer::timeout, this, takeDown);
    expiry->start(timings_.expiryMs);
}

// Takes a held message both when it arrives and when it is settled. Approvals differ from the
// other cards: they queue behind the one on show instead of replacing it, and they get no expiry
// timer. A record without id, agent or status is ignored.
void NotchDecisions::handleQuarantine(const QJsonObject& item) {
    const auto id = idMember(item, "id");
    const auto agentId = idMember(item, "agentId");
    const auto status = stringMember(item, "status");
    if (!id || !agentId || !status) return;

    // Any status but "pending" means the message is settled, and it is removed from the queue, the
    // card and the parked items. The queue is cleaned first, so advanceApproval() cannot bring the
    // same record back. This comes before the preference and mute checks, so a settled message is
    // cleared away even when new ones are no longer shown.
    if (*status != "pending") {
        QList<NotchApproval> kept;
        for (const NotchApproval& queued : approvalQueue_) {
            if (queued.id != *id) kept.append(queued);
        }
        approvalQueue_ = kept;
        if (state().approval() && state().approval()->id == *id) advanceApproval();
        state().setSticky(withoutSticky(state().sticky(), kApprovalStickyPrefix + *id));
        return;
    }
    if (!notch_.eventPrefs().approvals || notch_.isAgentMuted(*agentId)) return;

    // When nothing may be drawn on screen the request goes out as a system notification and leaves
    // the state and the queue untouched.
    if (!notch_.onScreenAllowed()) {
        const auto body = stringMember(item, "body");
        notch_.notifyOs(agentName(*agentId, QStringLiteral("An agent")) + QStringLiteral(" — approval needed"),
                        body && !body->isEmpty() ? *body : QStringLiteral("A message is waiting for you to approve."),
                        {{QStringLiteral("agentId"), *agentId}});
        return;
    }
    NotchApproval approval;
    approval.id = *id;
    approval.agentId = *agentId;
    approval.channel = stringMember(item, "channel").value_or(QStringLiteral("?"));
    approval.action = stringMember(item, "action").value_or(QStringLiteral("send"));
    approval.to = stringMember(item, "toName");
    // The plain address stands in only if "toName" is missing or not a string; an empty name is
    // kept as it is.
    if (!approval.to) approval.to = stringMember(item, "to");
    approval.title = stringMember(item, "title");
    approval.body = stringMember(item, "body");

    if (state().approval()) {
        // A repeat of a known record is dropped, so the copy that came first is the one shown.
        if (!queuedOrShown(state().approval(), approvalQueue_, *id)) approvalQueue_.append(approval);
        return;
    }
    raiseCard([&] { state().setApproval(approval); });
}

// Held messages are shown in the order they were queued. With an empty queue the card is cleared,
// and the panel is placed again in either case because its content has changed.
void NotchDecisions::advanceApproval() {
    if (approvalQueue_.isEmpty()) {
        state().setApproval(std::nullopt);
    } else {
        state().setApproval(approvalQueue_.takeFirst());
    }
    notch_.reposition(true);
}

// Pairing is ignored when the settings point at a remote engine. There is no queue: a request with
// a new id replaces the card on show and gets a full expiry time of its own.
void NotchDecisions::handlePairing(const QString& id, const QString& name, const QString& ip, const QString& sas) {
    if (!notch_.eventPrefs().pairing) return;
    if (notch_.settings() && notch_.settings()->isRemote()) return;
    // A repeat of the request on show returns before startExpiry(), so repeats cannot keep a card
    // up beyond its first deadline.
    if ((state().pairing() && state().pairing()->id == id) || dismissedPairingIds_.contains(id)) return;
    if (!notch_.onScreenAllowed()) {
        notch_.notifyOs(QStringLiteral("Pairing request"),
                        name + QStringLiteral(" wants to connect — open ondrel to compare the code and accept."));
        return;
    }
    raiseCard([&] { state().setPairing(NotchPairing{id, name, ip, sas}); });
    startExpiry(pairingExpiry_, &NotchDecisions::dismissPairing);
}

// Follows the same steps as the other requests: preference and mute, then ids already shown or
// dismissed, then notification or card. The notification passes each variable name through
// visibleText() because the names come with the request.
void NotchDecisions::handleEnvGrant(const QString& id, const QString& agentId, const QString& scope,
                                    const QStringList& vars, const std::optional<QString>& reason,
                                    const QStringList& missing) {
    if (!notch_.eventPrefs().secrets || notch_.isAgentMuted(agentId)) return;
    if ((state().envGrant() && state().envGrant()->id == id) || dismissedEnvGrantIds_.contains(id)) return;
    if (!notch_.onScreenAllowed()) {
        QStringList shown;
        for (const QString& name : vars) shown.append(::visibleText(name));
        notch_.notifyOs(QStringLiteral("Env access requested"),
                        agentName(agentId, QStringLiteral("An agent")) + QStringLiteral(" needs ") + shown.join(", ") +
                            QStringLiteral(" for its ") + scope + QStringLiteral(" — open ondrel to allow."));
        return;
    }
    // Set anew for each card, so a duration picked for an earlier request is not carried over to
    // this one. It comes before the card is raised, so the card never appears with the old choice.
    state().setEnvGrantTtl(QStringLiteral("24h"));
    raiseCard([&] { state().setEnvGrant(NotchEnvGrant{id, agentId, scope, vars, reason, missing}); });
    startExpiry(envGrantExpiry_, &NotchDecisions::dismissEnvGrant);
}

void NotchDecisions::handlePathGrant(const QString& id, const QString& agentId, const QString& path,
                                     const QString& mode, const std::optional<QString>& reason,
                                     const std::optional<QString>& sessionId) {
    if (!notch_.eventPrefs().secrets || notch_.isAgentMuted(agentId)) return;
    // Nothing could be shown of what an empty path grants: the request is malformed.
    if (path.isEmpty()) {
        qWarning().noquote() << QStringLiteral("[ondrel-notch] folder request %1 of %2 names no path: ignored")
                                    .arg(::visibleText(id), ::visibleText(agentId));
        return;
    }
    // The poll repeats a pending request until it is settled, so this check is what keeps a card
    // from being raised again or its timer restarted on each round.
    if ((state().pathGrant() && state().pathGrant()->id == id) || dismissedPathGrantIds_.contains(id)) return;
    if (!notch_.onScreenAllowed()) {
        // The poll hands the same pending request on every 10 s: tell the user once per request.
        if (notifiedPathGrantIds_.contains(id)) return;
        // Kept apart from the dismissed ids: a request that was only notified can still get its
        // card once the screen is allowed again.
        notifiedPathGrantIds_.insert(id);
        QVariantMap extra{{QStringLiteral("agentId"), agentId}};
        if (sessionId) extra.insert(QStringLiteral("sessionId"), *sessionId);
        notch_.notifyOs(agentName(agentId, QStringLiteral("An agent")) + QStringLiteral(" wants a folder"),
                        (mode == "readwrite" ? QStringLiteral("read + write") : QStringLiteral("read")) + ' ' +
                            ::visibleText(notch_.abbreviatedPath(path)) + QStringLiteral(" — open ondrel to decide."),
                        extra);
        return;
    }
    raiseCard([&] { state().setPathGrant(NotchPathGrant{id, agentId, path, mode, reason, sessionId}); });
    startExpiry(pathGrantExpiry_, &NotchDecisions::dismissPathGrant);
}

// The report has no id of its own, so one is made from agent and time stamp: agent "a1" at time
// "t1" gives "a1|t1". A later report with another stamp is new, while undated reports of one agent
// all share "a1|".
void NotchDecisions::handleCreditsDepleted(const QString& agentId, const QString& agentName_,
                                           const std::optional<AgentAvatar>& avatar,
                                           const std::optional<QString>& computerId,
                                           const std::optional<QString>& workspaceLabel, const QString& message,
                                           const std::optional<QString>& ts) {
    if (!notch_.eventPrefs().credits || notch_.isAgentMuted(agentId)) return;
    const QString id = agentId + '|' + ts.value_or(QString());
    if ((state().creditsDepleted() && state().creditsDepleted()->id == id) || dismissedCreditsIds_.contains(id)) return;
    if (!notch_.onScreenAllowed()) {
        notch_.notifyOs(agentName_ + QStringLiteral(" ran out of AI credits"), message,
                        {{QStringLiteral("agentId"), agentId}});
        return;
    }
    std::optional<AgentAvatar> face = avatar;
    // The roster's picture is used only if the report brought none. If the agent is not in the
    // roster either, the card goes up without one.
    if (!face) {
        if (const auto agent = NotchController::rosterAgent(agentId)) face = agent->avatar;
    }
    // A busy flag left from an earlier card would make topUpCredits() return at once on this one.
    state().setCreditsBusy(false);
    raiseCard([&] {
        state().setCreditsDepleted(
            NotchCreditsDepleted{id, agentId, agentName_, face, computerId, workspaceLabel, message});
    });
    startExpiry(creditsExpiry_, &NotchDecisions::dismissCreditsDepleted);
}

// The preference for secrets governs this card too, together with variables and folders. The same
// id is not raised again while it is shown or after it was taken down.
void NotchDecisions::handleCapabilityRequest(const QString& id, const QString& agentId, const QStringList& enable,
                                             const std::optional<QString>& reason) {
    if (!notch_.eventPrefs().secrets || notch_.isAgentMuted(agentId)) return;
    if ((state().capabilityRequest() && state().capabilityRequest()->id == id) ||
        dismissedCapabilityIds_.contains(id))
        return;
    if (!notch_.onScreenAllowed()) {
        const QString name = agentName(agentId, QStringLiteral("An agent"));
        notch_.notifyOs(name + QStringLiteral(" wants more access"),
                        name + QStringLiteral(" asked to enable ") + enable.join(", ") +
                            QStringLiteral(" — open ondrel to decide."),
                        {{QStringLiteral("agentId"), agentId}});
        return;
    }
    raiseCard([&] { state().setCapabilityRequest(NotchCapabilityRequest{id, agentId, enable, reason}); });
    startExpiry(capabilityExpiry_, &NotchDecisions::dismissCapabilityRequest);
}

// Take-downs: the id is remembered so the same request never shows again during the run.

void NotchDecisions::dismissPairing() {
    // The id has to be read before the state is cleared below. This runs for an answer and for an
    // expiry alike, so in both cases a repeat of the request is ignored. Deleting a timer that is
    // already gone does nothing, since the pointer has become null.
    if (state().pairing()) dismissedPairingIds_.insert(state().pairing()->id);
    delete pairingExpiry_;
    state().setPairing(std::nullopt);
    notch_.reposition(true);
}

void NotchDecisions::dismissEnvGrant() {
    if (state().envGrant()) dismissedEnvGrantIds_.insert(state().envGrant()->id);
    delete envGrantExpiry_;
    state().setEnvGrant(std::nullopt);
    notch_.reposition(true);
}

void NotchDecisions::dismissPathGrant() {
    if (state().pathGrant()) dismissedPathGrantIds_.insert(state().pathGrant()->id);
    delete pathGrantExpiry_;
    state().setPathGrant(std::nullopt);
    notch_.reposition(true);
}

void NotchDecisions::dismissCapabilityRequest() {
    if (state().capabilityRequest()) dismissedCapabilityIds_.insert(state().capabilityRequest()->id);
    delete capabilityExpiry_;
    state().setCapabilityRequest(std::nullopt);
    notch_.reposition(true);
}

// Clears the busy flag along with the card, so an expiry in the middle of a top-up does not leave
// the flag set. A checkout still under way goes on and finds no card in checkoutEnded().
void NotchDecisions::dismissCreditsDepleted() {
    if (state().creditsDepleted()) dismissedCreditsIds_.insert(state().creditsDepleted()->id);
    delete creditsExpiry_;
    state().setCreditsBusy(false);
    state().setCreditsDepleted(std::nullopt);
    notch_.reposition(true);
}

// Parked held messages.

void NotchDecisions::minimizeApproval() {
    // Parks the shown message and moves on to the next one. The parked item carries the complete
    // record, which is what restoreApproval() takes. Nothing is sent to the engine, so the message
    // stays undecided.
    const auto approval = state().approval();
    if (!approval) return;
    const QString id = kApprovalStickyPrefix + approval->id;
    const auto& sticky = state().sticky();
    const bool parked = std::any_of(sticky.begin(), sticky.end(), [&](const StickyItem& s) { return s.id == id; });
    // A message that was restored and is parked a second time can still have its item in the list;
    // the id check keeps it from being listed twice.
    if (!parked) {
        StickyItem item;
        item.id = id;
        item.agentId = approval->agentId;
        item.text = QStringLiteral(" → ") + approval->to.value_or(QString());
        item.approval = approval;
        QList<StickyItem> items = sticky;
        items.append(item);
        state().setSticky(items);
    }
    advanceApproval();
}

// A restored message does not push aside the one on show: it joins the end of the queue, unless it
// is already there. With no card up it is shown directly.
void NotchDecisions::restoreApproval(const NotchApproval& approval) {
    if (state().approval()) {
        if (!queuedOrShown(state().approval(), approvalQueue_, approval.id)) approvalQueue_.append(approval);
    } else {
        state().setApproval(approval);
    }
}

// Posts one answer and reports only failure, since the callers have already flashed success. The
// text in "what" completes that message, as in "approval not sent — the engine answered 500". The
// settings are dereferenced here unchecked, so each caller tests them first.
void NotchDecisions::sendDecision(const QString& apiPath, const std::optional<QJsonObject>& body, bool tokenWhenRemote,
                                  const QString& what, bool refreshAfter) {
    QNetworkRequest request =
        EngineRequest::make(*notch_.settings(), apiPath, timings_.decisionTimeoutMs,
                            tokenWhenRemote ? EngineRequest::Token::whenRemote : EngineRequest::Token::never);
    // The grant decisions are JSON requests even without a body; held messages and pairing carry none.
    if (!apiPath.startsWith("pair/") && !apiPath.contains("/quarantine/"))
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // No body and an empty object differ: nullopt sends zero bytes, QJsonObject{} sends "{}".
    // decideCapabilityRequest() relies on the second.
    const QByteArray bytes = body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray();
    EngineRequest::send(this, "POST", request, bytes, [this, what, refreshAfter](const EngineRequest::Reply& reply) {
        // The roster is refreshed after a failure too, before the early return, so it is read
        // again from the engine whichever way the answer went.
        if (refreshAfter) MenuAgentsModel::shared()->requestRefresh();
        if (reply.ok()) return;
        // The card went at once with its acknowledgment; an answer the engine never took must not
        // keep reading as done.
        const QString cause = reply.networkError ? QStringLiteral("couldn't reach the engine")
                                                 : QStringLiteral("the engine answered %1").arg(reply.status);
        notch_.flash(QStringLiteral("⚠︎ ") + what + QStringLiteral(" not sent — ") + cause, 3.2);
    });
}

// The decide methods share one course: check that the button still matches the record, send, flash
// the outcome, take the card down. None waits for the engine; a failure flashes later. The ids
// become path segments, so approving "q7" of agent "a1" posts to agents/a1/quarantine/q7/approve.
void NotchDecisions::decideApproval(bool approve, const QString& shownId) {
    const auto approval = state().approval();
    if (!notch_.settings() || !approval || !answersShown(shownId, approval->id)) return;
    sendDecision(QStringLiteral("agents/%1/quarantine/%2/%3")
                     .arg(EngineRequest::segment(approval->agentId), EngineRequest::segment(approval->id),
                          approve ? "approve" : "reject"),
                 std::nullopt, true, approve ? QStringLiteral("approval") : QStringLiteral("rejection"), true);
    notch_.flash(approve ? QStringLiteral("✓ approved — sending via ") + approval->channel : QStringLiteral("✕ rejected"), 2.2);
    // Brings up the next held message. The decided id is not added to any dismissed set, unlike
    // with the other cards.
    advanceApproval();
}

// The pairing id alone makes up the path, and the request carries no token. Taking the card down
// also records the id, so a repeat of this request after the answer raises nothing.
void NotchDecisions::decidePairing(bool approve, const QString& shownId) {
    const auto pairing = state().pairing();
    if (!notch_.settings() || !pairing || !answersShown(shownId, pairing->id)) return;
    sendDecision(QStringLiteral("pair/%1/%2").arg(EngineRequest::segment(pairing->id), approve ? "approve" : "reject"),
                 std::nullopt, false, QStringLiteral("pairing answer"), false);
    notch_.flash(approve ? QStringLiteral("✓ ") + pairing->name + QStringLiteral(" paired")
                         : QStringLiteral("✕ pairing rejected"),
                 2.2);
    dismissPairing();
}

void NotchDecisions::decideEnvGrant(bool approve, const QString& shownId) {
    const auto grant = state().envGrant();
    if (!notch_.settings() || !grant || !answersShown(shownId, grant->id)) return;
    // Read before the card goes, and used twice: the key, such as "1w", is sent to the engine, and
    // its label "1 week" is flashed. A rejection sends no body, as a duration means nothing there.
    const QString ttl = state().envGrantTtl();
    sendDecision(QStringLiteral("agents/%1/env-grants/requests/%2/%3")
                     .arg(EngineRequest::segment(grant->agentId), EngineRequest::segment(grant->id),
                          approve ? "approve" : "reject"),
                 approve ? std::optional<QJsonObject>(QJsonObject{{"ttl", ttl}}) : std::nullopt, false,
                 QStringLiteral("env answer"), false);
    notch_.flash(approve ? QStringLiteral("✓ allowed for ") + ttlLabel(ttl) : QStringLiteral("✕ env access denied"), 2.2);
    dismissEnvGrant();
}

void NotchDecisions::decidePathGrant(bool approve, const QString& shownId) {
    const auto grant = state().pathGrant();
    if (!notch_.settings() || !grant || !answersShown(shownId, grant->id)) return;
    // The scope depends on whether the request names a session. With one the grant is sent as
    // "session" and flashed as "this session"; without one, or with an empty one, it is "24h" and
    // "for 24 hours". Both texts hang on this one flag so that they cannot disagree.
    const bool session = hasSession(grant->sessionId);
    const QJsonObject body{{"mode", grant->mode}, {"scope", session ? "session" : "24h"}};
    sendDecision(QStringLiteral("agents/%1/path-grants/requests/%2/%3")
                     .arg(EngineRequest::segment(grant->agentId), EngineRequest::segment(grant->id),
                          approve ? "approve" : "reject"),
                 approve ? std::optional<QJsonObject>(body) : std::nullopt, true, QStringLiteral("folder answer"),
                 true);
    notch_.flash(approve ? QStringLiteral("✓ ") + modeLabel(grant->mode) + ' ' +
                               (session ? QStringLiteral("this session") : QStringLiteral("for 24 hours"))
                         : QStringLiteral("✕ file access denied"),
                 2.2);
    dismissPathGrant();
}

// Approval and rejection send the same empty object; only the last path segment tells them apart.
void NotchDecisions::decideCapabilityRequest(bool approve, const QString& shownId) {
    const auto request = state().capabilityRequest();
    if (!notch_.settings() || !request || !answersShown(shownId, request->id)) return;
    sendDecision(QStringLiteral("agents/%1/capability-requests/%2/%3")
                     .arg(EngineRequest::segment(request->agentId), EngineRequest::segment(request->id),
                          approve ? "approve" : "reject"),
                 QJsonObject{}, false, QStringLiteral("capability answer"), false);
    notch_.flash(approve ? QStringLiteral("✓ ") + request->enable.join(", ") + QStringLiteral(" enabled")
                         : QStringLiteral("✕ access refused"),
                 2.2);
    dismissCapabilityRequest();
}

// The grant is a copy, so it outlives the take-down. Dismissing records the id, which stops the
// poll from raising the card again while the user decides in the app. No answer is sent.
void NotchDecisions::openPathGrantInApp() {
    const auto grant = state().pathGrant();
    if (!grant) return;
    dismissPathGrant();
    notch_.openSession(grant->agentId, grant->sessionId);
}

// The top-up: the cheapest pack of the workspace, a checkout link for it, the browser.

void NotchDecisions::topUpCredits() {
    // Copied because the dismissal below clears the state while the agent id is still needed.
    const auto card = state().creditsDepleted();
    // The busy flag admits one top-up at a time. It is set before the first request and cleared in
    // checkoutEnded(), so further clicks in between do nothing.
    if (!notch_.settings() || !card || state().creditsBusy()) return;
    // Without a computer id there is nothing to ask credits for, so the user is taken to the
    // agent's session instead.
    if (!card->computerId || card->computerId->isEmpty()) {
        dismissCreditsDepleted();
        notch_.openSession(card->agentId, std::nullopt);
        return;
    }
    state().setCreditsBusy(true);
    const QString computerId = *card->computerId;
    QUrl url = EngineRequest::apiURL(*notch_.settings(), QStringLiteral("cloud/credits"));
    // The id is encoded by hand so that reserved characters stay inside the value: "a+b&c" becomes
    // "a%2Bb%26c". Left as it is, the "&" would start a new parameter.
    url.setQuery("computerId=" + QString::fromLatin1(QUrl::toPercentEncoding(computerId)), QUrl::StrictMode);
    EngineRequest::get(this, EngineRequest::makeAbsolute(url, timings_.creditPacksTimeoutMs),
                       [this, computerId](const EngineRequest::Reply& reply) {
                           // Failing to learn the packs does not end the top-up: the checkout is
                           // then requested without naming one.
                           mintCheckout(computerId, reply.networkError ? std::nullopt : cheapestPackIn(reply.json()));
                       });
}

// The settings are tested again because this runs from a reply, some time after the click. Each
// way out ends in checkoutEnded(), which is what releases the busy flag; a new early return has to
// do the same.
void NotchDecisions::mintCheckout(const QString& computerId, const std::optional<QString>& pack) {
    if (!notch_.settings()) return checkoutEnded(std::nullopt, QStringLiteral("couldn't reach the engine"));
    QJsonObject body{{"computerId", computerId}};
    if (pack) body.insert("pack", *pack);
    EngineRequest::postJson(this,
                            EngineRequest::make(*notch_.settings(), QStringLiteral("cloud/credits-checkout"),
                                                timings_.checkoutTimeoutMs, EngineRequest::Token::never),
                            QJsonDocument(body), [this](const EngineRequest::Reply& reply) {
                                const QJsonDocument json = reply.json();
                                if (reply.networkError || !json.isObject())
                                    return checkoutEnded(std::nullopt, QStringLiteral("couldn't reach the engine"));
                                const QJsonObject object = json.object();
                                // A missing or mistyped "url" reads as an empty string, which has
                                // no host and so falls through to the error text below.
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

// Both outcomes meet here. The browser is tried only if there is a link, and the card goes away in
// either case. On failure the agent's session is opened as well, so the user is not left with just
// a brief message.
void NotchDecisions::checkoutEnded(const std::optional<QUrl>& url, const QString& why) {
    state().setCreditsBusy(false);
    if (url && notch_.openInBrowser(*url)) {
        notch_.flash(QStringLiteral("↗ opening checkout…"), 2);
        dismissCreditsDepleted();
        return;
    }
    // A link the desktop would not open (too long, or no opener) is as good as none.
    notch_.flash(QStringLiteral("✕ ") + (url ? QStringLiteral("couldn't open the checkout link") : why), 3.2);
    // The card may have expired while the requests were running. Then there is no agent to go by,
    // and only the flash is shown.
    if (const auto card = state().creditsDepleted()) {
        dismissCreditsDepleted();
        notch_.openSession(card->agentId, std::nullopt);
    }
}

// The poll of pending folder requests: every tick while the event socket is down, every sixth
// while it is up; the ticks between those do not wake the process.

void NotchDecisions::startPathGrantWatch() {
    // A second call changes nothing, so there is one ticker and one connection to the socket.
    if (pathGrantTicker_) return;
    pathGrantTicker_ = new SparseTicker(timings_.folderPollMs, timings_.folderPollTicksWhileUp, this);
    // An injected socketUp_ takes the place of the shared socket. It is asked anew on each use,
    // because the connection comes and goes while the watch runs.
    const auto socketUp = [this] { return socketUp_ ? socketUp_() : EngineSocket::shared().connected(); };
    connect(pathGrantTicker_, &SparseTicker::ticked, this, [this, socketUp](int tick) {
        const bool up = socketUp();
        // The ticker is adjusted on each tick as well as on the socket's signal. The tick number
        // is still tested, so with a factor of 6 and the socket up, tick 7 is dropped and tick 12
        // polls.
        pathGrantTicker_->setSparse(up);
        if (up && tick % timings_.folderPollTicksWhileUp != 0) return;
        pollPathGrants();
    });
    connect(&EngineSocket::shared(), &EngineSocket::connectedChanged, pathGrantTicker_,
            [this, socketUp] { pathGrantTicker_->setSparse(socketUp()); });
    pathGrantTicker_->setSparse(socketUp());
    pathGrantTicker_->start();
    // Asks once straight away, so requests already pending at start need not wait for the first
    // tick.
    pollPathGrants();
}

// No request is made while a folder card is up; the next tick that polls after it is gone picks
// the list up again.
void NotchDecisions::pollPathGrants() {
    if (!notch_.settings() || state().pathGrant()) return;
    EngineRequest::get(this,
                       EngineRequest::make(*notch_.settings(), QStringLiteral("path-grant-requests"),
                                           timings_.folderPollTimeoutMs),
                       [this](const EngineRequest::Reply& reply) {
                           const QJsonDocument json = reply.json();
                           // A failed request has no such object to offer and ends here too,
                           // without a message; the next poll simply tries again.
                           if (!json.isObject() || !json.object().value("requests").isArray()) return;
                           const QJsonArray requests = json.object().value("requests").toArray();
                           struct Entry {
                               QString id, agentId, path, mode;
                               std::optional<QString> reason, sessionId;
                           };
                           // Only the first usable request is handed on, but the loop still reads
                           // the others: a malformed entry further down returns and discards the
                           // whole reply, including the one already found.
                           std::optional<Entry> first;
                           for (const QJsonValue& value : requests) {
                               const QJsonObject r = value.toObject();
                               if (!value.isObject()) return;
                               for (const char* key : {"id", "agentId", "path", "mode"}) {
                                   if (!r.value(key).isString()) return;
                               }
                               for (const char* key : {"reason", "sessionId"}) {
                                   const QJsonValue v = r.value(key);
                                   // These two keys may be missing or null, which both read as
                                   // "not given". Any other type rejects the reply.
                                   if (!v.isUndefined() && !v.isNull() && !v.isString()) return;
                               }
                               // A request without an id, or of no agent, is no request.
                               if (first || r.value("id").toString().isEmpty() ||
                                   r.value("agentId").toString().isEmpty())
                                   continue;
                               auto optional = [&](const char* key) {
                                   const QJsonValue v = r.value(key);
                                   return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
                               };
                               first = Entry{r.value("id").toString(), r.value("agentId").toString(),
                                             r.value("path").toString(), r.value("mode").toString(),
                                             optional("reason"), optional("sessionId")};
                           }
                           // The request goes through the same method as one that arrives by
                           // another route, so preferences, mutes and dismissed ids apply to
                           // polled requests as well.
                           if (first)
                               handlePathGrant(first->id, first->agentId, first->path, first->mode, first->reason,
                                               first->sessionId);
                       });
}
