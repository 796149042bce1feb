/*
 * Sends what the quick input holds and plays the effect that confirms it. sendWithFx is the
 * guarded way in: it checks that there is something to send and someone to receive it, calls
 * dispatch, then schedules the effect. dispatch answers into a thread if the open reply names one;
 * otherwise it sends text, attachments and any attached meeting to one agent. Both paths end in
 * finishConversationReply, which clears the open reply, so whatever depends on that reply must be
 * read first.
 */
#include "common/Graphemes.h"
#include "agents/MenuAgentsModel.h"
#include "app/AppSettings.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"
#include "platform/UserDefaults.h"

#include <QTimer>

// The notch's send path: what the quick input hands to the agents model, and the send effect.

namespace {
const QString kNotchSessionsKey = QStringLiteral("notchSessions");
// Both limits apply to a live transcript: first the last 40 lines are taken, then the joined text
// is cut to its last 4000 characters.
constexpr int kMeetingLinesKept = 40;
constexpr int kMeetingCharsKept = 4000;

// The send effect's timeline, in milliseconds after the send.
constexpr int kFlyMs = 0;
constexpr int kCollapseMs = 360;
// Times count from the send, not from the step before. Without a notch the check stands from 1360
// to 2360, one second, and the last reposition follows 260 ms after it is hidden.
constexpr int kCheckMs = 1360;
constexpr int kHideMs = 2360;
constexpr int kLastRepositionMs = 2620;

bool presentNonEmpty(const std::optional<QString>& value) { return value && !value->isEmpty(); }

QString trimmedOfSpaceAndLines(const QString& text) { return text.trimmed(); }

// Counts whole graphemes, so an emoji made of several code units is not cut in half. With count 3,
// "abcde" gives "cde".
QString lastCharacters(const QString& text, int count) {
    const QStringList characters = graphemes(text);
    if (characters.size() <= count) return text;
    return characters.mid(characters.size() - count).join(QString());
}
} // namespace

// Null means the message goes to an agent as usual; a value means it goes into an existing thread.
// Callers rely on both ids having text when a value comes back.
std::optional<NotchController::Conversation> NotchController::replyConversation() const {
    const auto& reply = state_->replyTo();
    if (!reply || !presentNonEmpty(reply->channel) || !presentNonEmpty(reply->threadId)) return std::nullopt;
    return Conversation{reply->agentId, *reply->channel, *reply->threadId};
}

// Without a conversation the result is an invalid QVariant, which QML sees as undefined and can
// test directly.
QVariant NotchController::replyConversationForQml() const {
    const auto conversation = replyConversation();
    if (!conversation) return {};
    return QVariantMap{{"agentId", conversation->agentId},
                       {"channel", conversation->channel},
                       {"threadId", conversation->threadId}};
}

// Null means the send may go ahead. A thread reply passes without a look at the agent's host or
// model.
std::optional<QString> NotchController::undeliverableReason() const {
    if (replyConversation()) return std::nullopt;
    const QString target = dispatchTarget();
    if (target.isEmpty()) return QStringLiteral("⚠︎ no agent to send to — your message stays here");
    MenuAgentsModel* agents = MenuAgentsModel::shared();
    for (const MenuAgent& agent : agents->agents()) {
        if (agent.id != target) continue;
        // An unknown host state counts as online, so a missing report does not block a send.
        if (agent.hostOffline.value_or(false))
            return QStringLiteral("⚠︎ %1 is offline — your message stays here").arg(agent.displayName);
        if (agents->brainPausedAgentIds().contains(target))
            return QStringLiteral("⚠︎ %1's offline model is paused — your message stays here").arg(agent.displayName);
    }
    // A target that is not in the roster also ends here and is not held back.
    return std::nullopt;
}

