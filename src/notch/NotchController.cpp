#include "notch/NotchController.h"
#include "agents/MenuAgentsModel.h"
#include "app/AppSettings.h"
#include "app/MainWindowPresence.h"
#include "notch/NotchState.h"
#include "platform/UserDefaults.h"

#include <QMediaPlayer>
#include <QNetworkReply>
#include <QTimer>

namespace {
const QString kNotchSessionsKey = QStringLiteral("notchSessions");

// The stored list as a set; anything but a list of strings counts as nothing stored.
QSet<QString> storedNotchSessions(const UserDefaults& defaults) {
    const QVariant stored = defaults.value(kNotchSessionsKey);
    if (stored.typeId() == QMetaType::QStringList) {
        const QStringList list = stored.toStringList();
        return QSet<QString>(list.begin(), list.end());
    }
    if (stored.typeId() != QMetaType::QVariantList) return {};
    QSet<QString> sessions;
    for (const QVariant& item : stored.toList()) {
        if (item.typeId() != QMetaType::QString) return {};
        sessions.insert(item.toString());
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
    : QObject(parent), state_(new NotchState(defaults, this)), lastAnswerAt_(distantPast()) {
    notchSessions_ = storedNotchSessions(defaults ? *defaults : UserDefaults::standard());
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

bool NotchController::isAgentMuted(const QString& agentId) const {
    for (const MenuAgent& agent : MenuAgentsModel::shared()->agents()) {
        if (agent.id == agentId) return agent.muted.value_or(false);
    }
    return false;
}

bool NotchController::mainWindowOpen() const { return MainWindowPresence::shared().isOpen(); }

// Operations that arrive with the later notch work; until then they do nothing.

void NotchController::stopReplyWatch() {}                    // reply watch
void NotchController::onAgents(const QList<MenuAgent>&) {}   // presence queue
void NotchController::onMention(const QVariantMap&) {}
void NotchController::dismissPresence() {}
void NotchController::minimizeFrontPresence() {}             // sticky items
void NotchController::askPick(int) {}                        // questions
void NotchController::askAdvance() {}
void NotchController::submitAsk() {}
void NotchController::dismissAsk() {}
void NotchController::minimizeApproval() {}                  // decision cards
void NotchController::advanceApproval() {}
void NotchController::dismissPairing() {}
void NotchController::dismissPathGrant() {}
void NotchController::dismissCreditsDepleted() {}
void NotchController::cancelVoice(bool) {}                   // voice messages
void NotchController::startPathGrantWatch() {}               // folder-grant poll
void NotchController::installHotkeyHandler() {}              // global hot keys
QList<quint32> NotchController::registerHotkeys() { return {}; }
void NotchController::unregisterHotkeys(const QList<quint32>&) {}

// Engine events.
void NotchController::turnSettled(const QString&) {}
void NotchController::handleTimelineEvent(const QString&, const QString&, const std::optional<QString>&,
                                          const std::optional<QString>&, const std::optional<QString>&) {}
void NotchController::handleTodos(const QString&, int, int) {}
void NotchController::handleActivity(const QString&, const QString&, const QString&, bool,
                                     const std::optional<QString>&, const std::optional<QString>&,
                                     const std::optional<QString>&) {}
void NotchController::handleCliAsk(const QString&, const QString&, const QString&, const QList<NotchAsk::Q>&) {}
void NotchController::handleQuarantine(const QJsonObject&) {}
void NotchController::handleSecretRequest(const QString&, const QStringList&) {}
void NotchController::handleEnvGrant(const QString&, const QString&, const QString&, const QStringList&,
                                     const std::optional<QString>&, const QStringList&) {}
void NotchController::handlePathGrant(const QString&, const QString&, const QString&, const QString&,
                                      const std::optional<QString>&, const std::optional<QString>&) {}
void NotchController::handleCreditsDepleted(const QString&, const QString&, const std::optional<AgentAvatar>&,
                                            const std::optional<QString>&, const std::optional<QString>&,
                                            const QString&, const std::optional<QString>&) {}
void NotchController::handleCapabilityRequest(const QString&, const QString&, const QStringList&,
                                              const std::optional<QString>&) {}
void NotchController::presentFilesBox(const QString&, const std::optional<QString>&, const QList<NotchFileItem>&) {}
// endMeeting, meetingLine, meetingPing, meetingState: NotchControllerMeeting.cpp
void NotchController::presentMeetingMention(const QString&, const QString&, const QString&) {}
// notifyAccountSwitch: NotchControllerMeeting.cpp
void NotchController::handleHealthProblems(int, const std::optional<QString>&, const std::optional<QString>&) {}
void NotchController::handleAttention(const QString&, const std::optional<QString>&, const std::optional<QString>&,
                                      const std::optional<QString>&, const std::optional<QString>&,
                                      const std::optional<QString>&, const std::optional<QString>&) {}
void NotchController::handlePairing(const QString&, const QString&, const QString&, const QString&) {}
