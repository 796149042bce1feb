// The monitors of clicks and Escape outside the app, and the full-screen and do-not-disturb watches.
#include "notch/NotchController.h"
#include "notch/NotchKeyFilter.h"
#include "notch/NotchState.h"
#include "platform/DoNotDisturbProbe.h"
#include "platform/FullScreenWatch.h"
#include "platform/GlobalInputMonitor.h"
#include "notch/NotchPointerClock.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {
constexpr int kFullscreenCheckMs = 3000;
constexpr int kFocusCheckMs = 5000;

// A click on one of the app's own windows is the app's own business, as a monitor of other apps'
// clicks would never see it. The panel does not count: outside its content clicks pass through.
bool overOwnWindow(const QPointF& globalPos, const QWindow* panel) {
    const auto windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(), [&](const QWindow* window) {
        return window != panel && window->isVisible() && window->frameGeometry().contains(globalPos.toPoint());
    });
}
} // namespace

void NotchController::installMonitors() {
    inputMonitor_ = new GlobalInputMonitor({}, this);
    if (panel_ && panel_->window()) pointerClock_ = new NotchPointerClock(panel_->window(), this);
    const auto onClick = [this](const QPoint& globalPos) {
        if (overOwnWindow(globalPos, panel_ ? panel_->window() : nullptr)) return;
        const quint32 time = inputMonitor_->lastEventTime();
        later([this, globalPos, time] {
            if (pointerClock_ && pointerClock_->tookEventAt(time)) return;
            clickOutside(globalPos);
        });
    };
    connect(inputMonitor_, &GlobalInputMonitor::leftButtonReleased, this, onClick);
    connect(inputMonitor_, &GlobalInputMonitor::rightButtonPressed, this, onClick);
    connect(inputMonitor_, &GlobalInputMonitor::escapePressed, this, [this] {
        // With one of the app's windows active the local key rules have the key already.
        if (QGuiApplication::focusWindow()) return;
        later([this] { outsideEscape(); });
    });
    keyFilter_ = new NotchKeyFilter(*this, this);
    qApp->installEventFilter(keyFilter_);
}

void NotchController::startFullscreenWatch() {
    fullScreenWatch_ = new FullScreenWatch({}, this);
    connect(fullScreenWatch_, &FullScreenWatch::changed, this, [this] { later([this] { refreshFullscreen(); }); });
    schedule(fullscreenTimer_, kFullscreenCheckMs, [this] { later([this] { refreshFullscreen(); }); }, true);
    refreshFullscreen();
}

void NotchController::refreshFullscreen() {
    // Without an active window the periodic check has nothing to look at, and a window becoming
    // active is signalled: the timer rests until then.
    if (fullscreenTimer_) {
        const bool idle = fullScreenWatch_ && fullScreenWatch_->available() && !fullScreenWatch_->hasActiveWindow();
        if (idle) fullscreenTimer_->stop();
        else if (!fullscreenTimer_->isActive()) fullscreenTimer_->start();
    }
    QScreen* screen = presenceScreen();
    if (eventPrefs_.hideFullscreen && fullScreenWatch_ && screen) {
        const auto active = fullScreenWatch_->activeWindowState(screen->geometry());
        const bool fullscreen = active.known && active.fullscreenFlag && active.coversScreen;
        if (fullscreen == fullscreenActive_) return;
        fullscreenActive_ = fullscreen;
        // The two flags say what leaves the top of the screen in view: the active window's state
        // not being full screen, and its frame not covering the screen. Full screen is neither.
        qInfo().noquote() << QStringLiteral("[ondrel-notch] fullscreen=%1 (sentinel visible=%2 occVisible=%3)")
                                 .arg(fullscreen ? "YES" : "NO", active.fullscreenFlag ? "0" : "1",
                                      active.coversScreen ? "0" : "1");
        reposition();
        return;
    }
    if (!fullscreenActive_) return;
    fullscreenActive_ = false;
    reposition();
}

void NotchController::setDoNotDisturbProbe(std::shared_ptr<DoNotDisturbProbe> probe) {
    doNotDisturb_ = std::move(probe);
    if (!doNotDisturb_) return;
    QPointer<NotchController> self(this);
    doNotDisturb_->setChangeHandler([self] {
        if (self) self->later([self] { if (self) self->applyFocus(); });
    });
}

void NotchController::setEventPrefs(const NotchEventPrefs& prefs) {
    const bool focusNowRespected = prefs.respectFocus && !eventPrefs_.respectFocus;
    eventPrefs_ = prefs;
    // Read at the next check, as before the switch rested it.
    if (focusNowRespected && focusTimer_ && !focusTimer_->isActive()) focusTimer_->start();
}

void NotchController::startFocusWatch() {
    if (focusTimer_) return;
    if (!doNotDisturb_) setDoNotDisturbProbe(std::make_shared<DoNotDisturbProbe>());
    schedule(focusTimer_, kFocusCheckMs, [this] { later([this] { refreshFocus(); }); }, true);
    refreshFocus();
}

// The check reads the server's last answer and asks it again; the new answer, when it changes
// anything, comes back through the probe's change handler. Nothing waits on the server.
void NotchController::refreshFocus() {
    applyFocus();
    if (eventPrefs_.respectFocus && doNotDisturb_) doNotDisturb_->refresh();
}

// The periodic check rests while a read could only repeat the last answer (no notification server):
// the probe signals what would change that.
void NotchController::applyFocus() {
    focusActive_ = eventPrefs_.respectFocus && doNotDisturb_ && doNotDisturb_->isOn();
    if (!focusTimer_) return;
    const bool worthPolling = eventPrefs_.respectFocus && doNotDisturb_ && doNotDisturb_->needsPolling();
    if (!worthPolling) focusTimer_->stop();
    else if (!focusTimer_->isActive()) focusTimer_->start();
}

bool NotchController::focusTimerRunning() const { return focusTimer_ && focusTimer_->isActive(); }
