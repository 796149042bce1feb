#include "common/Graphemes.h"
#include "agents/MenuAgentsModel.h"
#include "app/AppNotifications.h"
#include "app/AppSettings.h"
#include "app/MainWindowPresence.h"
#include "app/NotificationManager.h"
#include "notch/NotchController.h"
#include "notch/NotchLayout.h"
#include "notch/NotchState.h"

#include <QCursor>
#include <QMediaPlayer>
#include <QTimer>

namespace {
constexpr int kTeleMaxCharacters = 90;
constexpr int kTeleMaxWords = 14;
constexpr qreal kAttentiveSideways = 120;
constexpr qreal kAttentiveUpDown = 90;
const QString kHealthPath = QStringLiteral("/?health=1");

// A single-shot timer owned by `owner` that runs `work` once after `ms`.
QTimer* delayed(QObject* owner, int ms, std::function<void()> work) {
    auto* timer = new QTimer(owner);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, work = std::move(work)] {
        timer->deleteLater();
        work();
    });
    timer->start(ms);
    return timer;
}

void cancel(QPointer<QTimer>& work) {
    delete work.data();
    work.clear();
}
} // namespace

void NotchController::present(const NotchPresenceItem& offered) {
    const QList<NotchPresenceItem>& queue = state_->queue();
    if (queue.contains(offered)) return;
    if (offered.kind == NotchPresenceItem::Kind::reply) {
        lastAnswer_ = offered;
        lastAnswerAt_ = now();
    }
    const std::optional<NotchPresenceItem> item = takeAskBlock(offered);
    // The stripped text may equal an item already waiting.
    if (!item || queue.contains(*item)) return;
    const bool wasEmpty = queue.isEmpty();
    QList<NotchPresenceItem> grown = queue;
    grown.append(*item);
    state_->setQueue(grown);
    if (wasEmpty)
        showFront();
    else
        reposition();
}

void NotchController::showFront() {
    if (state_->queue().isEmpty()) {
        later([this] { reposition(); });
        return;
    }
    cancel(teleTimer_);
    cancel(dismissWork_);
    state_->setExpanded(false);
    state_->setTeleCount(0);
    state_->setTeleActive(false);
    reposition();

    const NotchPresenceItem front = state_->queue().first();
    if (front.kind == NotchPresenceItem::Kind::mention) {
        // A mention that is not transient stays until someone dismisses it.
        if (front.transient) scheduleDismiss(presenceTimings_.transientMentionMs);
        return;
    }
    if (state_->speakOn()) {
        startSpokenReply(front);
    } else {
        const QStringList words = front.words();
        if (graphemes(front.text).size() <= kTeleMaxCharacters && words.size() <= kTeleMaxWords && attentive()) {
            state_->setTeleActive(true);
            state_->setTeleCount(words.isEmpty() ? 0 : 1);
            scheduleTeleTick(front);
        }
    }
    // A spoken reply later stays for as long as its speech lasts, and six seconds more.
    scheduleDismiss(presenceTimings_.replyMs);
}

bool NotchController::attentive() const {
    const QRectF visible = visibleNotchRect();
    if (!visible.isEmpty()) {
        const QRectF zone = visible.adjusted(-kAttentiveSideways, -kAttentiveUpDown, kAttentiveSideways, kAttentiveUpDown);
        const QPointF mouse = pointer_ ? pointer_() : QPointF(QCursor::pos());
        if (zone.contains(mouse)) return true;
    }
    return focusHeld_;
}

void NotchController::scheduleDismiss(int ms) {
    cancel(dismissWork_);
    dismissWork_ = delayed(this, ms, [this] { dismissPresence(); });
}

void NotchController::dismissPresence() {
    stopSpeech();
    cancel(teleTimer_);
    cancel(dismissWork_);
    QList<NotchPresenceItem> rest = state_->queue();
    if (!rest.isEmpty()) rest.removeFirst();
    state_->setQueue(rest);
    state_->setExpanded(false);
    if (rest.isEmpty()) {
        later([this] { reposition(); });
        return;
    }
    cancel(nextItemWork_);
    nextItemWork_ = delayed(this, presenceTimings_.nextItemMs, [this] { showFront(); });
}

