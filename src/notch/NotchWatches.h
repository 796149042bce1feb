#pragma once
#include "notch/NotchFlow.h"

#include <QList>
#include <QPointF>
#include <memory>

class AtspiFocusWatch;
class DoNotDisturbProbe;
class FullScreenWatch;
class GlobalInputMonitor;
class NotchKeyFilter;
class NotchPointerClock;
class PortalGlobalShortcuts;
class X11GlobalHotkeys;

// The user's situation and the notch's input from outside the app: clicks and Escape outside it,
// the local key rules, the full-screen and do-not-disturb watches and the global hot keys. The
// hot keys' presses go to the controller's operations.
class NotchWatches : public NotchFlow {
    Q_OBJECT

public:
    using NotchFlow::NotchFlow;

    void installMonitors();

    void startFullscreenWatch();
    void refreshFullscreen();
    bool fullscreenActive() const { return fullscreenActive_; }

    void startFocusWatch();
    // Takes the server's last answer and asks it again, without waiting for the new one.
    void refreshFocus();
    // The respect-Focus switch came on: read at the next check, as before the switch rested it.
    void focusRespectedAgain();
    bool focusActive() const { return focusActive_; }
    bool focusTimerRunning() const;
    void setDoNotDisturbProbe(std::shared_ptr<DoNotDisturbProbe> probe);

    void setHotkeyEnabled(bool on);
    bool hotkeyOn() const { return hotkeyOn_; }
    const QList<quint32>& hotKeyRefs() const { return hotKeyRefs_; }
    // The keyboard focus of another program is in a text field.
    bool isEditingText() const;

private:
    void applyFocus();
    void installHotkeyHandler();
    QList<quint32> registerHotkeys();
    void unregisterHotkeys(const QList<quint32>& refs);

    // Clicks and Escape outside the app come from one X input monitor, the local key rules from
    // one application event filter.
    QPointer<GlobalInputMonitor> inputMonitor_;
    QPointer<NotchKeyFilter> keyFilter_;
    QPointer<NotchPointerClock> pointerClock_;
    QPointer<FullScreenWatch> fullScreenWatch_;
    QPointer<QTimer> fullscreenTimer_;
    bool fullscreenActive_ = false;
    std::shared_ptr<DoNotDisturbProbe> doNotDisturb_;
    QPointer<QTimer> focusTimer_;
    bool focusActive_ = false;
    bool hotkeyOn_ = false;
    bool handlerInstalled_ = false;
    QList<quint32> hotKeyRefs_;
    QPointer<X11GlobalHotkeys> hotkeys_;
    QPointer<PortalGlobalShortcuts> portalShortcuts_;
    QPointer<AtspiFocusWatch> focusWatch_;
};
