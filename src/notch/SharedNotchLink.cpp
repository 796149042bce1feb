/*
 * Passes the agents model's requests on to the one shared NotchController, so the model can reach
 * the notch through the NotchLink interface alone. The controller is looked up again at each call
 * and nothing is kept here, so the link has no state to go stale.
 */
#include "notch/SharedNotchLink.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"

void SharedNotchLink::setHotkeyEnabled(bool on) { NotchController::shared()->setHotkeyEnabled(on); }
void SharedNotchLink::agentSwitched() { NotchController::shared()->agentSwitched(); }
void SharedNotchLink::flash(const QString& text, double seconds) { NotchController::shared()->flash(text, seconds); }
void SharedNotchLink::setFlashOffline(bool on) { NotchController::shared()->state()->setFlashOffline(on); }
void SharedNotchLink::stopReplyWatch() { NotchController::shared()->stopReplyWatch(); }
NotchEventPrefs SharedNotchLink::eventPrefs() const { return NotchController::shared()->eventPrefs(); }
void SharedNotchLink::setEventPrefs(const NotchEventPrefs& prefs) { NotchController::shared()->setEventPrefs(prefs); }
void SharedNotchLink::reposition(bool animated) { NotchController::shared()->reposition(animated); }
void SharedNotchLink::refreshFullscreen() { NotchController::shared()->refreshFullscreen(); }

// The agents model's default link is defined here, with the notch it reaches.
NotchLink& NotchLink::shared() {
    // Built at the first call and kept until the process ends, so the returned reference stays
    // valid for callers that store it.
    static SharedNotchLink link;
    return link;
}
