#include "agents/MenuAgentsModel.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"
#include "platform/AtspiFocusWatch.h"
#include "platform/PortalGlobalShortcuts.h"
#include "platform/ScreenCapture.h"
#include "platform/X11GlobalHotkeys.h"

#include <QHash>
#include <QGuiApplication>

// The global hot keys, all on Control+Alt, and the screenshot the camera button stages.

namespace {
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

// X11 key grabs where Qt runs on X11; otherwise the desktop portal's shortcuts where it has them.
void NotchController::installHotkeyHandler() {
    focusWatch_ = new AtspiFocusWatch(QStringLiteral("org.a11y.Bus"), this);
    hotkeys_ = new X11GlobalHotkeys({}, this);
    if (hotkeys_->isAvailable()) {
        connect(hotkeys_, &X11GlobalHotkeys::pressed, this, &NotchController::hotkeyFired);
        // The voice key is held to talk: its release ends the recording.
        connect(hotkeys_, &X11GlobalHotkeys::released, this, [this](quint32 id) { if (HK(id) == HK::voice) endVoice(); });
        connect(hotkeys_, &X11GlobalHotkeys::regrabbed, this, [this](const QList<quint32>& ids) {
            if (hotkeyOn_) hotKeyRefs_ = ids;
        });
        return;
    }
    delete hotkeys_;
    // Whether the bus has the portal is learnt from its answer to the first bind.
    auto* portal = new PortalGlobalShortcuts(QDBusConnection::sessionBus(), QString::fromLatin1(PortalGlobalShortcuts::kService), this);
    portalShortcuts_ = portal;
    connect(portal, &PortalGlobalShortcuts::pressed, this, [this](const QString& id) { hotkeyFired(id.toUInt()); });
    connect(portal, &PortalGlobalShortcuts::released, this, [this](const QString& id) { if (HK(id.toUInt()) == HK::voice) endVoice(); });
    connect(portal, &PortalGlobalShortcuts::bound, this, [this](const QStringList& ids) {
        if (!hotkeyOn_) return;
        hotKeyRefs_.clear();
        for (const QString& id : ids) hotKeyRefs_.append(id.toUInt());
    });
}

QList<quint32> NotchController::registerHotkeys() {
    if (hotkeys_) return hotkeys_->grab(hotkeyTable());
    if (!portalShortcuts_) return {};
    // The portal answers later and may leave rows out; until it does, every row counts as asked for.
    portalShortcuts_->bind(portalTable());
    QList<quint32> ids;
    for (const HotkeyRow& row : hotkeyRows()) ids.append(quint32(row.id));
    return ids;
}

void NotchController::unregisterHotkeys(const QList<quint32>& refs) {
    if (hotkeys_) hotkeys_->ungrab(refs);
    if (portalShortcuts_) portalShortcuts_->close();
}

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
        else if (lastAnswer_) openSession(lastAnswer_->agentId, lastAnswer_->sessionId);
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

void NotchController::hotkeyCycleAgent(int step) {
    if (state_->replyTo()) state_->setReplyTo(std::nullopt);
    MenuAgentsModel::shared()->cycleAgent(step);
}

// The focused element of another program, as the accessibility bus reports it. Linux has no
// accessibility permission to ask for: without the bus the user counts as not typing and the hot
// key always toggles. The overlay's own field never counts.
bool NotchController::isEditingText() const {
    if (panel_ && panel_->window() && QGuiApplication::focusWindow() == panel_->window()) return false;
    return focusWatch_ && focusWatch_->editingText();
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
