// The presence gates every event handler asks, opening a session, and the roster and mention
// entry points that feed the presence queue.
#include "agents/MenuAgentsModel.h"
#include "app/AppNotifications.h"
#include "app/AppSettings.h"
#include "app/MainWindowPresence.h"
#include "app/NotificationManager.h"
#include "notch/NotchController.h"
#include "notch/NotchFlow.h"
#include "notch/NotchLayout.h"
#include "notch/NotchState.h"

#include <QTimer>

// An open main window gets the ids in a notification. Otherwise they are stored as a deep link
// path before the window is asked to reopen, so whoever handles that request finds the path
// already set. A missing session travels as an empty string.
void NotchController::openSession(const QString& agentId, const std::optional<QString>& sessionId) {
    MainWindowPresence::shared().bringToFront();
    auto& centre = AppNotifications::shared();
    const QString session = sessionId.value_or(QString());
    if (mainWindowOpen()) {
        centre.post(AppNotificationNames::openAgentSession,
                    {{QStringLiteral("agentId"), agentId}, {QStringLiteral("sessionId"), session}});
        return;
    }
    // The ids are engine text: each goes into the deep link percent-encoded.
    if (settings_) settings_->setDeepLinkPath(NotificationManager::deepLink(agentId, session));
    centre.post(AppNotificationNames::reopenMainWindow);
}

// The messages preference rules over the rest: with it off the answer is false. Otherwise full
// screen, a disabled notch and an active focus mode can each veto, the first and last only if
// their own preference is on.
bool NotchController::onScreenAllowed() const {
    const NotchEventPrefs& p = eventPrefs_;
    return p.messages && !(p.hideFullscreen && fullscreenActive()) && (p.notchEnabled || !state_->hasNotch()) &&
           !(p.respectFocus && focusActive());
}

// A non-empty session id decides alone, even if the agent was addressed a moment ago; recency
// counts only without one. With a window of 600 s, an address 599,999 ms old passes and one of
// 600,000 ms does not.
bool NotchController::scopeAllows(const QString& agentId, const std::optional<QString>& sessionId) const {
    if (eventPrefs_.allActivity) return true;
    if (sessionId && !sessionId->isEmpty()) return notchSessions_.contains(notchSessionUuid(*sessionId));
    const auto addressed = notchAgentsRecent_.constFind(agentId);
    if (addressed == notchAgentsRecent_.constEnd()) return false;
    return addressed->msecsTo(now()) < presenceTimings().recentAddressSecs * 1000;
}

void NotchController::onAgents(const QList<MenuAgent>& agents) {
    if (!state_->wingsOut() && !agents.isEmpty()) {
        NotchFlow::runAfter(this, presenceTimings().wingsOutMs, [this] {
            // Several rosters can arrive before the delay ends, each starting its own delay, so
            // the flag is tested again here.
            if (!state_->wingsOut()) state_->setWingsOut(true);
        });
    }
    QSet<QString> unread;
    for (const MenuAgent& agent : agents) {
        if (agent.hasUnread.value_or(false)) unread.insert(agent.id);
    }
    // Only agents that turned unread since the last roster count: {a, b} after {a} leaves {b}. The
    // remembered set is replaced whole, so an agent that was read in between counts as fresh
    // again.
    const QSet<QString> fresh = unread - lastUnread_;
    lastUnread_ = unread;
    if (!fresh.isEmpty() && state_->queue().isEmpty()) {
        // One flash per roster. A set has no order, so with several fresh agents it may name any
        // of them.
        const QString id = *fresh.begin();
        for (const MenuAgent& agent : agents) {
            if (agent.id != id) continue;
            if (!agent.muted.value_or(false))
                flash(QStringLiteral("💬 ") + agent.displayName, presenceTimings().unreadFlashSeconds);
            break;
        }
    }
    if (!state_->ask() && eventPrefs_.asks && onScreenAllowed()) {
        for (const MenuAgent& agent : agents) {
            if (!agent.needsAttention.value_or(false) || agent.muted.value_or(false)) continue;
            const auto addressed = notchAgentsRecent_.constFind(agent.id);
            const bool recent = addressed != notchAgentsRecent_.constEnd() &&
                                addressed->msecsTo(now()) < presenceTimings().recentAddressSecs * 1000;
            if (eventPrefs_.allActivity || recent) pollAsk(agent.id);
        }
    }
    reposition();
}

void NotchController::onMention(const QVariantMap& userInfo) {
    if (userInfo.isEmpty()) return;
    if (AppNotifications::string(userInfo, QStringLiteral("kind")) == QStringLiteral("update")) return;
    if (!eventPrefs_.mentions || !onScreenAllowed()) return;
    const auto body = AppNotifications::string(userInfo, QStringLiteral("body"));
    const auto title = AppNotifications::string(userInfo, QStringLiteral("title"));
    // A non-empty body wins, then the title, then the stock phrase.
    const QString text = body && !body->isEmpty() ? *body : title ? *title : QStringLiteral("wants your attention");
    const auto agentId = AppNotifications::string(userInfo, QStringLiteral("agentId"));
    if (!agentId || isAgentMuted(*agentId)) return;
    const auto sessionId = AppNotifications::string(userInfo, QStringLiteral("sessionId"));
    if (!scopeAllows(*agentId, sessionId)) return;
    // The dedup is asked last, so a mention refused by the gates above never reaches it.
    if (!attentionDedup_.admit(*agentId, sessionId, QString(), now())) return;
    NotchPresenceItem mention;
    mention.agentId = *agentId;
    mention.sessionId = sessionId;
    mention.text = text;
    mention.kind = NotchPresenceItem::Kind::mention;
    present(mention);
}

bool NotchController::isShortPresence(const QVariant& item) const {
    const auto presence = NotchQml::fromQml<NotchPresenceItem>(item);
    return presence && NotchLayout::isShortReply(*presence);
}
