// What the global hot keys do, and the screenshot the camera button stages.
#include "agents/MenuAgentsModel.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"
#include "notch/NotchWatches.h"
#include "platform/ScreenCapture.h"

void NotchController::hotkeyFired(quint32 id) {
    MenuAgentsModel* agents = MenuAgentsModel::shared();
    switch (HK(id)) {
    case HK::toggleInput:
        if (isEditingText()) return;
        setMode(state_->mode() == NotchMode::input ? NotchMode::collapsed : NotchMode::input);
        return;
    case HK::reply: startReply(); return;
    case HK::voice: startVoice(); return;
    case HK::nextAgent: hotkeyCycleAgent(1); return;
    case HK::previousAgent: hotkeyCycleAgent(-1); return;
    case HK::close:
        if (state_->mode() == NotchMode::input) setMode(NotchMode::collapsed);
        else if (state_->presence()) dismissPresence();
        return;
    case HK::openSession:
        if (state_->presence()) openPresenceSession();
        else if (const auto& answer = lastAnswer()) openSession(answer->agentId, answer->sessionId);
        return;
    case HK::speakReplies:
        state_->setSpeakOn(!state_->speakOn());
        if (!state_->speakOn()) stopSpeech();
        flash(state_->speakOn() ? QStringLiteral("🔊 voice replies on") : QStringLiteral("🔇 voice replies off"), 1.8);
        return;
    default: break;
    }
    if (id < quint32(HK::agent1) || id > quint32(HK::agent9)) return;
    const qsizetype index = id - quint32(HK::agent1);
    if (index >= agents->agents().size()) return;
    state_->setReplyTo(std::nullopt);
    agents->setOnTopId(agents->agents().at(index).id);
    setMode(NotchMode::input);
}

void NotchController::startReply() {
    const auto item = state_->presence();
    if (!item) return startMeetingCapture();
    if (item->notice) return;
    if (item->kind == NotchPresenceItem::Kind::mention && state_->meetingHostAgent() == item->agentId &&
        state_->meetingId()) {
        state_->setMeetingEndedFor(item->agentId);
        state_->setMeetingEndedId(state_->meetingId());
        state_->setMeetingAttachLive(true);
    }
    state_->setReplyTo(item);
    setMode(NotchMode::input);
}

bool NotchController::isEditingText() const { return watches_->isEditingText(); }

void NotchController::hotkeyCycleAgent(int step) {
    if (state_->replyTo()) state_->setReplyTo(std::nullopt);
    MenuAgentsModel::shared()->cycleAgent(step);
}

// The camera button: the desktop's own capture where it offers one (the user picks the area), else
// the screen under the pointer; all of it off the GUI thread. A capture that brought nothing (a
// cancel, a file that is no picture) keeps the earlier one. Either way typing goes on.
void NotchController::captureScreenshot() {
    if (!screenCapture_) {
        const QString service = screenshotPortalService_.isEmpty() ? QString::fromLatin1(ScreenCapture::kPortalService)
                                                                   : screenshotPortalService_;
        screenCapture_ = new ScreenCapture(screenshotBus_ ? *screenshotBus_ : QDBusConnection::sessionBus(), service, this);
        connect(screenCapture_, &ScreenCapture::finished, this, &NotchController::stageScreenshot);
    }
    screenCapture_->capture();
}

void NotchController::useScreenshotPortalForTesting(const QDBusConnection& bus, const QString& service) {
    screenshotBus_ = bus;
    screenshotPortalService_ = service;
}

void NotchController::stageScreenshot(const QByteArray& png) {
    if (!png.isEmpty()) state_->setPendingShot(png);
    if (panel_) panel_->makeKeyAndOrderFront();
}
