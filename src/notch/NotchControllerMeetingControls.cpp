// What the user does to a meeting from the notch: pause, resume, stop, reply with its transcript,
// its folder, and starting a new capture.
#include "agents/MenuAgentsModel.h"
#include "app/AppSettings.h"
#include "app/EngineRequest.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"
#include "platform/AppPaths.h"
#include "platform/FileReveal.h"
#include "platform/UrlOpener.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

namespace {
// The bounds that dragMeetingGrip keeps the meeting height within.
constexpr qreal kMeetingHeightMin = 48;
constexpr qreal kMeetingHeightMax = 290;

// An id that names exactly one folder below its parent.
bool isSingleSegment(const QString& id) {
    // "a/b", ".." and an empty id are refused, while "..a" passes as an ordinary name. The
    // backslash is a separator on Windows, and a null character would end the path early in system
    // calls.
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..") && !id.contains(QLatin1Char('/')) &&
           !id.contains(QLatin1Char('\\')) && !id.contains(QChar(0));
}
} // namespace

// Changes the pause state here first and then tells the engine, so the clock reacts without
// waiting for the network.
void NotchController::controlMeeting(const QString& action) {
    if (!settings_ || !state_->meetingHostAgent()) return;
    if (action == QLatin1String("pause")) setMeetingPaused(true);
    else if (action == QLatin1String("resume")) setMeetingPaused(false);

    const QString path =
        QStringLiteral("agents/%1/meeting/control").arg(EngineRequest::segment(*state_->meetingHostAgent()));
    // Without a known id the word "live" stands in, as it does in meetingFolder.
    const QJsonObject body{{QStringLiteral("action"), action},
                           {QStringLiteral("meetingId"), state_->meetingId().value_or(QStringLiteral("live"))}};
    // The reply is ignored. If the request fails, the local pause state stands until a state
    // message or a live check brings the engine's own.
    EngineRequest::postJson(this, EngineRequest::make(*settings_, path, meetingTimings_.controlTimeoutMs),
                            QJsonDocument(body), [](const EngineRequest::Reply&) {});

    // Only hides the transcript. Lines, clock and timers stay until endMeeting runs, on the
    // engine's word or on expiry.
    if (action == QLatin1String("stop")) state_->setShowMeeting(false);
}

// Takes the keyboard only when the transcript opens, not when it closes.
void NotchController::toggleMeeting() {
    if (!state_->meetingHostAgent()) return;
    state_->setShowMeeting(!state_->showMeeting());
    reposition();
    if (state_->showMeeting()) {
        later([this] {
            if (panel_) panel_->makeKeyAndOrderFront();
        });
    }
}

// Fills the same fields as a finished meeting, with the live flag set to tell the two apart. Does
// nothing while the host's brain is paused.
void NotchController::replyToLiveMeeting() {
    const auto host = state_->meetingHostAgent();
    if (!host || MenuAgentsModel::shared()->brainPausedAgentIds().contains(*host)) return;
    state_->setMeetingEndedFor(host);
    state_->setMeetingEndedId(state_->meetingId());
    state_->setMeetingAttachLive(true);
    MenuAgentsModel::shared()->setOnTopId(*host);
    state_->setShowMeeting(false);
    // Opening the input keeps the fields set above; collapsing it is what clears them.
    setMode(NotchMode::input);
}

// The id comes as an argument because endMeeting has already cleared it from the state. Closing
// the input drops the link to the meeting through setMode and touches no files.
void NotchController::promptPostMeeting(const QString& agentId, const std::optional<QString>& meetingId) {
    state_->setMeetingEndedFor(agentId);
    state_->setMeetingEndedId(meetingId);
    MenuAgentsModel::shared()->setOnTopId(agentId);
    flash(QStringLiteral("🎙 meeting saved — its transcript rides along with your command (esc = just keep it)"), 3.5);
    setMode(NotchMode::input);
}

// An empty result means there is no host or an id was refused, and the caller must not use it as a
// path.
QString NotchController::meetingFolder() const {
    const auto host = state_->meetingHostAgent();
    const QString meeting = state_->meetingId().value_or(QStringLiteral("live"));
    // Engine ids are outside input: each must stay one folder name, never a way up or across.
    if (!host || !isSingleSegment(*host) || !isSingleSegment(meeting)) return {};
    return QDir(AppPaths::agentsHome()).filePath(*host + QStringLiteral("/workspace/files/meetings/") + meeting);
}

void NotchController::revealMeetingFolder() {
    if (!settings_ || !state_->meetingHostAgent()) return;
    // With a remote engine the folder lies on another computer, so a path built here would point
    // at nothing or at the wrong files.
    if (settings_->isRemote()) {
        const QString host = settings_->baseURL().host();
        flash(QStringLiteral("🎙 meeting files are saved on the engine's computer (%1)")
                  .arg(host.isEmpty() ? QStringLiteral("remote") : host),
              2.5);
        return;
    }
    const QString folder = meetingFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        flash(QStringLiteral("🎙 no meeting files yet — they appear after the first spoken words"), 2.2);
        return;
    }
    FileReveal::reveal(folder);
}

// A capture counts as running only when there is both a meeting agent and a host. The transcript
// is then opened if hidden; toggling it unchecked would close one already open.
void NotchController::startMeetingCapture() {
    if (!state_->meetingAgents().isEmpty() && state_->meetingHostAgent()) {
        if (!state_->showMeeting()) toggleMeeting();
        flash(QStringLiteral("🎙 a meeting is already recording — stop it first"), 2.2);
        return;
    }
    openCapturePage();
}

void NotchController::openCapturePage() {
    if (!settings_) return;
    if (!MenuAgentsModel::shared()->onTopAgent()) return;
    // Under the base address's own path, as the engine's API is; the top agent as the one query item.
    const QUrl address = MenuAgentsModel::shared()->captureURL(settings_->baseURL(), false);
    if (!address.isValid() || address.isRelative()) return;
    // The message appears only when the browser call reports success.
    if (openInBrowser(address)) flash(QStringLiteral("🎙 opening meeting capture…"), 1.8);
}

// An opener that has been set takes the place of the system's browser call.
bool NotchController::openInBrowser(const QUrl& url) {
    return browserOpener_ ? browserOpener_(url) : UrlOpener::openInBrowser(url);
}

// The translation is the whole distance since the drag began, not a step, so it is added to the
// remembered starting height. From 200, moves of 40 and then 60 give 240 and 260, and 150 stops at
// 290.
void NotchController::dragMeetingGrip(qreal translation) {
    if (!meetingDragStart_) meetingDragStart_ = state_->meetingHeight();
    state_->setMeetingHeight(std::min(std::max(*meetingDragStart_ + translation, kMeetingHeightMin), kMeetingHeightMax));
    repositionNow();
}

// Must follow each drag, or the next one would measure from the old starting height.
void NotchController::endMeetingGripDrag() { meetingDragStart_.reset(); }
