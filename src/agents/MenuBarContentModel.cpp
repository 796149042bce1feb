/*
 * Backs a menu window: it turns the state of the settings, the engine controller and the agents
 * model into row texts, colours and lists, and passes clicks back to them. Their change signals
 * are folded into a few signals of its own, after which a view reads the getters again. Most
 * getters work out their answer from live state, while the pairing cards, hovered row, login
 * switch and agent rows are held here so that unchanged values can be recognised. Opening a page
 * runs through the settings' deep link path, a posted notification and then activationRequested.
 */
#include "agents/MenuBarContentModel.h"
#include "common/AgentStatus.h"
#include "common/KeyNames.h"
#include "agents/HexColor.h"
#include "agents/MenuAgentsModel.h"
#include "app/AppNotifications.h"
#include "app/AppSettings.h"
#include "app/EngineController.h"
#include "app/LoginItem.h"
#include "app/MainWindowPresence.h"
#include "app/NotificationManager.h"
#include "platform/UrlOpener.h"

#include <QCoreApplication>
#include <QSysInfo>

namespace {

QList<std::pair<QString, QString>> shortcutTable() {
    using namespace KeyNames;
    return {
        {hot("Space"), "open / close the quick input"},
        {hot("R"), "reply — continue the answer's session"},
        {hot("V") + " (hold)", "voice message — release sends, " + backspace() + " cancels"},
        {hot("S"), "voice replies on/off (spoken + word-synced)"},
        {hot("A") + " · " + hotShift("A"), "next / previous agent"},
        {hotDigits(), "input targeting agent N"},
        {hot("O"), "open the answer in the app"},
        {hot("."), "dismiss answer / close input"},
        {"Tab (empty)", "cycle agent · " + pickDigits() + " pick agent"},
        {"1…9 · " + enter(), "answer agent questions"},
        {enter() + " · " + shiftEnter() + " · " + escape(), "send · newline · close"},
    };
}

} // namespace

// The three references are kept as pointers and used without null checks, so settings, engine and
// agents must outlive this object.
MenuBarContentModel::MenuBarContentModel(AppSettings& settings, EngineController& engine, MenuAgentsModel& agents,
                                         QObject* parent)
    : QObject(parent), settings_(&settings), engine_(&engine), agents_(&agents), openAtLogin_(LoginItem::isEnabled()) {
    // Whether the engine is remote decides both the engine row and the LAN block, hence two
    // connections from one signal.
    connect(&settings, &AppSettings::isRemoteChanged, this, &MenuBarContentModel::engineRowChanged);
    connect(&settings, &AppSettings::isRemoteChanged, this, &MenuBarContentModel::lanChanged);
    connect(&engine, &EngineController::statusChanged, this, &MenuBarContentModel::engineRowChanged);
    connect(&engine, &EngineController::runningChanged, this, &MenuBarContentModel::engineRowChanged);
    connect(&agents, &MenuAgentsModel::engineReachableChanged, this, &MenuBarContentModel::engineRowChanged);
    connect(&agents, &MenuAgentsModel::rosterProblemChanged, this, &MenuBarContentModel::engineRowChanged);
    connect(&agents, &MenuAgentsModel::connectURLsChanged, this, &MenuBarContentModel::lanChanged);
    connect(&agents, &MenuAgentsModel::onTopAgentChanged, this, &MenuBarContentModel::followTopAgent);
    // The model announces every poll; only the rows that changed are touched.
    connect(&rows_, &MenuAgentRows::rosterChanged, this, &MenuBarContentModel::agentsChanged);
    rows_.follow(agents);
    // Takes the current top agent by hand, since the connection above reports later changes only.
    followTopAgent();
    // The baseline is copied before connecting, so a first announcement carrying the same list
    // stays silent.
    shownPending_ = agents.pending();
    connect(&agents, &MenuAgentsModel::pendingChanged, this, [this] {
        if (shownPending_ == agents_->pending()) return;
        shownPending_ = agents_->pending();
        Q_EMIT pendingChanged();
    });
}

