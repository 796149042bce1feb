/*
 * Shows what agents ask of the user and lets mentions be parked and brought back. Decision cards
 * live in decisions_, and their methods here pass the arguments on unchanged. The parked list
 * lives in state_ and is changed by building a new list and setting it whole.
 * minimizeFrontPresence adds the front mention to it, expandSticky takes an item out and restores
 * it, and closeSticky takes it out for good. Notices for the system pass through notifyOs, which
 * applies the full-screen mute.
 */
#include "agents/MenuAgentsModel.h"
#include "app/AppNotifications.h"
#include "app/AppSettings.h"
#include "common/VisibleText.h"
#include "notch/NotchController.h"
#include "notch/NotchDecisions.h"
#include "notch/NotchState.h"

#include <QDebug>
#include <QDir>
#include <QTimer>

// What the cards draw, the system notifications, and the parked ("sticky") items.

namespace {
// With a home of /home/me, the folder itself becomes "~" and /home/me/notes becomes "~/notes".
// Other paths come back unchanged.
QString tildePath(const QString& path) {
    const QString home = QDir::homePath();
    if (path == home) return QStringLiteral("~");
    // The slash in the test keeps a sibling such as /home/me2 from being shortened to "~2". The
    // cut starts at the slash, so it stays in the result.
    if (path.startsWith(home + '/')) return '~' + path.mid(home.size());
    return path;
}
} // namespace

QString NotchController::abbreviatedPath(const QString& path) const { return tildePath(path); }

// The leading :: is needed: without it the name would find this member first and the method would
// call itself without end.
QString NotchController::visibleText(const QString& text) const { return ::visibleText(text); }

// A key with no known risk text still gets a general wording, so the line on the card is not left
// blank.
QString NotchController::capabilityRiskLine(const QString& key) const {
    return notchCapabilityRisk(key).value_or(QStringLiteral("extra access"));
}

// Title and body are inserted after the extra entries are copied, so they replace entries of the
// same name in extra. While a full-screen window is active and the mute is on, the notice is
// dropped, not kept for later.
void NotchController::notifyOs(const QString& title, const QString& body, const QVariantMap& extra) {
    if (eventPrefs_.muteFullscreen && fullscreenActive()) return;
    QVariantMap info = extra;
    info.insert(QStringLiteral("title"), title);
    info.insert(QStringLiteral("body"), body);
    AppNotifications::shared().post(AppNotificationNames::deliverOsNotification, info);
}

// Parked items.

void NotchController::expandSticky(const QString& stickyId) {
    const auto& sticky = state_->sticky();
    const auto found = std::find_if(sticky.begin(), sticky.end(), [&](const StickyItem& s) { return s.id == stickyId; });
    if (found == sticky.end()) return;
    // Copied before the list is replaced: setSticky below changes the list that the iterator
    // points into, and the item is still needed afterwards.
    const StickyItem item = *found;
    state_->setSticky(withoutSticky(sticky, stickyId));
    setMode(NotchMode::collapsed);
    // An item parked by minimizeFrontPresence carries a presence and no approval. Each part is
    // tested by itself and goes back to the flow that keeps it.
    if (item.approval) decisions_->restoreApproval(*item.approval);
    if (item.presence) presence_->restore(*item.presence);
    // Put off until the restored item is in place. The panel is tested inside the lambda because
    // it may not exist when the lambda runs.
    later([this] {
        reposition(true);
        if (panel_) panel_->makeKeyAndOrderFront();
    });
}

// Parks the front item if it is a mention; with no item, or one of another kind, it returns and
// leaves the front as it is.
void NotchController::minimizeFrontPresence() {
    const auto front = state_->presence();
    if (!front || front->kind != NotchPresenceItem::Kind::mention) return;
    // Equal texts of one agent park once; the id is never stored or sent, so a run's hash serves.
    const QString id = QStringLiteral("m-%1-%2").arg(front->agentId).arg(qint64(qHash(front->text)));
    // A working copy, since the state's list is replaced whole through setSticky and not edited in
    // place.
    QList<StickyItem> sticky = state_->sticky();
    const bool parked = std::any_of(sticky.begin(), sticky.end(), [&](const StickyItem& s) { return s.id == id; });
    if (!parked) {
        sticky.append(StickyItem{id, front->agentId, front->text, *front, std::nullopt});
        state_->setSticky(sticky);
    }
    // Runs also when an equal item was already parked, so the pill leaves the front either way and
    // the list gains no duplicate.
    dismissPresence();
}

