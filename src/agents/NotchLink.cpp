/*
 * Turns each call on the link into the same call on the shared notch controller, which is looked
 * up anew every time, so nothing about it is kept here.
 */
#include "agents/NotchLink.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"

namespace {

class SharedNotchLink final : public NotchLink {
public:
    void setHotkeyEnabled(bool on) override { notch()->setHotkeyEnabled(on); }
    void agentSwitched() override { notch()->agentSwitched(); }
    void flash(const QString& text, double seconds) override { notch()->flash(text, seconds); }
    void setFlashOffline(bool on) override { notch()->state()->setFlashOffline(on); }
    void stopReplyWatch() override { notch()->stopReplyWatch(); }
    NotchEventPrefs eventPrefs() const override { return notch()->eventPrefs(); }
    void setEventPrefs(const NotchEventPrefs& prefs) override { notch()->setEventPrefs(prefs); }
    void reposition(bool animated) override { notch()->reposition(animated); }
    void refreshFullscreen() override { notch()->refreshFullscreen(); }

private:
    static NotchController* notch() { return NotchController::shared(); }
};

} // namespace

NotchLink& NotchLink::shared() {
    // Made on the first call and then the same object for every caller; it has no fields, so it
    // holds no state of its own.
    static SharedNotchLink link;
    return link;
}