QVariantList MenuBarContentModel::agents() const {
    QVariantList rows;
    for (const MenuAgent& agent : rows_.agents()) rows << QVariant::fromValue(agent);
    return rows;
}

// onTopAgentChanged can also mean that the same agent has new details; here only a different id
// counts. No top agent is held as an empty id, so losing the last agent is announced once as well.
void MenuBarContentModel::followTopAgent() {
    const auto top = agents_->onTopAgent();
    const QString id = top ? top->id : QString();
    if (id == rows_.topId()) return;
    rows_.setTopId(id);
    Q_EMIT topInputIdChanged();
}

// Reads the held copy, so the cards match what pendingChanged last announced. A list shorter than
// the limit is returned whole.
QVariantList MenuBarContentModel::pending() const {
    QVariantList cards;
    for (const PendingPair& pair : shownPending_.mid(0, kMaxPendingCards)) cards << QVariant::fromValue(pair);
    return cards;
}

// ---- Engine row

// Starting only for the local engine, and only until its roster poll answers.
bool MenuBarContentModel::starting() const {
    return !settings_->isRemote() && engine_->status() == EngineController::Status::starting &&
           !agents_->engineReachable();
}

// An answering engine wins over the controller's status: if the controller still says starting but
// the roster poll succeeded, the row is reachable. A remote engine that does not answer goes
// straight to unreachable, because starting() is false for it.
MenuBarContentModel::EngineRow MenuBarContentModel::engineRow() const {
    if (agents_->engineReachable()) return EngineRow::reachable;
    return starting() ? EngineRow::starting : EngineRow::unreachable;
}

QString MenuBarContentModel::engineRowText() const {
    switch (engineRow()) {
    case EngineRow::reachable:
        return settings_->isRemote() ? QStringLiteral("remote engine connected") : QStringLiteral("engine running");
    case EngineRow::starting:
        return QStringLiteral("engine starting…");
    case EngineRow::unreachable:
        break;
    }
    return QStringLiteral("engine not reachable");
}

QColor MenuBarContentModel::engineRowColor() const {
    switch (engineRow()) {
    case EngineRow::reachable:
        return NamedColor::green();
    case EngineRow::starting:
        return NamedColor::yellow();
    case EngineRow::unreachable:
        break;
    }
    return NamedColor::red();
}

bool MenuBarContentModel::showsEngineButton() const { return !settings_->isRemote(); }

// Follows running(), not reachability, so the row may be green while the button reads Start.
// toggleEngine() tests the same value, which keeps title and action in step.
QString MenuBarContentModel::engineButtonTitle() const {
    return engine_->running() ? QStringLiteral("Stop") : QStringLiteral("Start");
}

QString MenuBarContentModel::emptyRosterText() const {
    // The problem is checked first: an engine whose roster was not taken must not read as one
    // without agents.
    if (!agents_->rosterProblem().isEmpty()) return {};
    return agents_->engineReachable() ? QStringLiteral("no agents yet") : QStringLiteral("—");
}

QString MenuBarContentModel::rosterProblem() const { return agents_->rosterProblem(); }

void MenuBarContentModel::toggleEngine() {
    if (engine_->running()) engine_->stop(false);
    else engine_->startOnUsersBehalf();
}

// ---- LAN block

bool MenuBarContentModel::showsLanBlock() const { return !settings_->isRemote(); }

QStringList MenuBarContentModel::lanAddresses() const {
    if (!agents_->connectURLs().isEmpty()) return agents_->connectURLs().mid(0, kMaxLanAddresses);
    return {QStringLiteral("http://") + QSysInfo::machineHostName() + QStringLiteral(":4600")};
}

void MenuBarContentModel::openLanSettings() { openMainWindowAt(QStringLiteral("/?network=1")); }

// ---- Agent rows

