// Agent questions on the card: where they come from, stepping through them, and the answers; and
// the question blocks inside the texts agents send through the presence queue.
#include "notch/NotchQuestions.h"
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
// Put before the answers only when they go out as a chat message. The engine's answer request
// carries the bare answer text.
const QString kChatHeading = QStringLiteral("My answers to your questions:\n\n");
} // namespace

// A question passes the user's preference gates, then the on-screen gate, then the duplicate
// checks, and only then reaches present(). For an agent under reply watch the first two stages are
// skipped, but the duplicate checks still apply.
void NotchQuestions::handleCliAsk(const QString& agentId, const QString& sessionId, const QString& askId,
                                   const QList<NotchAsk::Q>& questions) {
    if (questions.isEmpty()) return;
    // The user has just messaged this agent from the notch: its question comes through every gate.
    const bool answeringUser = notch_.replyWatchAgent() == agentId;
    if (!answeringUser) {
        if (!notch_.eventPrefs().asks || notch_.isAgentMuted(agentId) || !notch_.scopeAllows(agentId, sessionId))
            return;
        // This path leaves before anything is recorded, so a question sent as a notification does
        // not count as shown and can still open a card if it is asked again.
        if (!notch_.onScreenAllowed()) return notifyCliAsk(agentId, sessionId, questions.first().question);
    }
    // One card at a time: an ask arriving while another is open is dropped, not queued. It is not
    // marked as seen either, so a repeat can open later.
    if (state().ask()) return;
    // The prefix marks the id as a command-line ask in the set shared with engine escalations:
    // askId "42" becomes "cli-42", the same form dismiss() stores.
    const QString escalationId = QStringLiteral("cli-") + askId;
    if (dismissedAskIds_.contains(escalationId)) return;
    // Catches the same questions coming back under a different askId, which the id check above
    // would let through.
    if (seenAskKeys_.contains(NotchController::askContentKey(questions))) return;
    // The session is filled in even when none was given, because submit() takes a present
    // cliSessionId as the sign to answer by chat message instead of by escalation.
    const QString session = sessionId.isEmpty() ? QStringLiteral("cli-last") : sessionId;
    present(NotchAsk{escalationId, agentId, questions, session}, false);
}

// The overlay may not show anything now: the question becomes a system notification.
void NotchQuestions::notifyCliAsk(const QString& agentId, const QString& sessionId, const QString& question) {
    // Stays as the title when no listed agent has this id.
    QString name = QStringLiteral("An agent");
    for (const MenuAgent& agent : MenuAgentsModel::shared()->agents()) {
        if (agent.id != agentId) continue;
        name = agent.displayName;
        break;
    }
    QVariantMap extra{{QStringLiteral("agentId"), agentId}};
    if (!sessionId.isEmpty()) extra.insert(QStringLiteral("sessionId"), sessionId);
    notch_.notifyOs(name + QStringLiteral(" has a question"), question, extra);
}

// Asks the engine for the agent's open escalations. The card opens later, from the reply callback,
// so the conditions tested here are tested again there.
void NotchQuestions::pollAsk(const QString& agentId) {
    if (!notch_.settings() || state().ask()) return;
    const QString path = QStringLiteral("agents/%1/escalations").arg(EngineRequest::segment(agentId));
    EngineRequest::get(this, EngineRequest::make(*notch_.settings(), path, kEscalationsTimeoutMs),
                       [this, agentId](const EngineRequest::Reply& reply) {
                           const auto offered = NotchController::escalationAskFromReply(reply.body, agentId);
                           // The state may have moved on while the request ran.
                           if (!offered || state().ask() || dismissedAskIds_.contains(offered->ask.escalationId)) {
                               return;
                           }
                           present(offered->ask, offered->otherOpen);
                       });
}

// Every source of questions ends here. Recording the content key first is what keeps a later
// command-line ask or reply block with the same questions from opening a second card.
void NotchQuestions::present(const NotchAsk& ask, bool otherOpen) {
    seenAskKeys_.insert(NotchController::askContentKey(ask.questions));
    // A step still scheduled by the previous card would otherwise advance this one.
    if (pickWork_) pickWork_->stop();
    state().setAskStep(0);
    // One slot for each question: three questions give three empty pick sets and, below, three
    // empty texts. These are reset before setAsk() so that the new card never stands beside the
    // old card's answers.
    state().setAskPicks(QList<QSet<int>>(ask.questions.size()));
    state().setAskCustom(QStringList(ask.questions.size(), QString()));
    state().setAskOtherOpen(otherOpen);
    state().setAsk(ask);
    later([this] {
        notch_.reposition();
        if (notch_.panel()) notch_.panel()->makeKeyAndOrderFront();
    });
}