// False tells the caller that the message was not sent and should stay in the input. True covers
// both a send and the case of nothing to send.
bool NotchController::sendWithFx(const QString& text) {
    // Nothing to send plays no effect either: the check would report a send that never happened.
    const bool meetingGoes = !replyConversation() && meetingGoesTo(dispatchTarget());
    // A screenshot, a file or an attached meeting is enough without text. Text of spaces and line
    // breaks alone does not count.
    const bool somethingToSend = !trimmedOfSpaceAndLines(text).isEmpty() || state_->pendingShot() ||
                                 !state_->pendingFiles().isEmpty() || meetingGoes;
    if (!somethingToSend) return true;
    if (const auto reason = undeliverableReason()) {
        flash(*reason, 2.5);
        return false;
    }
    // Comes after the checks above because it clears the open reply, on which the target and the
    // conversation depend.
    dispatch(text);
    // Even with a delay of zero this runs once control is back in the event loop, after the caller
    // has finished. Passing this as context drops the timers if the controller is destroyed first.
    QTimer::singleShot(kFlyMs, this, [this] { state_->setSendFx(SendFx::fly); });
    QTimer::singleShot(kCollapseMs, this, [this] {
        setMode(NotchMode::collapsed);
        reposition();
        // Read again when the timer fires, 360 ms after the send.
        if (!state_->hasNotch()) return;
        state_->setSendFx(SendFx::none);
    });
    // Without a notch the check is shown where the input was; with one the sequence ended above.
    const bool notched = state_->hasNotch();
    if (notched) return true;
    QTimer::singleShot(kCheckMs, this, [this] {
        state_->setSendFx(SendFx::check);
        reposition();
    });
    QTimer::singleShot(kHideMs, this, [this] { state_->setSendFx(SendFx::none); });
    QTimer::singleShot(kLastRepositionMs, this, [this] { reposition(); });
    return true;
}

// A thread reply takes the text alone and returns early, so pending attachments are neither sent
// nor cleared on that path.
void NotchController::dispatch(const QString& text) {
    if (!settings_) return;
    MenuAgentsModel* agents = MenuAgentsModel::shared();
    if (const auto conversation = replyConversation()) {
        agents->sendToConversation(conversation->agentId, conversation->channel, conversation->threadId, text,
                                   settings_);
        finishConversationReply(conversation->agentId);
        return;
    }
    // A copy, not a reference: finishConversationReply resets the reply, and its session id is
    // still needed after that.
    const std::optional<NotchPresenceItem> reply = state_->replyTo();
    const QString target = dispatchTarget();
    if (target.isEmpty()) return;

    QList<MenuAgentsModel::Image> images;
    if (const auto& shot = state_->pendingShot()) images.append({*shot, QStringLiteral("image/png")});
    QString message = text;
    // Must run before the meeting fields are cleared below. A meeting without an id is called
    // "live" in the text.
    if (meetingGoesTo(target)) message += meetingBlock(state_->meetingEndedId().value_or(QStringLiteral("live")));
    QList<MenuAgentsModel::File> files;
    for (const PendingFile& file : state_->pendingFiles()) files.append({file.name, file.data});

    agents->dispatch(target, message, images, files, reply ? reply->sessionId : std::nullopt, state_->inputFolder(),
                     std::nullopt, settings_);

    // Cleared only after the model has been given the values, so the next send starts empty.
    // Resetting meetingEndedFor makes meetingGoesTo false, so one meeting is attached to one
    // message.
    state_->setInputFolder(std::nullopt);
    state_->setPendingShot(std::nullopt);
    state_->setPendingFiles({});
    state_->setMeetingEndedFor(std::nullopt);
    state_->setMeetingEndedId(std::nullopt);
    state_->setMeetingAttachLive(false);
    finishConversationReply(target);
    rememberNotchSession(reply ? reply->sessionId : std::nullopt);
    beginReplyWatch(target);
}

// The open reply's agent comes before the top agent. The result may be empty, and callers test for
// that.
QString NotchController::dispatchTarget() const {
    const auto& reply = state_->replyTo();
    return reply ? reply->agentId : topAgentId();
}

// The attached meeting rides along to its own agent, never with a reply to a reply pill.
bool NotchController::meetingGoesTo(const QString& target) const {
    const auto& reply = state_->replyTo();
    const bool mayCarryMeeting = !reply || reply->kind == NotchPresenceItem::Kind::mention;
    return mayCarryMeeting && !target.isEmpty() && state_->meetingEndedFor() == target;
}

