// Engine events of an agent's turn: its tools and to-dos in the wing, the files it wrote, its end.
#include "notch/NotchController.h"
#include "notch/NotchFiles.h"
#include "notch/NotchWings.h"

namespace {
// Matched exactly, including case, against the tool name in handleActivity.
const QSet<QString> kEditingTools{"Write", "Edit", "MultiEdit", "NotebookEdit"};
} // namespace

void NotchController::turnSettled(const QString& agentId) {
    files_->offerTurnFiles(agentId);
    wings_->turnSettled(agentId);
}

// To-dos carry no session, so the scope is asked about the agent alone.
void NotchController::handleTodos(const QString& agentId, int done, int total) {
    if (!scopeAllows(agentId, std::nullopt)) return;
    wings_->todos(agentId, done, total);
}

void NotchController::handleActivity(const QString& agentId, const QString& phase, const QString& toolId,
                                     bool isSubagent, const std::optional<QString>& name,
                                     const std::optional<QString>& title, const std::optional<QString>& sessionId) {
    if (!scopeAllows(agentId, sessionId)) return;
    const bool starts = phase == QLatin1String("start");
    // A file is noted when an editing tool starts and its title is an absolute path; other titles
    // are not taken for paths. turnSettled later offers the files of the turn.
    if (starts && name && kEditingTools.contains(*name) && title && title->startsWith('/'))
        files_->noteTouched(agentId, *title);
    // Every phase other than "start" reaches the wing as not starting.
    wings_->activity(agentId, starts, toolId, isSubagent);
}

void NotchController::flashWingActivity() { wings_->flash(); }
