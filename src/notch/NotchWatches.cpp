// The monitors of clicks and Escape outside the app, the full-screen and do-not-disturb watches, and
// the global hot keys, all on Control+Alt.
#include "notch/NotchWatches.h"
#include "notch/NotchController.h"
#include "notch/NotchKeyFilter.h"
#include "notch/NotchPointerClock.h"
#include "notch/NotchState.h"
#include "platform/AtspiFocusWatch.h"
#include "platform/DoNotDisturbProbe.h"
#include "platform/FullScreenWatch.h"
#include "platform/GlobalInputMonitor.h"
#include "platform/PortalGlobalShortcuts.h"
#include "platform/X11GlobalHotkeys.h"

#include <QDebug>
#include <QGuiApplication>
#include <QHash>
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

using HK = NotchController::HK;

// The rows in registration order. Each key is named by its position (the keyboard's key names,
// those of a US layout's A, 1 and so on), as the keys are meant: on a French layout ⌃⌥A is the
// key labelled Q. `portalKey` is the key the desktop portal is offered in its own notation.
struct HotkeyRow {
    HK id;
    const char* position;
    const char* portalKey;
    bool shift = false;
};
const QList<HotkeyRow>& hotkeyRows() {
    static const QList<HotkeyRow> rows = {
        {HK::toggleInput, "SPCE", "space"}, {HK::reply, "AD04", "r"},         {HK::voice, "AB04", "v"},
        {HK::speakReplies, "AC02", "s"},    {HK::nextAgent, "AC01", "a"},     {HK::previousAgent, "AC01", "a", true},
        {HK::close, "AB09", "period"},      {HK::openSession, "AD09", "o"},   {HK::agent1, "AE01", "1"},
        {HK::agent2, "AE02", "2"},          {HK::agent3, "AE03", "3"},        {HK::agent4, "AE04", "4"},
        {HK::agent5, "AE05", "5"},          {HK::agent6, "AE06", "6"},        {HK::agent7, "AE07", "7"},
        {HK::agent8, "AE08", "8"},          {HK::agent9, "AE09", "9"},
    };
    return rows;
}

QList<X11GlobalHotkeys::Row> hotkeyTable() {
    QList<X11GlobalHotkeys::Row> rows;
    for (const HotkeyRow& row : hotkeyRows()) rows.append({quint32(row.id), row.position, row.shift});
    return rows;
}

// The same rows for the desktop portal, named by their ids, with the keys the portal suggests.
QList<PortalGlobalShortcuts::Shortcut> portalTable() {
    static const QHash<quint32, QString> descriptions = {
        {quint32(HK::toggleInput), "Open or close the quick input"}, {quint32(HK::reply), "Reply to the shown message"},
        {quint32(HK::voice), "Hold to record a voice message"},      {quint32(HK::speakReplies), "Speak replies on or off"},
        {quint32(HK::nextAgent), "Next agent"},                      {quint32(HK::previousAgent), "Previous agent"},
        {quint32(HK::close), "Close the notch"},                     {quint32(HK::openSession), "Open the answer's session"},
    };
    QList<PortalGlobalShortcuts::Shortcut> shortcuts;
    for (const HotkeyRow& row : hotkeyRows()) {
        const quint32 id = quint32(row.id);
        const bool agentKey = id >= quint32(HK::agent1);
        shortcuts.append({QString::number(id),
                          agentKey ? QStringLiteral("Quick input to agent %1").arg(id - quint32(HK::agent1) + 1)
                                   : descriptions.value(id),
                          QStringLiteral("CTRL+ALT+") + (row.shift ? QStringLiteral("SHIFT+") : QString()) +
                              QLatin1String(row.portalKey)});
    }
    return shortcuts;
}
} // namespace