// Adds instructions, not the recording. An ended meeting is named by its transcript path; a live
// one also brings its latest lines, because the full transcript lands later.
QString NotchController::meetingBlock(const QString& meetingId) const {
    if (!state_->meetingAttachLive()) {
        return QStringLiteral("\n\n[Attached meeting: the recording that just ended. Full transcript: files/meetings/") +
               meetingId +
               QStringLiteral("/transcript.md in your workspace (audio segments beside it). Read it before answering.]");
    }
    const QList<MeetingLine>& lines = state_->meetingLines();
    QStringList rendered;
    // With 100 lines the loop starts at 60; with 10 the difference is -30 and max lifts it to 0.
    // The signed type is what makes that negative value possible.
    for (qsizetype i = std::max<qsizetype>(0, lines.size() - kMeetingLinesKept); i < lines.size(); ++i) {
        const MeetingLine& line = lines[i];
        rendered.append(line.time.isEmpty() ? line.text : QStringLiteral("[%1] %2").arg(line.time, line.text));
    }
    // The character cut comes after the joining, so the first line kept may start in its middle.
    // The surrounding sentences are not counted in the limit.
    return QStringLiteral("\n\n[Live meeting context: a meeting is RECORDING right now (id ") + meetingId +
           QStringLiteral("). Transcript so far (latest lines):\n") +
           lastCharacters(rendered.join(QLatin1Char('\n')), kMeetingCharsKept) +
           QStringLiteral("\nWhen it ends, the full transcript lands at files/meetings/") + meetingId +
           QStringLiteral("/transcript.md in your workspace.]");
}

// Takes the answered item out of presence_ before the reply is reset, since the reply is what
// identifies it. The time stored here is what lastAddressed returns.
void NotchController::finishConversationReply(const QString& agentId) {
    if (const auto reply = state_->replyTo()) presence_->takeRepliedItem(*reply);
    state_->setReplyTo(std::nullopt);
    presence_->setFocusHeld(true);
    notchAgentsRecent_.insert(agentId, now());
}

// Asks the agent about the thread instead of writing into it: the thread goes along as the origin
// and no session id is given. Blank text returns early and leaves the reply open.
void NotchController::askAgentAboutConversation(const QString& text) {
    const auto conversation = replyConversation();
    const QString trimmed = trimmedOfSpaceAndLines(text);
    if (!settings_ || !conversation || trimmed.isEmpty()) return;
    MenuAgentsModel::shared()->dispatch(conversation->agentId, trimmed, {}, {}, std::nullopt, std::nullopt,
                                        MenuAgentsModel::Origin{conversation->channel, conversation->threadId},
                                        settings_);
    finishConversationReply(conversation->agentId);
}

// With A, B, C remembered, remembering A again gives B, C, A. A null or empty id is ignored.
void NotchController::rememberNotchSession(const std::optional<QString>& sessionId) {
    if (!sessionId || sessionId->isEmpty()) return;
    const QString uuid = notchSessionUuid(*sessionId);
    // The newest sessions are the ones kept: a session remembered again moves to the end.
    notchSessionOrder_.removeAll(uuid);
    notchSessionOrder_.append(uuid);
    notchSessions_.insert(uuid);
    storeNotchSessions();
}

// Writes the tail of the list: with two entries over the limit, from is 2 and the two oldest are
// left out. The lists in memory are not shortened.
void NotchController::storeNotchSessions() {
    const qsizetype from = std::max<qsizetype>(0, notchSessionOrder_.size() - kNotchSessionsStored);
    defaults_->setValue(kNotchSessionsKey, QVariant(notchSessionOrder_.mid(from)));
}

// An agent not yet addressed gives a null QDateTime, so callers must check validity before
// comparing.
QDateTime NotchController::lastAddressed(const QString& agentId) const { return notchAgentsRecent_.value(agentId); }
