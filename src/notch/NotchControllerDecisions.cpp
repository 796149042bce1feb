#include "agents/MenuAgentsModel.h"
#include "app/AppNotifications.h"
#include "app/AppSettings.h"
#include "common/VisibleText.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"

#include <QDebug>
#include <QDir>
#include <QTimer>

// The decision cards' arrival, expiry and take-down, and the parked ("sticky") items.

namespace {
constexpr int kStickyReshowMs = 50; // a restored pill shows again this long after
const QString kApprovalStickyPrefix = QStringLiteral("a-");

std::optional<MenuAgent> rosterAgent(const QString& agentId) {
    for (const MenuAgent& agent : MenuAgentsModel::shared()->agents()) {
        if (agent.id == agentId) return agent;
    }
    return std::nullopt;
}

QString agentName(const QString& agentId, const QString& fallback) {
    const auto agent = rosterAgent(agentId);
    return agent ? agent->displayName : fallback;
}

std::optional<QString> stringMember(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// An engine id: an empty one names no item.
std::optional<QString> idMember(const QJsonObject& object, const QString& key) {
    auto id = stringMember(object, key);
    return id && !id->isEmpty() ? id : std::nullopt;
}

QString tildePath(const QString& path) {
    const QString home = QDir::homePath();
    if (path == home) return QStringLiteral("~");
    if (path.startsWith(home + '/')) return '~' + path.mid(home.size());
    return path;
}

bool queuedOrShown(const std::optional<NotchApproval>& shown, const QList<NotchApproval>& queue, const QString& id) {
    if (shown && shown->id == id) return true;
    return std::any_of(queue.begin(), queue.end(), [&](const NotchApproval& a) { return a.id == id; });
}

QList<StickyItem> withoutSticky(const QList<StickyItem>& items, const QString& id) {
    QList<StickyItem> kept;
    for (const StickyItem& item : items) {
        if (item.id != id) kept.append(item);
    }
    return kept;
}
} // namespace

QString NotchController::abbreviatedPath(const QString& path) const { return tildePath(path); }

QString NotchController::visibleText(const QString& text) const { return ::visibleText(text); }

QString NotchController::capabilityRiskLine(const QString& key) const {
    return notchCapabilityRisk(key).value_or(QStringLiteral("extra access"));
}

void NotchController::raiseCard(std::function<void()> set) {
    set();
    later([this] {
        reposition(true);
        if (panel_) panel_->makeKeyAndOrderFront();
    });
}

void NotchController::startExpiry(QPointer<QTimer>& expiry, void (NotchController::*takeDown)()) {
    delete expiry;
    expiry = new QTimer(this);
    expiry->setSingleShot(true);
    connect(expiry, &QTimer::timeout, this, takeDown);
    expiry->start(decisionTimings_.expiryMs);
}

void NotchController::notifyOs(const QString& title, const QString& body, const QVariantMap& extra) {
    if (eventPrefs_.muteFullscreen && fullscreenActive()) return;
    QVariantMap info = extra;
    info.insert(QStringLiteral("title"), title);
    info.insert(QStringLiteral("body"), body);
    AppNotifications::shared().post(AppNotificationNames::deliverOsNotification, info);
}

void NotchController::handleQuarantine(const QJsonObject& item) {
    const auto id = idMember(item, "id");
    const auto agentId = idMember(item, "agentId");
    const auto status = stringMember(item, "status");
    if (!id || !agentId || !status) return;

    if (*status != "pending") {
        QList<NotchApproval> kept;
        for (const NotchApproval& queued : approvalQueue_) {
            if (queued.id != *id) kept.append(queued);
        }
        approvalQueue_ = kept;
        if (state_->approval() && state_->approval()->id == *id) advanceApproval();
        state_->setSticky(withoutSticky(state_->sticky(), kApprovalStickyPrefix + *id));
        return;
    }
    if (!eventPrefs_.approvals || isAgentMuted(*agentId)) return;

    if (!onScreenAllowed()) {
        const auto body = stringMember(item, "body");
        notifyOs(agentName(*agentId, QStringLiteral("An agent")) + QStringLiteral(" — approval needed"),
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
    if (!approval.to) approval.to = stringMember(item, "to");
    approval.title = stringMember(item, "title");
    approval.body = stringMember(item, "body");

    if (state_->approval()) {
        if (!queuedOrShown(state_->approval(), approvalQueue_, *id)) approvalQueue_.append(approval);
        return;
    }
    raiseCard([&] { state_->setApproval(approval); });
}

void NotchController::advanceApproval() {
    if (approvalQueue_.isEmpty()) {
        state_->setApproval(std::nullopt);
    } else {
        state_->setApproval(approvalQueue_.takeFirst());
    }
    reposition(true);
}

void NotchController::handlePairing(const QString& id, const QString& name, const QString& ip, const QString& sas) {
    if (!eventPrefs_.pairing) return;
    if (settings_ && settings_->isRemote()) return;
    if ((state_->pairing() && state_->pairing()->id == id) || dismissedPairingIds_.contains(id)) return;
    if (!onScreenAllowed()) {
        notifyOs(QStringLiteral("Pairing request"),
                 name + QStringLiteral(" wants to connect — open ondrel to compare the code and accept."));
        return;
    }
    raiseCard([&] { state_->setPairing(NotchPairing{id, name, ip, sas}); });
    startExpiry(pairingExpiry_, &NotchController::dismissPairing);
}

void NotchController::handleEnvGrant(const QString& id, const QString& agentId, const QString& scope,
                                     const QStringList& vars, const std::optional<QString>& reason,
                                     const QStringList& missing) {
    if (!eventPrefs_.secrets || isAgentMuted(agentId)) return;
    if ((state_->envGrant() && state_->envGrant()->id == id) || dismissedEnvGrantIds_.contains(id)) return;
    if (!onScreenAllowed()) {
        QStringList shown;
        for (const QString& name : vars) shown.append(::visibleText(name));
        notifyOs(QStringLiteral("Env access requested"),
                 agentName(agentId, QStringLiteral("An agent")) + QStringLiteral(" needs ") + shown.join(", ") +
                     QStringLiteral(" for its ") + scope + QStringLiteral(" — open ondrel to allow."));
        return;
    }
    state_->setEnvGrantTtl(QStringLiteral("24h"));
    raiseCard([&] { state_->setEnvGrant(NotchEnvGrant{id, agentId, scope, vars, reason, missing}); });
    startExpiry(envGrantExpiry_, &NotchController::dismissEnvGrant);
}

void NotchController::handlePathGrant(const QString& id, const QString& agentId, const QString& path,
                                      const QString& mode, const std::optional<QString>& reason,
                                      const std::optional<QString>& sessionId) {
    if (!eventPrefs_.secrets || isAgentMuted(agentId)) return;
    // Nothing could be shown of what an empty path grants: the request is malformed.
    if (path.isEmpty()) {
        qWarning().noquote() << QStringLiteral("[ondrel-notch] folder request %1 of %2 names no path: ignored")
                                    .arg(::visibleText(id), ::visibleText(agentId));
        return;
    }
    if ((state_->pathGrant() && state_->pathGrant()->id == id) || dismissedPathGrantIds_.contains(id)) return;
    if (!onScreenAllowed()) {
        // The poll hands the same pending request on every 10 s: tell the user once per request.
        if (notifiedPathGrantIds_.contains(id)) return;
        notifiedPathGrantIds_.insert(id);
        QVariantMap extra{{QStringLiteral("agentId"), agentId}};
        if (sessionId) extra.insert(QStringLiteral("sessionId"), *sessionId);
        notifyOs(agentName(agentId, QStringLiteral("An agent")) + QStringLiteral(" wants a folder"),
                 (mode == "readwrite" ? QStringLiteral("read + write") : QStringLiteral("read")) + ' ' +
                     ::visibleText(tildePath(path)) + QStringLiteral(" — open ondrel to decide."),
                 extra);
        return;
    }
    raiseCard([&] { state_->setPathGrant(NotchPathGrant{id, agentId, path, mode, reason, sessionId}); });
    startExpiry(pathGrantExpiry_, &NotchController::dismissPathGrant);
}

void NotchController::handleCreditsDepleted(const QString& agentId, const QString& agentName_,
                                            const std::optional<AgentAvatar>& avatar,
                                            const std::optional<QString>& computerId,
                                            const std::optional<QString>& workspaceLabel, const QString& message,
                                            const std::optional<QString>& ts) {
    if (!eventPrefs_.credits || isAgentMuted(agentId)) return;
    const QString id = agentId + '|' + ts.value_or(QString());
    if ((state_->creditsDepleted() && state_->creditsDepleted()->id == id) || dismissedCreditsIds_.contains(id)) return;
    if (!onScreenAllowed()) {
        notifyOs(agentName_ + QStringLiteral(" ran out of AI credits"), message,
                 {{QStringLiteral("agentId"), agentId}});
        return;
    }
    std::optional<AgentAvatar> face = avatar;
    if (!face) {
        if (const auto agent = rosterAgent(agentId)) face = agent->avatar;
    }
    state_->setCreditsBusy(false);
    raiseCard([&] {
        state_->setCreditsDepleted(
            NotchCreditsDepleted{id, agentId, agentName_, face, computerId, workspaceLabel, message});
    });
    startExpiry(creditsExpiry_, &NotchController::dismissCreditsDepleted);
}

void NotchController::handleCapabilityRequest(const QString& id, const QString& agentId, const QStringList& enable,
                                              const std::optional<QString>& reason) {
    if (!eventPrefs_.secrets || isAgentMuted(agentId)) return;
    if ((state_->capabilityRequest() && state_->capabilityRequest()->id == id) ||
        dismissedCapabilityIds_.contains(id))
        return;
    if (!onScreenAllowed()) {
        const QString name = agentName(agentId, QStringLiteral("An agent"));
        notifyOs(name + QStringLiteral(" wants more access"),
                 name + QStringLiteral(" asked to enable ") + enable.join(", ") + QStringLiteral(" — open ondrel to decide."),
                 {{QStringLiteral("agentId"), agentId}});
        return;
    }
    raiseCard([&] { state_->setCapabilityRequest(NotchCapabilityRequest{id, agentId, enable, reason}); });
    startExpiry(capabilityExpiry_, &NotchController::dismissCapabilityRequest);
}

// Take-downs: the id is remembered so the same request never shows again during the run.

void NotchController::dismissPairing() {
    if (state_->pairing()) dismissedPairingIds_.insert(state_->pairing()->id);
    delete pairingExpiry_;
    state_->setPairing(std::nullopt);
    reposition(true);
}

void NotchController::dismissEnvGrant() {
    if (state_->envGrant()) dismissedEnvGrantIds_.insert(state_->envGrant()->id);
    delete envGrantExpiry_;
    state_->setEnvGrant(std::nullopt);
    reposition(true);
}

void NotchController::dismissPathGrant() {
    if (state_->pathGrant()) dismissedPathGrantIds_.insert(state_->pathGrant()->id);
    delete pathGrantExpiry_;
    state_->setPathGrant(std::nullopt);
    reposition(true);
}

void NotchController::dismissCapabilityRequest() {
    if (state_->capabilityRequest()) dismissedCapabilityIds_.insert(state_->capabilityRequest()->id);
    delete capabilityExpiry_;
    state_->setCapabilityRequest(std::nullopt);
    reposition(true);
}

void NotchController::dismissCreditsDepleted() {
    if (state_->creditsDepleted()) dismissedCreditsIds_.insert(state_->creditsDepleted()->id);
    delete creditsExpiry_;
    state_->setCreditsBusy(false);
    state_->setCreditsDepleted(std::nullopt);
    reposition(true);
}

// Parked items.

void NotchController::minimizeApproval() {
    const auto approval = state_->approval();
    if (!approval) return;
    const QString id = kApprovalStickyPrefix + approval->id;
    const auto& sticky = state_->sticky();
    const bool parked = std::any_of(sticky.begin(), sticky.end(), [&](const StickyItem& s) { return s.id == id; });
    if (!parked) {
        StickyItem item;
        item.id = id;
        item.agentId = approval->agentId;
        item.text = QStringLiteral(" → ") + approval->to.value_or(QString());
        item.approval = approval;
        QList<StickyItem> items = sticky;
        items.append(item);
        state_->setSticky(items);
    }
    advanceApproval();
}

void NotchController::expandSticky(const QString& stickyId) {
    const auto& sticky = state_->sticky();
    const auto found = std::find_if(sticky.begin(), sticky.end(), [&](const StickyItem& s) { return s.id == stickyId; });
    if (found == sticky.end()) return;
    const StickyItem item = *found;
    state_->setSticky(withoutSticky(sticky, stickyId));
    setMode(NotchMode::collapsed);
    if (item.approval) {
        if (state_->approval()) {
            if (!queuedOrShown(state_->approval(), approvalQueue_, item.approval->id))
                approvalQueue_.append(*item.approval);
        } else {
            state_->setApproval(item.approval);
        }
    }
    if (item.presence) {
        // The pill goes back to the front of the queue and shows again with fresh timers.
        QList<NotchPresenceItem> queue = state_->queue();
        queue.removeAll(*item.presence);
        queue.prepend(*item.presence);
        state_->setQueue(queue);
        state_->setExpanded(false);
        QTimer::singleShot(kStickyReshowMs, this, [this] { showFront(); });
    }
    later([this] {
        reposition(true);
        if (panel_) panel_->makeKeyAndOrderFront();
    });
}

void NotchController::minimizeFrontPresence() {
    const auto front = state_->presence();
    if (!front || front->kind != NotchPresenceItem::Kind::mention) return;
    // Equal texts of one agent park once; the id is never stored or sent, so a run's hash serves.
    const QString id = QStringLiteral("m-%1-%2").arg(front->agentId).arg(qint64(qHash(front->text)));
    QList<StickyItem> sticky = state_->sticky();
    const bool parked = std::any_of(sticky.begin(), sticky.end(), [&](const StickyItem& s) { return s.id == id; });
    if (!parked) {
        sticky.append(StickyItem{id, front->agentId, front->text, *front, std::nullopt});
        state_->setSticky(sticky);
    }
    dismissPresence();
}

void NotchController::handleSecretRequest(const QString& agentId, const QStringList& keyNames) {
    if (!eventPrefs_.secrets || isAgentMuted(agentId)) return;
    QString name = QStringLiteral("an agent");
    for (const MenuAgent& agent : MenuAgentsModel::shared()->agents())
        if (agent.id == agentId) name = agent.displayName;
    const QString keys = keyNames.isEmpty() ? QStringLiteral("an API key") : keyNames.join(QStringLiteral(", "));
    if (onScreenAllowed()) {
        NotchPresenceItem pill;
        pill.agentId = agentId;
        pill.text = QStringLiteral("🔑 %1 needs %2 — click to open ondrel and add it securely").arg(name, keys);
        pill.kind = NotchPresenceItem::Kind::mention;
        present(pill);
        return;
    }
    notifyOs(name + QStringLiteral(" needs a key"),
             QStringLiteral("%1 requested %2 — open ondrel to add it securely.").arg(name, keys),
             {{QStringLiteral("agentId"), agentId}});
}

void NotchController::closeSticky(const QString& stickyId) {
    state_->setSticky(withoutSticky(state_->sticky(), stickyId));
    reposition(true);
}
