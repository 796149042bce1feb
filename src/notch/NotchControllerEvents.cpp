#include "common/AgentStatus.h"
#include "agents/MenuAgentsModel.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"

#include <QTimer>

namespace {
// The wing shows how many tool calls and sub-agents run: the latest few are all it needs, however
// many starts arrive without an end.
constexpr qsizetype kOpenIdsKept = 32;
const QSet<QString> kEditingTools{"Write", "Edit", "MultiEdit", "NotebookEdit"};
} // namespace

void NotchController::turnSettled(const QString& agentId) {
    files_->offerTurnFiles(agentId);
    QTimer::singleShot(presenceTimings().wingRemovalMs, this, [this, agentId] {
        if (!state_->wing().contains(agentId)) return;
        const auto agent = rosterAgent(agentId);
        // An agent that is busy again keeps its wing.
        if (agent && agentIsBusy(agent->status)) return;
        state_->removeWingActivity(agentId);
        wingOpenIds_.remove(agentId);
        reposition();
    });
}

void NotchController::handleTodos(const QString& agentId, int done, int total) {
    if (!scopeAllows(agentId, std::nullopt)) return;
    WingActivity activity = state_->wing().value(agentId);
    activity.todosDone = done;
    activity.todosTotal = total;
    state_->setWingActivity(agentId, activity);
    if (state_->meetingAgents().contains(agentId)) flashWingActivity();
    reposition();
}

void NotchController::handleActivity(const QString& agentId, const QString& phase, const QString& toolId,
                                     bool isSubagent, const std::optional<QString>& name,
                                     const std::optional<QString>& title, const std::optional<QString>& sessionId) {
    if (!scopeAllows(agentId, sessionId)) return;
    const bool starts = phase == QLatin1String("start");
    if (starts && name && kEditingTools.contains(*name) && title && title->startsWith('/'))
        files_->noteTouched(agentId, *title);
    WingActivity activity = state_->wing().value(agentId);
    QStringList& open = wingOpenIds_[agentId];
    if (starts) {
        if (!activity.tools.contains(toolId) && !activity.subs.contains(toolId)) {
            open.append(toolId);
            // The oldest call still open makes room.
            if (open.size() > kOpenIdsKept) {
                const QString oldest = open.takeFirst();
                activity.tools.remove(oldest);
                activity.subs.remove(oldest);
            }
        }
        (isSubagent ? activity.subs : activity.tools).insert(toolId);
    } else {
        open.removeOne(toolId);
        activity.subs.remove(toolId);
        activity.tools.remove(toolId);
    }
    state_->setWingActivity(agentId, activity);
    if (state_->meetingAgents().contains(agentId)) flashWingActivity();
    reposition();
}

void NotchController::flashWingActivity() {
    state_->setWingFlash(true);
    // A new flash postpones the pending end: one timer, restarted.
    if (!wingFlashWork_) {
        wingFlashWork_ = new QTimer(this);
        wingFlashWork_->setSingleShot(true);
        connect(wingFlashWork_, &QTimer::timeout, this, [this] { state_->setWingFlash(false); });
    }
    wingFlashWork_->start(presenceTimings().wingFlashMs);
}