void NotchWatches::installMonitors() {
    inputMonitor_ = new GlobalInputMonitor({}, this);
    if (notch_.panel() && notch_.panel()->window())
        pointerClock_ = new NotchPointerClock(notch_.panel()->window(), this);
    const auto onClick = [this](const QPoint& globalPos) {
        if (overOwnWindow(globalPos, notch_.panel() ? notch_.panel()->window() : nullptr)) return;
        const quint32 time = inputMonitor_->lastEventTime();
        later([this, globalPos, time] {
            if (pointerClock_ && pointerClock_->tookEventAt(time)) return;
            notch_.clickOutside(globalPos);
        });
    };
    connect(inputMonitor_, &GlobalInputMonitor::leftButtonReleased, this, onClick);
    connect(inputMonitor_, &GlobalInputMonitor::rightButtonPressed, this, onClick);
    connect(inputMonitor_, &GlobalInputMonitor::escapePressed, this, [this] {
        // With one of the app's windows active the local key rules have the key already.
        if (QGuiApplication::focusWindow()) return;
        later([this] { notch_.outsideEscape(); });
    });
    keyFilter_ = new NotchKeyFilter(notch_, this);
    qApp->installEventFilter(keyFilter_);
}

void NotchWatches::startFullscreenWatch() {
    fullScreenWatch_ = new FullScreenWatch({}, this);
    connect(fullScreenWatch_, &FullScreenWatch::changed, this, [this] { later([this] { refreshFullscreen(); }); });
    schedule(fullscreenTimer_, kFullscreenCheckMs, [this] { later([this] { refreshFullscreen(); }); }, true);
    refreshFullscreen();
}

void NotchWatches::refreshFullscreen() {
    // Without an active window the periodic check has nothing to look at, and a window becoming
    // active is signalled: the timer rests until then.
    if (fullscreenTimer_) {
        const bool idle = fullScreenWatch_ && fullScreenWatch_->available() && !fullScreenWatch_->hasActiveWindow();
        if (idle) fullscreenTimer_->stop();
        else if (!fullscreenTimer_->isActive()) fullscreenTimer_->start();
    }
    QScreen* screen = NotchController::presenceScreen();
    if (notch_.eventPrefs().hideFullscreen && fullScreenWatch_ && screen) {
        const auto active = fullScreenWatch_->activeWindowState(screen->geometry());
        const bool fullscreen = active.known && active.fullscreenFlag && active.coversScreen;
        if (fullscreen == fullscreenActive_) return;
        fullscreenActive_ = fullscreen;
        // The two flags say what leaves the top of the screen in view: the active window's state
        // not being full screen, and its frame not covering the screen. Full screen is neither.
        qInfo().noquote() << QStringLiteral("[ondrel-notch] fullscreen=%1 (sentinel visible=%2 occVisible=%3)")
                                 .arg(fullscreen ? "YES" : "NO", active.fullscreenFlag ? "0" : "1",
                                      active.coversScreen ? "0" : "1");
        notch_.reposition();
        return;
    }
    if (!fullscreenActive_) return;
    fullscreenActive_ = false;
    notch_.reposition();
}

void NotchWatches::setDoNotDisturbProbe(std::shared_ptr<DoNotDisturbProbe> probe) {
    doNotDisturb_ = std::move(probe);
    if (!doNotDisturb_) return;
    QPointer<NotchWatches> self(this);
    doNotDisturb_->setChangeHandler([self] {
        if (self) self->later([self] { if (self) self->applyFocus(); });
    });
}

void NotchWatches::focusRespectedAgain() {
    if (focusTimer_ && !focusTimer_->isActive()) focusTimer_->start();
}

void NotchWatches::startFocusWatch() {
    if (focusTimer_) return;
    if (!doNotDisturb_) setDoNotDisturbProbe(std::make_shared<DoNotDisturbProbe>());
    schedule(focusTimer_, kFocusCheckMs, [this] { later([this] { refreshFocus(); }); }, true);
    refreshFocus();
}

// The check reads the server's last answer and asks it again; the new answer, when it changes
// anything, comes back through the probe's change handler. Nothing waits on the server.
void NotchWatches::refreshFocus() {
    applyFocus();
    if (notch_.eventPrefs().respectFocus && doNotDisturb_) doNotDisturb_->refresh();
}