void MenuBarContentModel::hoverRow(const QString& agentId, bool inside) {
    if (inside) {
        if (hoveredAgent_ == agentId) return;
        hoveredAgent_ = agentId;
    } else {
        // Leaving a row clears only its own hover: the next row's enter may have come first.
        if (hoveredAgent_ != agentId) return;
        hoveredAgent_.clear();
    }
    Q_EMIT hoveredAgentChanged();
}

bool MenuBarContentModel::isTopInputRow(const QString& agentId) const {
    const QString top = topInputId();
    // Without a top agent the id is empty; the first test keeps a row with an empty id from
    // matching it.
    return !top.isEmpty() && top == agentId;
}

bool MenuBarContentModel::pinVisible(const QString& agentId) const {
    return isTopInputRow(agentId) || (!hoveredAgent_.isEmpty() && hoveredAgent_ == agentId);
}

QString MenuBarContentModel::markFor(const MenuAgent& agent) { return MenuAgentRows::markFor(agent); }

bool MenuBarContentModel::isBusy(const QString& status) { return agentIsBusy(status); }

// The rows are not touched here. The new pin comes back through onTopAgentChanged and
// followTopAgent(), and an id absent from the roster leaves the choice to the model's fallback.
void MenuBarContentModel::pin(const QString& agentId) { agents_->setOnTopId(agentId); }

void MenuBarContentModel::openAgent(const QString& agentId) {
    if (MainWindowPresence::shared().isOpen()) {
        // An open window is told directly which agent to show, and the stored deep link path is
        // left alone. The session id is sent empty because a row names only an agent.
        AppNotifications::shared().post(AppNotificationNames::openAgentSession,
                                        {{QStringLiteral("agentId"), agentId}, {QStringLiteral("sessionId"), QString()}});
        Q_EMIT activationRequested();
        return;
    }
    // The id is percent-encoded, so it cannot add query items to the page's address.
    openMainWindowAt(NotificationManager::deepLink(agentId, QString()));
}

void MenuBarContentModel::openMainWindowAt(const QString& deepLinkPath) {
    // Stored before the notification is posted, so a listener that reads the path while handling
    // it finds the new one, not the previous.
    settings_->setDeepLinkPath(deepLinkPath);
    AppNotifications::shared().post(AppNotificationNames::reopenMainWindow);
    Q_EMIT activationRequested();
}

// ---- The rest of the window

QString MenuBarContentModel::remoteButtonTitle(bool showConnect) const {
    if (showConnect) return QStringLiteral("Hide remote connection");
    return settings_->isRemote() ? QStringLiteral("Remote engine…") : QStringLiteral("Connect to remote engine…");
}

void MenuBarContentModel::setOpenAtLogin(bool on) {
    if (openAtLogin_ == on) return;
    openAtLogin_ = on;
    // The wanted value is set first and replaced by the system's own answer if the change fails.
    // The signal goes out either way: when switching on fails and the value falls back to off, the
    // view still has to reset its switch.
    if (!LoginItem::setEnabled(on)) openAtLogin_ = LoginItem::isEnabled();
    Q_EMIT openAtLoginChanged();
}

QVariantList MenuBarContentModel::shortcuts() {
    QVariantList list;
    for (const auto& [keys, description] : shortcutTable())
        list << QVariantMap{{QStringLiteral("keys"), keys}, {QStringLiteral("description"), description}};
    return list;
}

void MenuBarContentModel::recordMeeting() {
    const QUrl capture = agents_->captureURL(settings_->baseURL(), true);
    // An invalid or empty address ends the action here without opening the browser.
    if (capture.isValid() && !capture.isEmpty()) UrlOpener::openInBrowser(capture);
}

void MenuBarContentModel::quit() { QCoreApplication::quit(); }

// Runs at every showing, which the model allows for: its poll timer starts with the first call,
// and later calls poll again unless the event socket already holds this engine.
void MenuBarContentModel::windowShown() { agents_->start(settings_); }
