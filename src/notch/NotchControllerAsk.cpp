// Agent questions on the card: where they come from, stepping through them, and the answers.
#include "agents/MenuAgentsModel.h"
#include "app/AppSettings.h"
#include "app/EngineRequest.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"

#include <QJsonObject>
#include <QTimer>

namespace {
constexpr int kEscalationsTimeoutMs = 3000;
constexpr int kAnswerTimeoutMs = 8000;
// Opens the chat message for a command-line session, where the answers arrive as ordinary user
// text. Escalation answers are posted without it.
const QString kChatHeading = QStringLiteral("My answers to your questions:\n\n");
} // namespace

// Shows a question raised in a command-line session, unless a gate stops it: preferences, mute and
// scope drop it, a blocked screen turns it into a notification, and an open card or an earlier
// showing ends it silently.
void NotchController::handleCliAsk(const QString& agentId, const QString& sessionId, const QString& askId,
                                   const QList<NotchAsk::Q>& questions) {
    if (questions.isEmpty()) return;
    // The user has just messaged this agent from the notch: its question comes through every gate.
    const bool answeringUser = replyWatch_ && replyWatch_->agentId == agentId;
    if (!answeringUser) {
        if (!eventPrefs_.asks || isAgentMuted(agentId) || !scopeAllows(agentId, sessionId)) return;
        // The question is not recorded as seen here, so the same one can still become a card if it
        // is raised again when the screen is free.
        if (!onScreenAllowed()) return notifyCliAsk(agentId, sessionId, questions.first().question);
    }
    if (state_->ask()) return;
    // The prefix keeps these ids apart from escalation ids in the shared set of dismissed ones:
    // ask "42" is stored as "cli-42".
    const QString escalationId = QStringLiteral("cli-") + askId;
    if (dismissedAskIds_.contains(escalationId)) return;
    // Compares the wording, not the id, so the same questions raised again under a new askId do
    // not bring the card back.
    if (seenAskKeys_.contains(askContentKey(questions))) return;
    // The session must be set to something even when unknown, because submitAsk picks the chat
    // route by its presence.
    const QString session = sessionId.isEmpty() ? QStringLiteral("cli-last") : sessionId;
    presentAsk(NotchAsk{escalationId, agentId, questions, session}, false);
}

// The overlay may not show anything now: the question becomes a system notification.
void NotchController::notifyCliAsk(const QString& agentId, const QString& sessionId, const QString& question) {
    // Used when the agent is not in the current list, so that the notification still has a
    // subject.
    QString name = QStringLiteral("An agent");
    for (const MenuAgent& agent : MenuAgentsModel::shared()->agents()) {
        if (agent.id != agentId) continue;
        name = agent.displayName;
        break;
    }
    QVariantMap extra{{QStringLiteral("agentId"), agentId}};
    if (!sessionId.isEmpty()) extra.insert(QStringLiteral("sessionId"), sessionId);
    notifyOs(name + QStringLiteral(" has a question"), question, extra);
}

// Fetches the agent's open escalations and shows the first suitable one. Unlike handleCliAsk it
// does not compare the wording; dismissed ids alone hold a question back.
void NotchController::pollAsk(const QString& agentId) {
    if (!settings_ || state_->ask()) return;
    const QString path = QStringLiteral("agents/%1/escalations").arg(EngineRequest::segment(agentId));
    EngineRequest::get(this, EngineRequest::make(*settings_, path, kEscalationsTimeoutMs),
                       [this, agentId](const EngineRequest::Reply& reply) {
                           const auto offered = escalationAskFromReply(reply.body, agentId);
                           // The state may have moved on while the request ran.
                           if (!offered || state_->ask() || dismissedAskIds_.contains(offered->ask.escalationId)) {
                               return;
                           }
                           presentAsk(offered->ask, offered->otherOpen);
                       });
}

// Picks and typed texts get one empty slot per question before setAsk publishes the card, so a
// reader of the new ask finds lists of matching length. Stopping the timer first keeps a step
// scheduled for the previous card from advancing this one.
void NotchController::presentAsk(const NotchAsk& ask, bool otherOpen) {
    seenAskKeys_.insert(askContentKey(ask.questions));
    if (askPickWork_) askPickWork_->stop();
    state_->setAskStep(0);
    state_->setAskPicks(QList<QSet<int>>(ask.questions.size()));
    state_->setAskCustom(QStringList(ask.questions.size(), QString()));
    state_->setAskOtherOpen(otherOpen);
    state_->setAsk(ask);
    later([this] {
        reposition();
        if (panel_) panel_->makeKeyAndOrderFront();
    });
}

