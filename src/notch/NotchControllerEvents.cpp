#include "common/AgentStatus.h"
#include "agents/MenuAgentsModel.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"

#include <QFileInfo>
#include <QTimer>

namespace {
constexpr int kSettledFilesMax = 12;
const QSet<QString> kEditingTools{"Write", "Edit", "MultiEdit", "NotebookEdit"};
const QSet<QString> kImageExtensions{"png", "jpg", "jpeg", "gif", "webp", "heic", "bmp", "tiff"};
const QString kHealthPillSuffix = QStringLiteral(" — click to open ondrel and fix it");

std::optional<MenuAgent> rosterAgent(const QString& id) {
    for (const MenuAgent& agent : MenuAgentsModel::shared()->agents()) {
        if (agent.id == id) return agent;
    }
    return std::nullopt;
}

QList<NotchFileItem> existingFiles(QStringList paths) {
    paths.removeDuplicates();
    std::sort(paths.begin(), paths.end());
    QList<NotchFileItem> items;
    for (const QString& path : paths.mid(0, kSettledFilesMax)) {
        const QFileInfo info(path);
        if (!info.exists()) continue;
        NotchFileItem item;
        item.relPath = path;
        item.name = info.fileName();
        item.isImage = kImageExtensions.contains(info.suffix().toLower());
        items.append(item);
    }
    return items;
}
} // namespace

void NotchController::handleHealthProblems(int count, const std::optional<QString>& title,
                                           const std::optional<QString>& agentId) {
    const int previous = state_->healthCount();
    state_->setHealthCount(count);
    state_->setHealthTitle(title);
    if (count == 0 && healthPill_) {
        const NotchPresenceItem pill = *healthPill_;
        healthPill_.reset();
        if (state_->presence() == pill) {
            dismissPresence();
        } else {
            QList<NotchPresenceItem> rest = state_->queue();
            rest.removeAll(pill);
            state_->setQueue(rest);
        }
    }
    if (count != 0 && previous == 0 && !state_->hasNotch() && title && agentId) {
        NotchPresenceItem pill;
        pill.agentId = *agentId;
        pill.text = *title + kHealthPillSuffix;
        pill.kind = NotchPresenceItem::Kind::mention;
        pill.notice = NotchNotice::health;
        healthPill_ = pill;
        present(pill);
    }
    reposition();
}

void NotchController::turnSettled(const QString& agentId) {
    const QStringList touched = touchedFiles_.take(agentId);
    if (!touched.isEmpty()) {
        const QList<NotchFileItem> items = existingFiles(touched);
        if (!items.isEmpty() && !state_->filesBox() && !state_->ask() && !state_->permission() &&
            scopeAllows(agentId, std::nullopt)) {
            const auto agent = rosterAgent(agentId);
            const QString name = agent ? agent->displayName : QStringLiteral("agent");
            const qsizetype n = items.size();
            NotchFilesBox box;
            box.agentId = agentId;
            box.note = QStringLiteral("%1 wrote %2 file%3").arg(name).arg(n).arg(n == 1 ? "" : "s");
            box.items = items;
            state_->setFilesBox(box);
            reposition();
        }
    }
    QTimer::singleShot(presenceTimings_.wingRemovalMs, this, [this, agentId] {
        if (!state_->wing().contains(agentId)) return;
        const auto agent = rosterAgent(agentId);
        // An agent that is busy again keeps its wing.
        if (agent && agentIsBusy(agent->status)) return;
        auto wing = state_->wing();
        wing.remove(agentId);
        state_->setWing(wing);
        reposition();
    });
}

void NotchController::handleTodos(const QString& agentId, int done, int total) {
    if (!scopeAllows(agentId, std::nullopt)) return;
    auto wing = state_->wing();
    WingActivity activity = wing.value(agentId);
    activity.todosDone = done;
    activity.todosTotal = total;
    wing.insert(agentId, activity);
    state_->setWing(wing);
    if (state_->meetingAgents().contains(agentId)) flashWingActivity();
    reposition();
}

void NotchController::handleActivity(const QString& agentId, const QString& phase, const QString& toolId,
                                     bool isSubagent, const std::optional<QString>& name,
                                     const std::optional<QString>& title, const std::optional<QString>& sessionId) {
    if (!scopeAllows(agentId, sessionId)) return;
    const bool starts = phase == QLatin1String("start");
    if (starts && name && kEditingTools.contains(*name) && title && title->startsWith('/'))
        touchedFiles_[agentId].append(*title);
    auto wing = state_->wing();
    WingActivity activity = wing.value(agentId);
    if (starts) {
        (isSubagent ? activity.subs : activity.tools).insert(toolId);
    } else {
        activity.subs.remove(toolId);
        activity.tools.remove(toolId);
    }
    wing.insert(agentId, activity);
    state_->setWing(wing);
    if (state_->meetingAgents().contains(agentId)) flashWingActivity();
    reposition();
}

void NotchController::presentFilesBox(const QString& agentId, const std::optional<QString>& note,
                                      const QList<NotchFileItem>& items) {
    if (items.isEmpty() || !scopeAllows(agentId, std::nullopt)) return;
    NotchFilesBox box;
    box.agentId = agentId;
    box.note = note;
    box.items = items;
    state_->setFilesBox(box);
    reposition();
}

void NotchController::flashWingActivity() {
    state_->setWingFlash(true);
    delete wingFlashWork_.data();
    wingFlashWork_ = new QTimer(this);
    wingFlashWork_->setSingleShot(true);
    connect(wingFlashWork_, &QTimer::timeout, this, [this] { state_->setWingFlash(false); });
    wingFlashWork_->start(presenceTimings_.wingFlashMs);
}
