#pragma once
#include "agents/NotchEventPrefs.h"

#include <QString>

// What the agents model asks of the notch controller. The app's link (defined with the notch)
// goes to the shared controller; tests hand the model a recording one.
class NotchLink {
public:
    virtual ~NotchLink() = default;

    virtual void setHotkeyEnabled(bool on) = 0;
    virtual void agentSwitched() = 0;
    virtual void flash(const QString& text, double seconds) = 0;
    // Marks the flash on show as the top agent's offline notice (after flash(), which clears it).
    virtual void setFlashOffline(bool on) = 0;
    virtual void stopReplyWatch() = 0;
    virtual NotchEventPrefs eventPrefs() const = 0;
    virtual void setEventPrefs(const NotchEventPrefs& prefs) = 0;
    virtual void reposition(bool animated) = 0;
    virtual void refreshFullscreen() = 0;

    // Forwards to the shared notch controller.
    static NotchLink& shared();
};