// Tells the user by one route: a pill where the overlay may show, otherwise a system notification.
// A meeting mention, by contrast, tries both. The message carries key names and no values.
void NotchController::handleSecretRequest(const QString& agentId, const QStringList& keyNames) {
    if (!eventPrefs_.secrets || isAgentMuted(agentId)) return;
    QString name = QStringLiteral("an agent");
    for (const MenuAgent& agent : MenuAgentsModel::shared()->agents())
        if (agent.id == agentId) name = agent.displayName;
    // Two names are listed as "A, B"; an empty list becomes "an API key", so the sentence still
    // reads whole.
    const QString keys = keyNames.isEmpty() ? QStringLiteral("an API key") : keyNames.join(QStringLiteral(", "));
    if (onScreenAllowed()) {
        NotchPresenceItem pill;
        pill.agentId = agentId;
        pill.text = QStringLiteral("🔑 %1 needs %2 — click to open ondrel and add it securely").arg(name, keys);
        pill.kind = NotchPresenceItem::Kind::mention;
        present(pill);
        return;
    }
    // This can still end in silence: notifyOs drops the notice when the full-screen mute applies.
    notifyOs(name + QStringLiteral(" needs a key"),
             QStringLiteral("%1 requested %2 — open ondrel to add it securely.").arg(name, keys),
             {{QStringLiteral("agentId"), agentId}});
}

// Removes the item without restoring it, so its content is gone from the list. The panel is
// repositioned afterwards because the parked row may have changed size.
void NotchController::closeSticky(const QString& stickyId) {
    state_->setSticky(withoutSticky(state_->sticky(), stickyId));
    reposition(true);
}

// The decision cards, as the decisions flow keeps them.
void NotchController::handleQuarantine(const QJsonObject& item) { decisions_->handleQuarantine(item); }
void NotchController::handlePairing(const QString& id, const QString& name, const QString& ip, const QString& sas) {
    decisions_->handlePairing(id, name, ip, sas);
}
void NotchController::handleEnvGrant(const QString& id, const QString& agentId, const QString& scope,
                                     const QStringList& vars, const std::optional<QString>& reason,
                                     const QStringList& missing) {
    decisions_->handleEnvGrant(id, agentId, scope, vars, reason, missing);
}
void NotchController::handlePathGrant(const QString& id, const QString& agentId, const QString& path,
                                      const QString& mode, const std::optional<QString>& reason,
                                      const std::optional<QString>& sessionId) {
    decisions_->handlePathGrant(id, agentId, path, mode, reason, sessionId);
}
void NotchController::handleCreditsDepleted(const QString& agentId, const QString& agentName,
                                            const std::optional<AgentAvatar>& avatar,
                                            const std::optional<QString>& computerId,
                                            const std::optional<QString>& workspaceLabel, const QString& message,
                                            const std::optional<QString>& ts) {
    decisions_->handleCreditsDepleted(agentId, agentName, avatar, computerId, workspaceLabel, message, ts);
}
void NotchController::handleCapabilityRequest(const QString& id, const QString& agentId, const QStringList& enable,
                                              const std::optional<QString>& reason) {
    decisions_->handleCapabilityRequest(id, agentId, enable, reason);
}
void NotchController::advanceApproval() { decisions_->advanceApproval(); }
void NotchController::minimizeApproval() { decisions_->minimizeApproval(); }
// Dismissals name no request, whereas the decide methods below do.
void NotchController::dismissPairing() { decisions_->dismissPairing(); }
void NotchController::dismissEnvGrant() { decisions_->dismissEnvGrant(); }
void NotchController::dismissPathGrant() { decisions_->dismissPathGrant(); }
void NotchController::dismissCapabilityRequest() { decisions_->dismissCapabilityRequest(); }
void NotchController::dismissCreditsDepleted() { decisions_->dismissCreditsDepleted(); }
// shownId is the id of the card the user was looking at. Passing it with the answer lets
// decisions_ match the answer to that request, even if another card has come to the front
// meanwhile. Keep it in each decide call.
void NotchController::decideApproval(bool approve, const QString& shownId) { decisions_->decideApproval(approve, shownId); }
void NotchController::decidePairing(bool approve, const QString& shownId) { decisions_->decidePairing(approve, shownId); }
void NotchController::decideEnvGrant(bool approve, const QString& shownId) { decisions_->decideEnvGrant(approve, shownId); }
void NotchController::decidePathGrant(bool approve, const QString& shownId) {
    decisions_->decidePathGrant(approve, shownId);
}
void NotchController::decideCapabilityRequest(bool approve, const QString& shownId) {
    decisions_->decideCapabilityRequest(approve, shownId);
}
void NotchController::openPathGrantInApp() { decisions_->openPathGrantInApp(); }
void NotchController::topUpCredits() { decisions_->topUpCredits(); }
// Starting the watch and polling once are separate calls, so a single check can be made without
// the watch.
void NotchController::startPathGrantWatch() { decisions_->startPathGrantWatch(); }
void NotchController::pollPathGrants() { decisions_->pollPathGrants(); }
