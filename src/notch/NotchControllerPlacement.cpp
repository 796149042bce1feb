// Where the panel goes, whether it shows, and how large its drawn content is.
#include "common/AgentStatus.h"
#include "agents/MenuAgentsModel.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
// The source is a function-local static, built on first use, so setNotchInfoSource() can be called
// at any time during start-up. It is shared by all controllers, and while it is empty the real
// screen is asked.
NotchController::NotchInfoSource& notchInfoSource() {
    static NotchController::NotchInfoSource source;
    return source;
}
} // namespace

void NotchController::setNotchInfoSource(NotchInfoSource source) { notchInfoSource() = std::move(source); }

QScreen* NotchController::presenceScreen() {
    if (const auto& source = notchInfoSource()) {
        const auto info = source();
        return info ? info->screen : nullptr;
    }
    // No Linux screen reports a camera housing, so the overlay's screen is the primary one.
    return QGuiApplication::primaryScreen();
}

// An installed source has the last word: if it answers nullopt, the primary screen is not tried
// and repositionNow() leaves the panel as it is.
std::optional<NotchInfo> NotchController::notchInfo() {
    if (const auto& source = notchInfoSource()) return source();
    QScreen* screen = presenceScreen();
    if (!screen) return std::nullopt;
    return NotchLayout::notchInfoFromAreas(screen, 0, screen->geometry().width(), std::nullopt, std::nullopt);
}

// Any number of calls before the deferred run end in one repositionNow(). The flag is cleared
// before that run, so a call made from inside it schedules another pass instead of being lost. The
// argument has no effect here.
void NotchController::reposition(bool) {
    if (repositionScheduled_) return;
    repositionScheduled_ = true;
    later([this] {
        repositionScheduled_ = false;
        repositionNow();
    });
}

void NotchController::repositionNow() {
    if (!panel_) return;
    const auto info = notchInfo();
    if (!info || !info->screen) return;
    // The state is filled in before visibility is worked out, because contentSize() below measures
    // that same state. Moving these setters down would size the panel from the previous pass.
    const auto top = MenuAgentsModel::shared()->onTopAgent();
    state_->setThinking(replyWatch_->active() || (top && agentIsBusy(top->status)));
    state_->setHasNotch(info->hasNotch);
    state_->setNotchW(info->width);
    state_->setNotchH(info->height);
    const QRectF screenGeometry = info->screen->geometry();
    state_->setTopPad(NotchLayout::topPad(info->hasNotch, screenGeometry, info->screen->availableGeometry()));

    const bool input = state_->mode() == NotchMode::input;
    // With the notch preference off, a screen that has a notch shows the panel only in input mode;
    // a screen without one ignores the preference.
    const bool notchAllows = !info->hasNotch || eventPrefs_.notchEnabled || input;
    const bool fullscreenAllows = !eventPrefs_.hideFullscreen || !fullscreenActive() || input ||
                                  !state_->meetingAgents().isEmpty() || state_->showMeeting();
    const bool shown = notchAllows && fullscreenAllows && contentSize().height() > 0;
    // Placed while hidden too: a card shows the panel ahead of the next placement.
    const QRectF target = NotchLayout::panelFrame(screenGeometry);
    if (panel_->frame() != target) panel_->placeAt(target);
    if (shown) {
        if (!panel_->isShown()) panel_->orderFront();
    } else {
        panel_->orderOut();
    }
    // Told on every pass, since the setters above can change what is drawn while frame and
    // visibility stay the same.
    panel_->contentChanged();
}

QSizeF NotchController::contentSize() const { return NotchLayout::contentSize(*state_, layoutContext()); }

QSizeF NotchController::layerSize() const { return NotchLayout::layerSize(*state_, layoutContext()); }

NotchLayout::Context NotchController::layoutContext() const {
    const QString top = topAgentId();
    return {top, NotchLayout::activityExtraWidth(*state_, top), files_->fieldExtra()};
}

// An item that does not unpack to a presence item is given a height of 130.
qreal NotchController::estimatedExpandedHeight(const QVariant& item) const {
    const auto presence = NotchQml::fromQml<NotchPresenceItem>(item);
    return presence ? NotchLayout::estimatedExpandedHeight(*presence) : 130;
}

qreal NotchController::activityExtraWidth() const { return NotchLayout::activityExtraWidth(*state_, topAgentId()); }

qreal NotchController::flashPillWidth() const { return NotchLayout::flashWidth(*state_, topAgentId()); }

QRectF NotchController::visibleNotchRect() const {
    if (!panel_) return {};
    return NotchLayout::contentRect(panel_->frame(), contentSize());
}