// The periodic check rests while a read could only repeat the last answer (no notification server):
// the probe signals what would change that.
void NotchWatches::applyFocus() {
    focusActive_ = notch_.eventPrefs().respectFocus && doNotDisturb_ && doNotDisturb_->isOn();
    if (!focusTimer_) return;
    const bool worthPolling = notch_.eventPrefs().respectFocus && doNotDisturb_ && doNotDisturb_->needsPolling();
    if (!worthPolling) focusTimer_->stop();
    else if (!focusTimer_->isActive()) focusTimer_->start();
}

bool NotchWatches::focusTimerRunning() const { return focusTimer_ && focusTimer_->isActive(); }

// X11 key grabs where Qt runs on X11; otherwise the desktop portal's shortcuts where it has them.
void NotchWatches::installHotkeyHandler() {
    focusWatch_ = new AtspiFocusWatch(QStringLiteral("org.a11y.Bus"), this);
    hotkeys_ = new X11GlobalHotkeys({}, this);
    if (hotkeys_->isAvailable()) {
        connect(hotkeys_, &X11GlobalHotkeys::pressed, this, [this](quint32 id) { notch_.hotkeyFired(id); });
        // The voice key is held to talk: its release ends the recording.
        connect(hotkeys_, &X11GlobalHotkeys::released, this, [this](quint32 id) { if (HK(id) == HK::voice) notch_.endVoice(); });
        connect(hotkeys_, &X11GlobalHotkeys::regrabbed, this, [this](const QList<quint32>& ids) {
            if (hotkeyOn_) hotKeyRefs_ = ids;
        });
        return;
    }
    delete hotkeys_;
    // Whether the bus has the portal is learnt from its answer to the first bind.
    auto* portal = new PortalGlobalShortcuts(QDBusConnection::sessionBus(), QString::fromLatin1(PortalGlobalShortcuts::kService), this);
    portalShortcuts_ = portal;
    connect(portal, &PortalGlobalShortcuts::pressed, this, [this](const QString& id) { notch_.hotkeyFired(id.toUInt()); });
    connect(portal, &PortalGlobalShortcuts::released, this, [this](const QString& id) { if (HK(id.toUInt()) == HK::voice) notch_.endVoice(); });
    connect(portal, &PortalGlobalShortcuts::bound, this, [this](const QStringList& ids) {
        if (!hotkeyOn_) return;
        hotKeyRefs_.clear();
        for (const QString& id : ids) hotKeyRefs_.append(id.toUInt());
    });
}

QList<quint32> NotchWatches::registerHotkeys() {
    if (hotkeys_) return hotkeys_->grab(hotkeyTable());
    if (!portalShortcuts_) return {};
    // The portal answers later and may leave rows out; until it does, every row counts as asked for.
    portalShortcuts_->bind(portalTable());
    QList<quint32> ids;
    for (const HotkeyRow& row : hotkeyRows()) ids.append(quint32(row.id));
    return ids;
}

void NotchWatches::unregisterHotkeys(const QList<quint32>& refs) {
    if (hotkeys_) hotkeys_->ungrab(refs);
    if (portalShortcuts_) portalShortcuts_->close();
}

void NotchWatches::setHotkeyEnabled(bool on) {
    if (on == hotkeyOn_) return;
    if (on) {
        if (!handlerInstalled_) {
            handlerInstalled_ = true;
            installHotkeyHandler();
        }
        hotKeyRefs_ = registerHotkeys();
    } else {
        unregisterHotkeys(hotKeyRefs_);
        hotKeyRefs_.clear();
    }
    hotkeyOn_ = on;
}

// The focused element of another program, as the accessibility bus reports it. Linux has no
// accessibility permission to ask for: without the bus the user counts as not typing and the hot
// key always toggles. The overlay's own field never counts.
bool NotchWatches::isEditingText() const {
    NotchPanel* panel = notch_.panel();
    if (panel && panel->window() && QGuiApplication::focusWindow() == panel->window()) return false;
    return focusWatch_ && focusWatch_->editingText();
}

