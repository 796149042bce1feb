#include "agents/MenuAgentsModel.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"
#include "platform/X11GlobalHotkeys.h"

#include <QBuffer>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <X11/keysym.h>

// The global hot keys, all on Control+Alt, and the screenshot the camera button stages.

namespace {
using HK = NotchController::HK;

// The rows in registration order; each maps to the keysym of its key on any layout.
const QList<X11GlobalHotkeys::Row>& hotkeyTable() {
    static const QList<X11GlobalHotkeys::Row> rows = {
        {quint32(HK::toggleInput), XK_space},  {quint32(HK::reply), XK_r},
        {quint32(HK::voice), XK_v},            {quint32(HK::speakReplies), XK_s},
        {quint32(HK::nextAgent), XK_a},        {quint32(HK::previousAgent), XK_a, true},
        {quint32(HK::close), XK_period},       {quint32(HK::openSession), XK_o},
        {quint32(HK::agent1), XK_1},           {quint32(HK::agent2), XK_2},
        {quint32(HK::agent3), XK_3},           {quint32(HK::agent4), XK_4},
        {quint32(HK::agent5), XK_5},           {quint32(HK::agent6), XK_6},
        {quint32(HK::agent7), XK_7},           {quint32(HK::agent8), XK_8},
        {quint32(HK::agent9), XK_9},
    };
    return rows;
}
} // namespace

void NotchController::installHotkeyHandler() {
    hotkeys_ = new X11GlobalHotkeys({}, this);
    connect(hotkeys_, &X11GlobalHotkeys::pressed, this, &NotchController::hotkeyFired);
    connect(hotkeys_, &X11GlobalHotkeys::released, this, [](quint32) {
        // Releasing the voice key ends the recording once voice messages arrive; other releases do nothing.
    });
}

QList<quint32> NotchController::registerHotkeys() {
    if (!hotkeys_) return {};
    return hotkeys_->grab(hotkeyTable());
}

void NotchController::unregisterHotkeys(const QList<quint32>& refs) {
    if (hotkeys_) hotkeys_->ungrab(refs);
}

void NotchController::hotkeyFired(quint32 id) {
    MenuAgentsModel* agents = MenuAgentsModel::shared();
    switch (HK(id)) {
    case HK::toggleInput:
        if (isEditingText()) return;
        setMode(state_->mode() == NotchMode::input ? NotchMode::collapsed : NotchMode::input);
        return;
    case HK::reply: startReply(); return;
    case HK::voice: return; // the voice pane arrives with the voice messages
    case HK::nextAgent: hotkeyCycleAgent(1); return;
    case HK::previousAgent: hotkeyCycleAgent(-1); return;
    case HK::close:
        if (state_->mode() == NotchMode::input) setMode(NotchMode::collapsed);
        else if (state_->presence()) dismissPresence();
        return;
    case HK::openSession: return; // opening a pill's session arrives with the presence pills
    case HK::speakReplies:
        state_->setSpeakOn(!state_->speakOn());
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
    if (!item || item->notice) return; // meeting capture arrives with the meetings
    if (item->kind == NotchPresenceItem::Kind::mention && state_->meetingHostAgent() == item->agentId &&
        state_->meetingId()) {
        state_->setMeetingEndedFor(item->agentId);
        state_->setMeetingEndedId(state_->meetingId());
        state_->setMeetingAttachLive(true);
    }
    state_->setReplyTo(item);
    setMode(NotchMode::input);
}

void NotchController::hotkeyCycleAgent(int step) {
    if (state_->replyTo()) state_->setReplyTo(std::nullopt);
    MenuAgentsModel::shared()->cycleAgent(step);
}

// Linux has no accessibility permission to ask for; without a reading of the focused element,
// the user counts as not typing elsewhere and the hot key always toggles.
bool NotchController::isEditingText() const { return false; }

// The screen under the pointer, grabbed in memory: no helper program and no temporary file.
void NotchController::captureScreenshot() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QImage image = screen ? screen->grabWindow(0).toImage() : QImage();
    if (!image.isNull()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (image.save(&buffer, "PNG")) state_->setPendingShot(png);
    }
    if (panel_) panel_->makeKeyAndOrderFront();
}
