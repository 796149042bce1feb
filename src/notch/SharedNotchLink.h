#pragma once
#include "agents/NotchLink.h"

// The agents model's link to the app's one notch controller (`NotchLink::shared()`).
class SharedNotchLink final : public NotchLink {
public:
    void setHotkeyEnabled(bool on) override;
    void agentSwitched() override;
    void flash(const QString& text, double seconds) override;
    void setFlashOffline(bool on) override;
    void stopReplyWatch() override;
    NotchEventPrefs eventPrefs() const override;
    void setEventPrefs(const NotchEventPrefs& prefs) override;
    void reposition(bool animated) override;
    void refreshFullscreen() override;
};