void NotchController::expandPresence() {
    if (state_->queue().isEmpty() || state_->expanded()) return;
    cancel(teleTimer_);
    // An expanded item is never dismissed automatically.
    cancel(dismissWork_);
    state_->setExpandedH(0);
    state_->setExpanded(true);
    later([this] {
        reposition();
        if (panel_) panel_->makeKeyAndOrderFront();
    });
}

void NotchController::openPresenceSession() {
    const auto front = state_->presence();
    if (!front) return;
    if (front->notice == NotchNotice::health) return openHealthFix();
    openSession(front->agentId, front->sessionId);
    dismissPresence();
}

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

void NotchController::openHealthFix() {
    MainWindowPresence::shared().bringToFront();
    auto& centre = AppNotifications::shared();
    if (mainWindowOpen()) {
        centre.post(AppNotificationNames::openHealthProblems);
    } else {
        if (settings_) settings_->setDeepLinkPath(kHealthPath);
        centre.post(AppNotificationNames::reopenMainWindow);
    }
    takeDownHealthPill();
}

// Opening the health view takes its pill away; a held pill no longer queued stays held.
void NotchController::takeDownHealthPill() {
    if (!healthPill_ || !state_->queue().contains(*healthPill_)) return;
    const NotchPresenceItem pill = *healthPill_;
    healthPill_.reset();
    if (state_->presence() == pill) {
        dismissPresence();
        return;
    }
    QList<NotchPresenceItem> rest = state_->queue();
    rest.removeAll(pill);
    state_->setQueue(rest);
}

bool NotchController::onScreenAllowed() const {
    const NotchEventPrefs& p = eventPrefs_;
    return p.messages && !(p.hideFullscreen && fullscreenActive()) && (p.notchEnabled || !state_->hasNotch()) &&
           !(p.respectFocus && focusActive());
}

bool NotchController::scopeAllows(const QString& agentId, const std::optional<QString>& sessionId) const {
    if (eventPrefs_.allActivity) return true;
    if (sessionId && !sessionId->isEmpty()) return notchSessions_.contains(notchSessionUuid(*sessionId));
    const auto addressed = notchAgentsRecent_.constFind(agentId);
    if (addressed == notchAgentsRecent_.constEnd()) return false;
    return addressed->msecsTo(now()) < presenceTimings_.recentAddressSecs * 1000;
}

void NotchController::onAgents(const QList<MenuAgent>& agents) {
    if (!state_->wingsOut() && !agents.isEmpty()) {
        delayed(this, presenceTimings_.wingsOutMs, [this] {
            if (!state_->wingsOut()) state_->setWingsOut(true);
        });
    }
    QSet<QString> unread;
    for (const MenuAgent& agent : agents) {
        if (agent.hasUnread.value_or(false)) unread.insert(agent.id);
    }
    const QSet<QString> fresh = unread - lastUnread_;
    lastUnread_ = unread;
    if (!fresh.isEmpty() && state_->queue().isEmpty()) {
        const QString id = *fresh.begin();
        for (const MenuAgent& agent : agents) {
            if (agent.id != id) continue;
            if (!agent.muted.value_or(false))
                flash(QStringLiteral("💬 ") + agent.displayName, presenceTimings_.unreadFlashSeconds);
            break;
        }
    }
    if (!state_->ask() && eventPrefs_.asks && onScreenAllowed()) {
        for (const MenuAgent& agent : agents) {
            if (!agent.needsAttention.value_or(false) || agent.muted.value_or(false)) continue;
            const auto addressed = notchAgentsRecent_.constFind(agent.id);
            const bool recent = addressed != notchAgentsRecent_.constEnd() &&
                                addressed->msecsTo(now()) < presenceTimings_.recentAddressSecs * 1000;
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
    const QString text = body && !body->isEmpty() ? *body : title ? *title : QStringLiteral("wants your attention");
    const auto agentId = AppNotifications::string(userInfo, QStringLiteral("agentId"));
    if (!agentId || isAgentMuted(*agentId)) return;
    const auto sessionId = AppNotifications::string(userInfo, QStringLiteral("sessionId"));
    if (!scopeAllows(*agentId, sessionId)) return;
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