// Choices are numbered from 1, with one extra for free text. With three options, 1 to 3 pick, 4
// opens the text field, and 0 or 5 is ignored.
void NotchController::askPick(int number) {
    const auto& ask = state_->ask();
    if (!ask || state_->askStep() >= ask->questions.size()) return;
    const int step = state_->askStep();
    const NotchAsk::Q& q = ask->questions[step];
    const int options = int(q.options.size());
    if (number < 1 || number > options + 1) return;
    // Any choice supersedes the step a single-choice pick has scheduled.
    if (askPickWork_) askPickWork_->stop();
    if (number == options + 1) {
        state_->setAskOtherOpen(true);
        later([this] {
            if (panel_) panel_->makeKeyAndOrderFront();
        });
        return;
    }
    QList<QSet<int>> picks = state_->askPicks();
    if (picks.size() <= step) picks.resize(step + 1);
    if (q.multi) {
        QSet<int>& set = picks[step];
        // Toggles the option: remove returns false when it was not picked, and it is then added.
        // Multiple choice does not advance by itself.
        if (!set.remove(number - 1)) set.insert(number - 1);
        state_->setAskPicks(picks);
        return;
    }
    picks[step] = {number - 1};
    state_->setAskPicks(picks);
    // The pause lets the user see the pick or change it; another pick within that time stops this
    // timer and starts a new one.
    schedule(askPickWork_, askPickAdvanceMs_, [this] { askAdvance(); });
}

void NotchController::askAdvance() {
    if (askPickWork_) askPickWork_->stop();
    const auto& ask = state_->ask();
    if (!ask) return;
    const int next = state_->askStep() + 1;
    // Past the last question the answers are sent, so a card with a single question submits on its
    // first advance.
    if (next >= ask->questions.size()) return submitAsk();
    state_->setAskStep(next);
    // A question without options can be answered in words alone, so its text field opens at once.
    state_->setAskOtherOpen(ask->questions[next].options.isEmpty());
    reposition();
}

// Stores the typed text for the current step and moves on. Picks already made stay, so the final
// answer can hold both; blank text is stored as empty and adds nothing.
void NotchController::askSubmitCustom(const QString& text) {
    const int step = state_->askStep();
    if (!state_->ask() || step < 0 || step >= state_->askCustom().size()) return;
    QStringList custom = state_->askCustom();
    custom[step] = text.trimmed();
    state_->setAskCustom(custom);
    state_->setAskOtherOpen(false);
    askAdvance();
}

void NotchController::submitAsk() {
    if (!settings_ || !state_->ask()) return;
    // A copy, because setAsk(std::nullopt) below clears the original while its ids are still
    // needed.
    const NotchAsk ask = *state_->ask();
    const QString answers = askAnswers(ask, state_->askPicks(), state_->askCustom());
    if (askPickWork_) askPickWork_->stop();
    // A command-line ask is answered by a chat message into its session; an escalation has an
    // answer endpoint of its own.
    if (ask.cliSessionId) {
        state_->setAsk(std::nullopt);
        MenuAgentsModel::shared()->dispatch(ask.agentId, kChatHeading + answers, {}, {}, ask.cliSessionId,
                                            std::nullopt, std::nullopt, settings_);
    } else {
        // Both ids are engine text: each goes into the path as one segment of its own.
        const QString path = QStringLiteral("agents/%1/escalations/%2/answer")
                                 .arg(EngineRequest::segment(ask.agentId), EngineRequest::segment(ask.escalationId));
        EngineRequest::postJson(this, EngineRequest::make(*settings_, path, kAnswerTimeoutMs),
                                QJsonDocument(QJsonObject{{QStringLiteral("answer"), answers}}),
                                [](const EngineRequest::Reply&) {});
        state_->setAsk(std::nullopt);
        notchAgentsRecent_.insert(ask.agentId, now());
    }
    // A watch already running moves to this agent and starts its time again, keeping its ticks.
    if (replyWatch_)
        replyWatch_ = ReplyWatch{ask.agentId, now()};
    else
        beginReplyWatch(ask.agentId);
    later([this] { reposition(); });
}

void NotchController::dismissAsk() {
    // Remembering the id keeps the next poll from offering the same question again. No answer is
    // sent, so the escalation stays open at the engine.
    if (const auto& ask = state_->ask()) dismissedAskIds_.insert(ask->escalationId);
    if (askPickWork_) askPickWork_->stop();
    state_->setAsk(std::nullopt);
    later([this] { reposition(); });
}