// Takes a number counted from 1, while picks are stored from 0. With three options, 1 to 3 choose
// an option, 4 opens the free-text field, and 0 or 5 is ignored.
void NotchQuestions::pick(int number) {
    const auto& ask = state().ask();
    if (!ask || state().askStep() >= ask->questions.size()) return;
    const int step = state().askStep();
    const NotchAsk::Q& q = ask->questions[step];
    const int options = int(q.options.size());
    if (number < 1 || number > options + 1) return;
    // Any choice supersedes the step a single-choice pick has scheduled.
    if (pickWork_) pickWork_->stop();
    if (number == options + 1) {
        state().setAskOtherOpen(true);
        later([this] {
            if (notch_.panel()) notch_.panel()->makeKeyAndOrderFront();
        });
        return;
    }
    QList<QSet<int>> picks = state().askPicks();
    if (picks.size() <= step) picks.resize(step + 1);
    if (q.multi) {
        QSet<int>& set = picks[step];
        // Toggles the option: remove() returns false when it was not in the set, and then it is
        // added. A multiple-choice question does not move on by itself; advance() has to be
        // called.
        if (!set.remove(number - 1)) set.insert(number - 1);
        state().setAskPicks(picks);
        return;
    }
    // Replaces the whole set, so a second pick within the delay changes the choice instead of
    // adding to it.
    picks[step] = {number - 1};
    state().setAskPicks(picks);
    schedule(pickWork_, pickAdvanceMs_, [this] { advance(); });
}

void NotchQuestions::advance() {
    // Moving on before the pick timer fires must cancel it, or the card would step twice and skip
    // a question.
    if (pickWork_) pickWork_->stop();
    const auto& ask = state().ask();
    if (!ask) return;
    const int next = state().askStep() + 1;
    // With two questions, leaving step 1 gives next = 2, which is past the end, so the answers are
    // sent.
    if (next >= ask->questions.size()) return submit();
    state().setAskStep(next);
    // A question without options can only be answered in text, so its field starts open.
    state().setAskOtherOpen(ask->questions[next].options.isEmpty());
    notch_.reposition();
}

// Stores the text for the current step and moves on. Blank text is stored as an empty string and
// advances all the same; picks already made for the step are kept.
void NotchQuestions::submitCustom(const QString& text) {
    const int step = state().askStep();
    if (!state().ask() || step < 0 || step >= state().askCustom().size()) return;
    QStringList custom = state().askCustom();
    custom[step] = text.trimmed();
    state().setAskCustom(custom);
    // Has to come before advance(), which opens the field again when the next question has no
    // options.
    state().setAskOtherOpen(false);
    advance();
}

void NotchQuestions::submit() {
    if (!notch_.settings() || !state().ask()) return;
    // A copy, because clearing the ask in the state below would destroy the one referred to, and
    // its ids are still needed afterwards.
    const NotchAsk ask = *state().ask();
    const QString answers = NotchController::askAnswers(ask, state().askPicks(), state().askCustom());
    if (pickWork_) pickWork_->stop();
    if (ask.cliSessionId) {
        state().setAsk(std::nullopt);
        MenuAgentsModel::shared()->dispatch(ask.agentId, kChatHeading + answers, {}, {}, ask.cliSessionId,
                                            std::nullopt, std::nullopt, notch_.settings());
    } else {
        // Both ids are engine text: each goes into the path as one segment of its own.
        const QString path = QStringLiteral("agents/%1/escalations/%2/answer")
                                 .arg(EngineRequest::segment(ask.agentId), EngineRequest::segment(ask.escalationId));
        EngineRequest::postJson(this, EngineRequest::make(*notch_.settings(), path, kAnswerTimeoutMs),
                                QJsonDocument(QJsonObject{{QStringLiteral("answer"), answers}}),
                                [](const EngineRequest::Reply&) {});
        state().setAsk(std::nullopt);
        notch_.noteAgentAddressed(ask.agentId, notch_.now());
    }
    notch_.rewatchReply(ask.agentId);
    later([this] { notch_.reposition(); });
}

// Closes the card without sending an answer. The id is saved before the ask is cleared, since it
// cannot be read afterwards; it keeps the same ask from reopening.
void NotchQuestions::dismiss() {
    if (const auto& ask = state().ask()) dismissedAskIds_.insert(ask->escalationId);
    if (pickWork_) pickWork_->stop();
    state().setAsk(std::nullopt);
    later([this] { notch_.reposition(); });
}

// Without a question block the item comes back unchanged. An empty result means there is nothing
// to queue, either because a card opened or because the text held only the block.
std::optional<NotchPresenceItem> NotchQuestions::takeAskBlock(const NotchPresenceItem& item) {
    const auto questions = NotchController::parseAskFromReply(item.text);
    if (!questions) return item;
    const QString key = NotchController::askContentKey(*questions);
    // A direct reply may open a card even with asks turned off; a mention needs the preference.
    const bool mayOpen = item.kind == NotchPresenceItem::Kind::reply || notch_.eventPrefs().asks;
    if (!state().ask() && mayOpen && !seenAskKeys_.contains(key)) {
        const QString session = item.sessionId.value_or(QStringLiteral("cli-last"));
        // The id is built from the agent and the content key, so the same questions from the same
        // agent get the same id each time. The session is set, so the answer goes out as a chat
        // message.
        present(NotchAsk{QStringLiteral("reply-ask-") + item.agentId + QLatin1Char('-') + key, item.agentId,
                            *questions, session},
                   false);
        return std::nullopt;
    }
    // No card opens here, so the block is cut out and the pill shows just the surrounding text.
    const QString rest = NotchController::stripAskBlock(item.text);
    if (rest.isEmpty()) return std::nullopt;
    // Only the text changes: the channel and thread still say where a reply to it goes.
    NotchPresenceItem stripped = item;
    stripped.text = rest;
    return stripped;
}
