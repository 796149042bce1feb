#include "notch/NotchController.h"
#include "agents/MenuAgentsModel.h"
#include "app/AppSettings.h"
#include "app/MainWindowPresence.h"
#include "notch/NotchFlow.h"
#include "notch/NotchState.h"
#include "notch/NotchWatches.h"
#include "platform/DoNotDisturbProbe.h"
#include "platform/UrlOpener.h"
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
    : QObject(parent), state_(new NotchState(defaults, this)), lastAnswerAt_(distantPast()) {
    defaults_ = defaults;
    watches_ = new NotchWatches(*this);
    meetings_ = new NotchMeetings(*this);
    voice_ = new NotchVoice(*this);
    connect(meetings_, &NotchMeetings::lineAppended, this, &NotchController::meetingLineAppended);
    notchSessionOrder_ = storedNotchSessions(*defaults_);
    notchSessions_ = QSet<QString>(notchSessionOrder_.begin(), notchSessionOrder_.end());
    connect(&replyText_, &ReplyText::rendered, this, &NotchController::replyRendered);
}

NotchController::~NotchController() = default;

void NotchController::later(std::function<void()> work) { NotchFlow::runLater(this, std::move(work)); }

void NotchController::schedule(QPointer<QTimer>& slot, int ms, std::function<void()> work, bool repeating) {
    NotchFlow::scheduleOn(this, slot, ms, std::move(work), repeating);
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

AppSettings* NotchController::settings() const { return settings_; }

bool NotchController::mainWindowOpen() const { return MainWindowPresence::shared().isOpen(); }

bool NotchController::openInBrowser(const QUrl& url) {
    return browserOpener_ ? browserOpener_(url) : UrlOpener::openInBrowser(url);
}



void NotchController::setEventPrefs(const NotchEventPrefs& prefs) {
    const bool focusNowRespected = prefs.respectFocus && !eventPrefs_.respectFocus;
    eventPrefs_ = prefs;
    if (focusNowRespected) watches_->focusRespectedAgain();
}

// The user's situation, as the watches see it.
void NotchController::startFullscreenWatch() { watches_->startFullscreenWatch(); }
void NotchController::refreshFullscreen() { watches_->refreshFullscreen(); }
bool NotchController::fullscreenActive() const { return watches_->fullscreenActive(); }
void NotchController::startFocusWatch() { watches_->startFocusWatch(); }
void NotchController::refreshFocus() { watches_->refreshFocus(); }
bool NotchController::focusActive() const { return watches_->focusActive(); }
bool NotchController::focusTimerRunning() const { return watches_->focusTimerRunning(); }
void NotchController::setDoNotDisturbProbe(std::shared_ptr<DoNotDisturbProbe> probe) {
    watches_->setDoNotDisturbProbe(std::move(probe));
}
bool NotchController::hotkeyOn() const { return watches_->hotkeyOn(); }
const QList<quint32>& NotchController::hotKeyRefs() const { return watches_->hotKeyRefs(); }

// Voice messages, as the voice flow keeps them.
void NotchController::startVoice() { voice_->start(); }
void NotchController::endVoice() { voice_->end(); }
void NotchController::toggleVoice(const QVariant& replyTarget) { voice_->toggle(replyTarget); }
void NotchController::cancelVoice(bool quiet) { voice_->cancel(quiet); }
void NotchController::finishVoice() { voice_->finish(); }
void NotchController::showPermission(NotchPermission permission) { voice_->showPermission(permission); }
void NotchController::openPermissionSettings() { voice_->openPermissionSettings(); }
