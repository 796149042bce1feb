// The presence queue: the front pill, its dismissal, speech or teleprompter, its expansion and
// session, the health notice's pill, and the pill a reply to a conversation takes away.
#include "notch/NotchPresence.h"
#include "common/Graphemes.h"
#include "app/AppNotifications.h"
#include "app/AppSettings.h"
#include "app/MainWindowPresence.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"

#include <QCursor>
#include <QTimer>

namespace {
constexpr int kTeleMaxCharacters = 90;
constexpr int kTeleMaxWords = 14;
constexpr qreal kAttentiveSideways = 120;
constexpr qreal kAttentiveUpDown = 90;
const QString kHealthPath = QStringLiteral("/?health=1");
const QString kHealthPillSuffix = QStringLiteral(" — click to open ondrel and fix it");
// The pill behind a replied-to front pill comes forward this long after it went.
constexpr int kNextFrontMs = 50;
constexpr int kStickyReshowMs = 50; // a restored pill shows again this long after

void cancel(QPointer<QTimer>& work) {
    delete work.data();
    work.clear();
}
} // namespace

NotchPresence::NotchPresence(NotchController& notch)
    // The earliest date there is, so that any "how long ago" reads as long ago.
    : NotchFlow(notch), lastAnswerAt_(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC)) {}

void NotchPresence::present(const NotchPresenceItem& offered) {
    const QList<NotchPresenceItem>& queue = state().queue();
    if (queue.contains(offered)) return;
    if (offered.kind == NotchPresenceItem::Kind::reply) {
        lastAnswer_ = offered;
        lastAnswerAt_ = notch_.now();
    }
    const std::optional<NotchPresenceItem> item = notch_.takeAskBlock(offered);
    // The stripped text may equal an item already waiting.
    if (!item || queue.contains(*item)) return;
    const bool wasEmpty = queue.isEmpty();
    QList<NotchPresenceItem> grown = queue;
    grown.append(*item);
    state().setQueue(grown);
    if (wasEmpty)
        showFront();
    else
        notch_.reposition();
}

void NotchPresence::showFront() {
    if (state().queue().isEmpty()) {
        later([this] { notch_.reposition(); });
        return;
    }
    notch_.cancelTele();
    cancel(dismissWork_);
    state().setExpanded(false);
    state().setTeleCount(0);
    state().setTeleActive(false);
    notch_.reposition();

    const NotchPresenceItem front = state().queue().first();
    if (front.kind == NotchPresenceItem::Kind::mention) {
        // A mention that is not transient stays until someone dismisses it.
        if (front.transient) scheduleDismiss(timings_.transientMentionMs);
        return;
    }
    if (state().speakOn()) {
        notch_.startSpokenReply(front);
    } else {
        const QStringList words = front.words();
        if (graphemes(front.text).size() <= kTeleMaxCharacters && words.size() <= kTeleMaxWords && attentive()) {
            state().setTeleActive(true);
            state().setTeleCount(words.isEmpty() ? 0 : 1);
            notch_.scheduleTeleTick(front);
        }
    }
    // A spoken reply later stays for as long as its speech lasts, and six seconds more.
    scheduleDismiss(timings_.replyMs);
}

bool NotchPresence::attentive() const {
    const QRectF visible = notch_.visibleNotchRect();
    if (!visible.isEmpty()) {
        const QRectF zone = visible.adjusted(-kAttentiveSideways, -kAttentiveUpDown, kAttentiveSideways, kAttentiveUpDown);
        const QPointF mouse = pointer_ ? pointer_() : QPointF(QCursor::pos());
        if (zone.contains(mouse)) return true;
    }
    return focusHeld_;
}

void NotchPresence::scheduleDismiss(int ms) {
    cancel(dismissWork_);
    dismissWork_ = runAfter(this, ms, [this] { dismiss(); });
}

