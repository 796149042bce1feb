// The activity wings and the settled turns that take them away.
#include "notch/NotchWings.h"
#include "common/AgentStatus.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"

#include <QTimer>

namespace {
// The wing shows how many tool calls and sub-agents run: the latest few are all it needs, however
// many starts arrive without an end.
constexpr qsizetype kOpenIdsKept = 32;
} // namespace

void NotchWings::turnSettled(const QString& agentId) {
    QTimer::singleShot(notch_.presenceTimings().wingRemovalMs, this, [this, agentId] {
        if (!state().wing().contains(agentId)) return;
        const auto agent = NotchController::rosterAgent(agentId);
        // An agent that is busy again keeps its wing.
        if (agent && agentIsBusy(agent->status)) return;
        state().removeWingActivity(agentId);
        openIds_.remove(agentId);
        notch_.reposition();
    });
}

void NotchWings::todos(const QString& agentId, int done, int total) {
    WingActivity activity = state().wing().value(agentId);
    activity.todosDone = done;
    activity.todosTotal = total;
    state().setWingActivity(agentId, activity);
    if (state().meetingAgents().contains(agentId)) flash();
    notch_.reposition();
}

void NotchWings::activity(const QString& agentId, bool starts, const QString& toolId, bool isSubagent) {
    WingActivity activity = state().wing().value(agentId);
    QStringList& open = openIds_[agentId];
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
    state().setWingActivity(agentId, activity);
    if (state().meetingAgents().contains(agentId)) flash();
    notch_.reposition();
}

void NotchWings::flash() {
    state().setWingFlash(true);
    // A new flash postpones the pending end: one timer, restarted.
    if (!flashWork_) {
        flashWork_ = new QTimer(this);
        flashWork_->setSingleShot(true);
        connect(flashWork_, &QTimer::timeout, this, [this] { state().setWingFlash(false); });
    }
    flashWork_->start(notch_.presenceTimings().wingFlashMs);
}
