#include "notch/NotchController.h"
#include "agents/MenuAgentsModel.h"
#include "app/AppSettings.h"
#include "app/MainWindowPresence.h"
#include "notch/MicRecorder.h"
#include "notch/NotchState.h"
#include "platform/UserDefaults.h"

#include <QMediaPlayer>
#include <QNetworkReply>
#include <QTimer>

namespace {
const QString kNotchSessionsKey = QStringLiteral("notchSessions");

// The stored list in its order; anything but a list of strings counts as nothing stored.
QStringList storedNotchSessions(const UserDefaults& defaults) {
    const QVariant stored = defaults.value(kNotchSessionsKey);
    if (stored.typeId() == QMetaType::QStringList) return stored.toStringList();
    if (stored.typeId() != QMetaType::QVariantList) return {};
    QStringList sessions;
    for (const QVariant& item : stored.toList()) {
        if (item.typeId() != QMetaType::QString) return {};
        if (!sessions.contains(item.toString())) sessions.append(item.toString());
    }
    return sessions;
}

// The earliest date there is, so that any "how long ago" reads as long ago.
QDateTime distantPast() { return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC); }
} // namespace

NotchController* NotchController::shared() {
    static NotchController* const instance = new NotchController();
    return instance;
}

NotchController::NotchController(UserDefaults* defaults, QObject* parent)
    : QObject(parent), state_(new NotchState(defaults, this)), mic_(new MicRecorder(nullptr, this)),
      lastAnswerAt_(distantPast()) {
    defaults_ = defaults;
    notchSessionOrder_ = storedNotchSessions(*defaults_);
    notchSessions_ = QSet<QString>(notchSessionOrder_.begin(), notchSessionOrder_.end());
    connect(&replyText_, &ReplyText::rendered, this, &NotchController::replyRendered);
    // Queued: the recorder tells of its limit from inside the microphone's delivery, which ends first.
    connect(mic_, &MicRecorder::limitReached, this, &NotchController::voiceLimitReached, Qt::QueuedConnection);
}

NotchController::~NotchController() = default;

void NotchController::later(std::function<void()> work) {
    QTimer::singleShot(0, this, std::move(work));
}

void NotchController::schedule(QPointer<QTimer>& slot, int ms, std::function<void()> work, bool repeating) {
    // The old timer may be the one whose timeout is running now: it goes once that returns.
    if (slot) {
        slot->stop();
        slot->deleteLater();
    }
    slot = new QTimer(this);
    slot->setSingleShot(!repeating);
    // Multi-second repeating checks need no precision, and wake the process less.
    if (repeating && ms >= 1000) slot->setTimerType(Qt::VeryCoarseTimer);
    connect(slot, &QTimer::timeout, this, std::move(work));
    slot->start(ms);
}

QString NotchController::topAgentId() const {
    const auto top = MenuAgentsModel::shared()->onTopAgent();
    return top ? top->id : QString();
}

std::optional<MenuAgent> NotchController::rosterAgent(const QString& agentId) {
    for (const MenuAgent& agent : MenuAgentsModel::shared()->agents()) {
        if (agent.id == agentId) return agent;
    }
    return std::nullopt;
}

bool NotchController::isAgentMuted(const QString& agentId) const {
    for (const MenuAgent& agent : MenuAgentsModel::shared()->agents()) {
        if (agent.id == agentId) return agent.muted.value_or(false);
    }
    return false;
}

bool NotchController::mainWindowOpen() const { return MainWindowPresence::shared().isOpen(); }

// Operations that arrive with the later notch work; until then they do nothing.


// Engine events.