void NotchPresence::dismiss() {
    notch_.stopSpeech();
    notch_.cancelTele();
    cancel(dismissWork_);
    QList<NotchPresenceItem> rest = state().queue();
    if (!rest.isEmpty()) rest.removeFirst();
    state().setQueue(rest);
    state().setExpanded(false);
    if (rest.isEmpty()) {
        later([this] { notch_.reposition(); });
        return;
    }
    cancel(nextItemWork_);
    nextItemWork_ = runAfter(this, timings_.nextItemMs, [this] { showFront(); });
}

void NotchPresence::expand() {
    if (state().queue().isEmpty() || state().expanded()) return;
    notch_.cancelTele();
    // An expanded item is never dismissed automatically.
    cancel(dismissWork_);
    state().setExpandedH(0);
    state().setExpanded(true);
    later([this] {
        notch_.reposition();
        if (notch_.panel()) notch_.panel()->makeKeyAndOrderFront();
    });
}

void NotchPresence::openFrontSession() {
    const auto front = state().presence();
    if (!front) return;
    if (front->notice == NotchNotice::health) return openHealthFix();
    notch_.openSession(front->agentId, front->sessionId);
    dismiss();
}

void NotchPresence::openHealthFix() {
    MainWindowPresence::shared().bringToFront();
    auto& centre = AppNotifications::shared();
    if (notch_.mainWindowOpen()) {
        centre.post(AppNotificationNames::openHealthProblems);
    } else {
        if (notch_.settings()) notch_.settings()->setDeepLinkPath(kHealthPath);
        centre.post(AppNotificationNames::reopenMainWindow);
    }
    takeDownHealthPill();
}

// Opening the health view takes its pill away; a held pill no longer queued stays held.
void NotchPresence::takeDownHealthPill() {
    if (!healthPill_ || !state().queue().contains(*healthPill_)) return;
    const NotchPresenceItem pill = *healthPill_;
    healthPill_.reset();
    if (state().presence() == pill) {
        dismiss();
        return;
    }
    QList<NotchPresenceItem> rest = state().queue();
    rest.removeAll(pill);
    state().setQueue(rest);
}

void NotchPresence::handleHealthProblems(int count, const std::optional<QString>& title,
                                         const std::optional<QString>& agentId) {
    const int previous = state().healthCount();
    state().setHealthCount(count);
    state().setHealthTitle(title);
    if (count == 0 && healthPill_) {
        const NotchPresenceItem pill = *healthPill_;
        healthPill_.reset();
        if (state().presence() == pill) {
            dismiss();
        } else {
            QList<NotchPresenceItem> rest = state().queue();
            rest.removeAll(pill);
            state().setQueue(rest);
        }
    }
    if (count != 0 && previous == 0 && !state().hasNotch() && title && agentId) {
        NotchPresenceItem pill;
        pill.agentId = *agentId;
        pill.text = *title + kHealthPillSuffix;
        pill.kind = NotchPresenceItem::Kind::mention;
        pill.notice = NotchNotice::health;
        healthPill_ = pill;
        present(pill);
    }
    notch_.reposition();
}

void NotchPresence::takeRepliedItem(const NotchPresenceItem& reply) {
    QList<NotchPresenceItem> queue = state().queue();
    const qsizetype index = queue.indexOf(reply);
    if (index < 0) return;
    notch_.cancelTele();
    delete dismissWork_;
    queue.removeAt(index);
    state().setQueue(queue);
    state().setExpanded(false);
    // The new front pill gets its own dismissal, speech or teleprompter.
    if (index == 0 && !queue.isEmpty()) schedule(nextItemWork_, kNextFrontMs, [this] { showFront(); });
}

void NotchPresence::restore(const NotchPresenceItem& item) {
    // The pill goes back to the front of the queue and shows again with fresh timers.
    QList<NotchPresenceItem> queue = state().queue();
    queue.removeAll(item);
    queue.prepend(item);
    state().setQueue(queue);
    state().setExpanded(false);
    QTimer::singleShot(kStickyReshowMs, this, [this] { showFront(); });
}
