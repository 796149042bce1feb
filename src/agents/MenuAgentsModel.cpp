/*
 * Keeps the agent roster and related engine state up to date and announces changes to views and
 * the notch. poll() sends a round of requests whose replies are decoded strictly, so a malformed
 * one changes no published data beyond reachability and the roster problem; pushes change single
 * agents through replaceAgent(). openPolls_ counts the replies still due, and each reply handler
 * must end in one pollReplyDone() or polling stops. firstIndexById_ and busyIndexes_ describe
 * agents_ and have to change with it, before any signal. User actions update local state first and
 * then tell the engine.
 */
#include "agents/MenuAgentsModel.h"
#include "common/AgentStatus.h"
#include "common/SparseTicker.h"
#include "agents/HexColor.h"
#include "agents/NotchLink.h"
#include "common/StrictJson.h"
#include "app/AppSettings.h"
#include "app/EngineRequest.h"
#include "app/EngineSocket.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QLocale>
#include <QScopeGuard>
#include <QThreadPool>
#include <algorithm>
#include <utility>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The stored pin is read under this key in the constructor and written in setOnTopId(); both have
// to use the same one.
const QString kOnTopKey = QStringLiteral("OnTopAgentId");
// U+FE0E after the warning sign asks for its plain text form instead of the emoji.
const QString kUnreachable = QStringLiteral("\u26A0\uFE0E couldn't reach the engine");

std::optional<QJsonObject> objectBody(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // An empty body, such as that of a failed request, is no object either, so the decoders need
    // no separate check for failure.
    if (!document.isObject()) return std::nullopt;
    return document.object();
}

// The roster reply is an object whose every member is a list of agents; only "agents" is used,
// but a malformed member of any name spoils the reply.
std::optional<QList<MenuAgent>> decodeRoster(const QByteArray& body) {
    const auto object = objectBody(body);
    if (!object) return std::nullopt;
    // Stays empty when the reply has no "agents" member, so such a reply counts as undecodable,
    // while an empty list is a valid roster with nobody in it.
    std::optional<QList<MenuAgent>> agents;
    for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
        auto list = StrictJson::list<MenuAgent>(it.value(), &MenuAgent::fromJson);
        if (!list) return std::nullopt;
        if (it.key() == QLatin1String("agents")) agents = std::move(list);
    }
    // An agent without an id is no agent: nothing could be asked of it.
    if (agents) agents->removeIf([](const MenuAgent& agent) { return agent.id.isEmpty(); });
    return agents;
}

// The engine's report on its offline model. The defaults mean "available, nobody paused";
// decodeResources() fills in the rest.
struct OfflineLlm {
    bool available = true;
    std::optional<QString> reason;
    std::optional<QString> resumeWhen;
    QStringList agentIds;
};

// `Resources`: an absent "offlineLlm" is none; a malformed one spoils the reply.
std::optional<std::optional<OfflineLlm>> decodeResources(const QByteArray& body) {
    const auto object = objectBody(body);
    if (!object) return std::nullopt;
    StrictJson resources(*object);
    const auto offline = resources.optionalObject("offlineLlm");
    if (!resources.ok()) return std::nullopt;
    // Two levels of optional keep two cases apart: the outer one empty means a reply to ignore,
    // the inner one empty means a good reply without "offlineLlm", which applyResources() takes as
    // available.
    if (!offline) return std::optional<OfflineLlm>();
    StrictJson json(*offline);
    OfflineLlm llm;
    llm.available = json.requiredBool("available");
    llm.reason = json.optionalString("reason");
    llm.resumeWhen = json.optionalString("resumeWhen");
    llm.agentIds = json.optionalStringList("agentIds").value_or(QStringList());
    if (!json.ok()) return std::nullopt;
    return std::optional<OfflineLlm>(llm);
}

// The parts of the engine's configuration that this model publishes or passes to the notch, built
// whole by decodeConfig() before any of it is applied.
struct Config {
    bool lan = false;
    bool requireTls = false;
    QStringList connectURLs;
    bool quickInputHotkey = true;
    NotchEventPrefs prefs;
};

std::optional<Config> decodeConfig(const QByteArray& body) {
    const auto object = objectBody(body);
    if (!object) return std::nullopt;
    StrictJson json(*object);
    Config config;
    // The one required key: a reply without a boolean "lan" is rejected, whereas the others fall
    // back to a default when absent.
    config.lan = json.requiredBool("lan");
    config.requireTls = json.optionalBool("requireTls").value_or(false);
    if (const auto https = json.optionalObject("https")) {
        StrictJson h(*https);
        const bool enabled = h.optionalBool("enabled").value_or(false);
        const QStringList urls = h.optionalStringList("urls").value_or(QStringList());
        if (!h.ok()) return std::nullopt;
        // Addresses listed while https is disabled are dropped, so connectURLs is empty unless
        // they can be used.
        if (enabled) config.connectURLs = urls;
    }
    config.quickInputHotkey = json.optionalBool("quickInputHotkey").value_or(true);
    NotchEventPrefs& p = config.prefs;
    p.notchEnabled = json.optionalBool("notchEnabled").value_or(true);
    p.messages = json.optionalBool("notchMessages").value_or(true);
    p.allActivity = json.optionalBool("notchAllActivity").value_or(true);
    p.hideFullscreen = json.optionalBool("notchHideFullscreen").value_or(true);
    p.muteFullscreen = json.optionalBool("notchMuteFullscreen").value_or(false);
    p.respectFocus = json.optionalBool("notchRespectFocus").value_or(true);
    // A nested object has its own reader, so its failure has to be checked here; the outer
    // json.ok() would not see it. When the object is absent, the event switches keep the defaults
    // of NotchEventPrefs.
    if (const auto events = json.optionalObject("notchEvents")) {
        StrictJson e(*events);
        p.approvals = e.optionalBool("approvals").value_or(true);
        p.asks = e.optionalBool("asks").value_or(true);
        p.mentions = e.optionalBool("mentions").value_or(true);
        p.secrets = e.optionalBool("secrets").value_or(true);
        p.pairing = e.optionalBool("pairing").value_or(true);
        p.money = e.optionalBool("money").value_or(true);
        p.credits = e.optionalBool("credits").value_or(true);
        if (!e.ok()) return std::nullopt;
    }
    if (!json.ok()) return std::nullopt;
    return config;
}

std::optional<QList<PendingPair>> decodePairings(const QByteArray& body) {
    const auto object = objectBody(body);
    if (!object) return std::nullopt;
    auto pending = StrictJson::list<PendingPair>(object->value(QLatin1String("pending")), &PendingPair::fromJson);
    // A decision is sent under the pair's id, so a request without one could not be answered.
    if (pending) pending->removeIf([](const PendingPair& pair) { return pair.id.isEmpty(); });
    return pending;
}

// A failed send's own words: the "error" of a reply whose members are all strings.
QString dispatchFailure(const EngineRequest::Reply& reply) {
    // Used whenever the body offers no usable text, for example "dispatch failed (500)" for a
    // reply that is not JSON.
    const QString fallback = QStringLiteral("dispatch failed (%1)").arg(reply.status);
    const auto object = objectBody(reply.body);
    if (!object) return fallback;
    const auto strings = StrictJson::asStringMap(*object);
    // One member that is not a string makes the whole map unusable, so even a good "error" beside
    // it gives way to the fallback.
    if (!strings || !strings->contains(QStringLiteral("error"))) return fallback;
    return strings->value(QStringLiteral("error"));
}

QString trimmedText(const QString& text) { return text.trimmed(); }

} // namespace

MenuAgentsModel* MenuAgentsModel::shared() {
    // Lives to the end of the process, like the roster it stands for.
    static MenuAgentsModel* const instance = new MenuAgentsModel(Timings{});
    return instance;
}

MenuAgentsModel::MenuAgentsModel(Timings timings, EngineSocket* socket, NotchLink* notch, UserDefaults* defaults,
                                 QObject* parent)
    : QObject(parent), timings_(timings), socket_(socket ? socket : &EngineSocket::shared()),
      notch_(notch ? notch : &NotchLink::shared()), defaults_(defaults) {
    // A null socket or notch was replaced by the shared one above; defaults has no such fallback
    // and is used at once, so it must not be null.
    const QVariant stored = defaults_->value(kOnTopKey);
    // A stored value of another type is ignored, which leaves no agent pinned.
    if (stored.typeId() == QMetaType::QString) onTopId_ = stored.toString();
    refreshWork_.setSingleShot(true);
    refreshWork_.setInterval(timings_.refreshDebounceMs);
    // Runs once the requests for a refresh have paused for the interval. If a round is still open,
    // pollWhenFree() puts this one after it.
    connect(&refreshWork_, &QTimer::timeout, this, [this] {
        if (refreshSettings_) pollWhenFree(refreshSettings_);
    });
    // The top agent depends on both the roster and the pinned id, so either change leads to the
    // same check, which filters out the cases where the result is the same.
    connect(this, &MenuAgentsModel::agentsChanged, this, &MenuAgentsModel::announceTopAgent);
    connect(this, &MenuAgentsModel::onTopIdChanged, this, &MenuAgentsModel::announceTopAgent);
}

// Announced only when the top agent is another one or its record changed.
void MenuAgentsModel::announceTopAgent() {
    std::optional<MenuAgent> top = onTopAgent();
    if (top == shownTop_) return;
    // Stored before the signal, so a handler that triggers another check does not get the same
    // agent announced again.
    shownTop_ = std::move(top);
    Q_EMIT onTopAgentChanged();
}

// ---- Published fields

// Every assignment is announced, an unchanged roster too: each poll's roster is news to its
// subscribers (the notch looks for agents that need attention on every one).
void MenuAgentsModel::setAgents(const QList<MenuAgent>& agents) {
    // The old list is held in a local, so that it can be handed to a worker instead of being freed
    // at this line.
    QList<MenuAgent> replaced = std::exchange(agents_, agents);
    // Thousands of agents take a while to free: a worker does it while the GUI thread goes on.
    if (replaced.size() > kRosterFreedInPlace && !replaced.isSharedWith(agents_))
        QThreadPool::globalInstance()->start([gone = std::move(replaced)] {});
    firstIndexById_.clear();
    firstIndexById_.reserve(agents_.size());
    busyIndexes_.clear();
    // Walks backwards because insert() overwrites an existing key, which leaves the first of
    // several equal ids. For ids a, b, a the entry for a is set to 2 and then to 0.
    for (qsizetype i = agents_.size(); i-- > 0;) {
        firstIndexById_.insert(agents_.at(i).id, i);
        if (agentIsBusy(agents_.at(i).status)) busyIndexes_.insert(i);
    }
    ++rosterRevision_;
    // Both signals come after the indexes are rebuilt, because handlers look agents up by id.
    // rosterReplaced comes first, so row models follow it before agentsChanged leads to a new top
    // agent.
    Q_EMIT rosterReplaced();
    Q_EMIT agentsChanged();
}

void MenuAgentsModel::setUiAgentId(const QString& id) {
    uiAgentId_ = id;
    Q_EMIT uiAgentIdChanged();
}

void MenuAgentsModel::setUiSessionId(const QString& id) {
    uiSessionId_ = id;
    Q_EMIT uiSessionIdChanged();
}

void MenuAgentsModel::setOnTopId(const QString& id) {
    // The signal goes out and the id is stored even when it is the same; only the notch is spared
    // a switch that did not happen.
    const bool changed = id != onTopId_;
    onTopId_ = id;
    defaults_->setValue(kOnTopKey, id);
    Q_EMIT onTopIdChanged();
    if (changed) notch_->agentSwitched();
}

std::optional<MenuAgent> MenuAgentsModel::onTopAgent() const {
    // The pinned agent wins, then the first entry of busyIndexes_, then the first in the roster. A
    // pinned id missing from the roster is passed over but not cleared, so it takes effect again
    // when that agent returns.
    const qsizetype pinned = onTopId_.isEmpty() ? -1 : firstIndexById_.value(onTopId_, -1);
    if (pinned >= 0) return agents_.at(pinned);
    if (!busyIndexes_.empty()) return agents_.at(*busyIndexes_.begin());
    if (!agents_.isEmpty()) return agents_.first();
    return std::nullopt;
}

QVariant MenuAgentsModel::agentById(const QString& id) const {
    const auto found = firstIndexById_.constFind(id);
    // An unknown id gives an invalid QVariant, which QML reads as undefined; of duplicates the
    // first is returned.
    return found == firstIndexById_.cend() ? QVariant() : QVariant::fromValue(agents_.at(*found));
}

QStringList MenuAgentsModel::brainPausedAgentIdList() const {
    QStringList ids(brainPausedAgentIds_.begin(), brainPausedAgentIds_.end());
    // A QSet has no dependable order; sorting gives equal sets equal lists.
    ids.sort();
    return ids;
}
QVariant MenuAgentsModel::brainPausedReasonForQml() const {
    return brainPausedReason_ ? QVariant(*brainPausedReason_) : QVariant();
}
QVariant MenuAgentsModel::brainPausedResumeWhenForQml() const {
    return brainPausedResumeWhen_ ? QVariant(*brainPausedResumeWhen_) : QVariant();
}
QVariant MenuAgentsModel::onTopAgentForQml() const {
    const auto agent = onTopAgent();
    return agent ? QVariant::fromValue(*agent) : QVariant();
}

void MenuAgentsModel::setEngineReachable(bool value) {
    engineReachable_ = value;
    Q_EMIT engineReachableChanged();
}

void MenuAgentsModel::setRosterProblem(const QString& problem) {
    if (rosterProblem_ == problem) return;
    rosterProblem_ = problem;
    Q_EMIT rosterProblemChanged();
}

void MenuAgentsModel::setBrainPaused(const QSet<QString>& ids, const std::optional<QString>& reason,
                                     const std::optional<QString>& resumeWhen) {
    // Each field is announced right after it is set, changed or not. A listener that needs all
    // three in agreement should wait for brainPausedResumeWhenChanged, the last one.
    brainPausedAgentIds_ = ids;
    Q_EMIT brainPausedAgentIdsChanged();
    brainPausedReason_ = reason;
    Q_EMIT brainPausedReasonChanged();
    brainPausedResumeWhen_ = resumeWhen;
    Q_EMIT brainPausedResumeWhenChanged();
}

// Pushes change an agent's fields, never its id, so the index stands.
void MenuAgentsModel::replaceAgent(qsizetype index, const MenuAgent& agent) {
    // The index must be valid; callers take it from firstIndexById_. The busy set is brought up to
    // date before the signals, since onTopAgent() reads it.
    agents_[index] = agent;
    if (agentIsBusy(agent.status)) busyIndexes_.insert(index);
    else busyIndexes_.erase(index);
    ++rosterRevision_;
    Q_EMIT agentReplaced(index);
    Q_EMIT agentsChanged();
}

// ---- Polling

void MenuAgentsModel::start(AppSettings* settings) {
    settingsRef_ = settings;
    // One connection per engine: while the socket is open or opening for this engine its frames
    // keep the picture current, so a repeated start (each showing of a window) polls nothing.
    const bool following = settings && polled_ && socket_->holds(*settings);
    // A null settings object is harmless here, since poll() returns at once for it.
    if (!following) poll(settings);
    socket_->start(settings);
    // The ticker and its connections are made by the first start alone. A second pass would add
    // another ticker and poll twice as often; later calls stop here, having updated settingsRef_
    // and the socket.
    if (started_) return;
    started_ = true;
    timerSettings_ = settings;
    ticker_ = new SparseTicker(timings_.pollIntervalMs, timings_.connectedPollEvery, this);
    connect(ticker_, &SparseTicker::ticked, this, &MenuAgentsModel::tick);
    // While the socket is up only every sixth tick polls, and only those wake the process.
    const auto followSocket = [this] { ticker_->setSparse(socket_->connected()); };
    connect(socket_, &EngineSocket::connectedChanged, this, followSocket);
    // The signal reports only later changes, so the present state of the socket is applied once by
    // hand before the ticker runs.
    followSocket();
    ticker_->start();
}

int MenuAgentsModel::pollTick() const { return ticker_ ? ticker_->ticks() : 0; }

void MenuAgentsModel::tick(int tick) {
    // Without the socket each tick polls. With it, and connectedPollEvery at 6, ticks 6 and 12
    // poll and 7 to 11 do not. pollTicked goes out in both cases.
    if (timerSettings_ && (!socket_->connected() || tick % timings_.connectedPollEvery == 0)) poll(timerSettings_);
    Q_EMIT pollTicked();
}

void MenuAgentsModel::poll(AppSettings* settings) {
    // One round at a time: a call during an open round is dropped. Where the request must not be
    // lost, pollWhenFree() is the one to call.
    if (!settings || openPolls_ > 0) return;
    polled_ = true;
    const int timeout = timings_.pollTimeoutMs;
    using Reply = EngineRequest::Reply;
    auto send = [&](const QString& path, EngineRequest::Token token, std::function<void(const Reply&)> apply) {
        QNetworkRequest request = EngineRequest::make(*settings, path, timeout, token);
        EngineRequest::setMaxReplyBytes(request, timings_.pollReplyLimitBytes);
        // While the socket is up the next round is 30 s off and the engine drops an idle connection
        // long before: ending it with the answer spares waking up to its close.
        if (socket_->connected()) request.setRawHeader("Connection", "close");
        // Each request counted here is paid back by one pollReplyDone() in its handler. A handler
        // that skipped it would hold openPolls_ above 0, and poll() would refuse to run from then
        // on.
        ++openPolls_;
        EngineRequest::get(this, request, std::move(apply));
    };
    using Token = EngineRequest::Token;
    // A reply cut off at the limit has no body: for these polls, a failed one.
    send(QStringLiteral("agents"), Token::whenRemote, [this](const Reply& reply) { takeRoster(reply); });
    send(QStringLiteral("status/resources"), Token::whenRemote, [this](const Reply& reply) { applyResources(reply.body); });
    send(QStringLiteral("config"), Token::whenRemote, [this](const Reply& reply) { applyConfig(reply.body); });
    // Pairing requests are read from a local engine only, so a round has three requests for a
    // remote engine and four for a local one.
    if (settings->isRemote()) return;
    send(QStringLiteral("pair/info"), Token::never, [this](const Reply& reply) { applyPairings(reply.body); });
}

void MenuAgentsModel::pollWhenFree(AppSettings* settings) {
    // The open round may already have read what has since changed, so another follows it. Several
    // calls during one round leave a single follow-up, with the settings of the last.
    if (openPolls_ == 0) poll(settings);
    else pollAfterRound_ = settings;
}

void MenuAgentsModel::pollReplyDone() {
    // Only the last reply of a round gets past this line. The follow-up is cleared before poll()
    // so that it runs once, and settings destroyed in the meantime read as null and cancel it.
    if (--openPolls_ > 0) return;
    if (AppSettings* next = pollAfterRound_.data()) {
        pollAfterRound_.clear();
        poll(next);
    }
}

// A roster of thousands takes a while to decode: that happens on a worker, and only the result
// comes back to the GUI thread, where it closes its part of the round. The usual few agents decode
// in far less time than the two thread hops cost.
void MenuAgentsModel::takeRoster(const EngineRequest::Reply& reply) {
    if (reply.tooLong) {
        // The engine answered, with more than can be read: it is reachable, and the last roster stays.
        setEngineReachable(true);
        setRosterProblem(QStringLiteral("\u26A0\uFE0E the engine's agent list is over %1 and was not read")
                             .arg(QLocale::c().formattedDataSize(timings_.pollReplyLimitBytes, 0,
                                                                 QLocale::DataSizeTraditionalFormat)));
        pollReplyDone();
        return;
    }
    // Any reply that was not cut off withdraws the earlier message, a failed one too; that case
    // shows as unreachable instead.
    setRosterProblem(QString());
    const QByteArray& body = reply.body;
    if (body.size() <= kRosterDecodedInPlaceBytes) {
        applyRoster(decodeRoster(body));
        pollReplyDone();
        return;
    }
    // The worker only carries this guarded pointer and does not look through it. The result is
    // posted to the application object, which outlives a deleted model, and self is tested back on
    // the GUI thread. Until then the round stays open, so no second roster can overtake this one.
    QPointer<MenuAgentsModel> self(this);
    QThreadPool::globalInstance()->start([self, body] {
        std::optional<QList<MenuAgent>> agents = decodeRoster(body);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, agents = std::move(agents)] {
                if (!self) return;
                self->applyRoster(agents);
                self->pollReplyDone();
            },
            Qt::QueuedConnection);
    });
}

void MenuAgentsModel::applyRoster(const std::optional<QList<MenuAgent>>& agents) {
    // A failed request and an undecodable reply are treated alike: the engine counts as
    // unreachable and the last roster stays in place.
    if (!agents) {
        setEngineReachable(false);
        return;
    }
    setEngineReachable(true);
    setAgents(*agents);
}

void MenuAgentsModel::applyResources(const QByteArray& body) {
    // The guard closes this part of the round on each way out, the early return included.
    const auto closing = qScopeGuard([this] { pollReplyDone(); });
    const auto resources = decodeResources(body);
    // A failed or malformed reply leaves the pause state as it was, unlike a good reply without
    // "offlineLlm", which clears it.
    if (!resources) return;
    const std::optional<OfflineLlm>& llm = *resources;
    if (!llm) applyOfflineLlm(true, std::nullopt, std::nullopt, {});
    else applyOfflineLlm(llm->available, llm->reason, llm->resumeWhen, llm->agentIds);
}

void MenuAgentsModel::applyConfig(const QByteArray& body) {
    const auto closing = qScopeGuard([this] { pollReplyDone(); });
    const auto config = decodeConfig(body);
    // Nothing has been assigned yet, so a bad reply leaves the whole previous configuration in
    // force.
    if (!config) return;
    lanEnabled_ = config->lan;
    Q_EMIT lanEnabledChanged();
    requireTls_ = config->requireTls;
    Q_EMIT requireTlsChanged();
    connectURLs_ = config->connectURLs;
    Q_EMIT connectURLsChanged();
    // Announced only on a real change, while the notch is given the value with each good reply.
    if (hotkeyEnabled_ != config->quickInputHotkey) {
        hotkeyEnabled_ = config->quickInputHotkey;
        Q_EMIT hotkeyEnabledChanged();
    }
    notch_->setHotkeyEnabled(config->quickInputHotkey);
    // Read before the new preferences are set, since the comparisons below need the earlier ones
    // to tell what changed.
    const NotchEventPrefs old = notch_->eventPrefs();
    notch_->setEventPrefs(config->prefs);
    if (old.notchEnabled != config->prefs.notchEnabled || old.messages != config->prefs.messages)
        notch_->reposition(true);
    if (old.hideFullscreen != config->prefs.hideFullscreen) notch_->refreshFullscreen();
}

void MenuAgentsModel::applyPairings(const QByteArray& body) {
    const auto closing = qScopeGuard([this] { pollReplyDone(); });
    const auto pending = decodePairings(body);
    if (!pending) return;
    // The reply replaces the whole list, so a request the engine no longer has disappears, and one
    // removed by decidePair() returns if the engine still lists it.
    pending_ = *pending;
    Q_EMIT pendingChanged();
}

void MenuAgentsModel::requestRefresh() {
    if (!settingsRef_) return;
    // The settings are noted now and used when the timer fires. In a burst of calls each one
    // starts the wait again, so one poll follows the last of them.
    refreshSettings_ = settingsRef_;
    refreshWork_.start(); // restarting drops the pending one
}

// ---- Pushes

void MenuAgentsModel::applyStatus(const QString& agentId, const QString& status) {
    // An id not in the roster gives -1 and the push is dropped; a later poll brings that agent in.
    // An unchanged status stops here too, without a signal.
    const qsizetype i = firstIndexById_.value(agentId, -1);
    if (i < 0 || agents_.at(i).status == status) return;
    MenuAgent agent = agents_.at(i);
    agent.status = status;
    replaceAgent(i, agent);
}

void MenuAgentsModel::applyHostOffline(const QString& agentId, bool offline) {
    const qsizetype i = firstIndexById_.value(agentId, -1);
    if (i < 0) return;
    MenuAgent agent = agents_.at(i);
    // An absent flag already reads as "not offline".
    if (agent.hostOffline ? *agent.hostOffline == offline : !offline) return;
    // Reached from absent or false to true, and from true to false. The field then holds an
    // explicit value, even when that is false.
    agent.hostOffline = offline;
    replaceAgent(i, agent);
    // Asked after the replacement, so it reflects the new record. The notch speaks up only for the
    // agent on top, and only when it goes offline, not when it comes back.
    const auto top = onTopAgent();
    if (offline && top && top->id == agentId) {
        // flash() clears the offline mark itself, so the mark comes after it.
        notch_->flash(agent.displayName + QStringLiteral(" is offline"), 3.5);
        notch_->setFlashOffline(true);
    }
}

void MenuAgentsModel::applyOfflineLlm(bool available, const std::optional<QString>& reason,
                                      const std::optional<QString>& resumeWhen, const QStringList& agentIds) {
    // When the model is available the other arguments are ignored, so no stale reason or resume
    // time remains beside an empty set.
    if (available) setBrainPaused({}, std::nullopt, std::nullopt);
    else setBrainPaused(QSet<QString>(agentIds.begin(), agentIds.end()), reason, resumeWhen);
}

// ---- User actions

void MenuAgentsModel::cycleAgent(int step) {
    if (agents_.isEmpty()) return;
    const auto top = onTopAgent();
    // Steps start from the agent shown on top, pinned or not, and setOnTopId() then pins the
    // result.
    const qsizetype index = top ? firstIndexById_.value(top->id, 0) : 0;
    const qsizetype n = agents_.size();
    // The remainder of a negative number is negative in C++, hence the added n. With 3 agents,
    // index 0 and step -1: -1 % 3 is -1, plus 3 is 2, the last agent. Step 1 from index 2 gives 0.
    const qsizetype next = ((index + step) % n + n) % n;
    setOnTopId(agents_.at(next).id);
}

void MenuAgentsModel::setHotkeyEnabled(bool on, AppSettings* settings) {
    // The switch takes effect locally before the engine hears of it, and also when there are no
    // settings to reach an engine with.
    hotkeyEnabled_ = on;
    Q_EMIT hotkeyEnabledChanged();
    notch_->setHotkeyEnabled(on);
    if (!settings) return;
    // The next configuration reply brings the switch back in line with the engine, so the answer is not read.
    EngineRequest::patchJson(this, EngineRequest::make(*settings, QStringLiteral("config"), timings_.patchTimeoutMs),
                             QJsonDocument(QJsonObject{{"quickInputHotkey", on}}), [](const EngineRequest::Reply&) {});
}

void MenuAgentsModel::decidePair(const QString& id, bool approve, AppSettings* settings) {
    if (!settings) return;
    // The id is encoded as one path segment, so a slash in it cannot alter the path.
    const QString path = QStringLiteral("pair/%1/%2")
                             .arg(EngineRequest::segment(id), approve ? QStringLiteral("approve") : QStringLiteral("reject"));
    const QNetworkRequest request =
        EngineRequest::make(*settings, path, timings_.pairDecisionTimeoutMs, EngineRequest::Token::never);
    const qsizetype before = pending_.size();
    // The request leaves the list at once rather than after the answer, so it cannot be decided
    // twice from the list meanwhile.
    pending_.removeIf([&](const PendingPair& pair) { return pair.id == id; });
    if (pending_.size() != before) Q_EMIT pendingChanged();
    // The settings may be destroyed before the answer arrives; the guarded pointer then reads as
    // null and no poll is sent. Otherwise the poll follows success and failure alike.
    QPointer<AppSettings> held(settings);
    EngineRequest::send(this, "POST", request, QByteArray(), [this, held](const EngineRequest::Reply&) {
        // The engine has the last word: a device it still lists comes back with this poll.
        if (held) pollWhenFree(held);
    });
}

QUrl MenuAgentsModel::captureURL(const QUrl& base, bool useUIAgent) const {
    QString agent, session;
    // The session goes along only with the agent open in the UI, to which it belongs. The top
    // agent is sent without one, and with no agent at all the URL has no query.
    if (useUIAgent) {
        agent = uiAgentId_;
        session = uiSessionId_;
    } else if (const auto top = onTopAgent()) {
        agent = top->id;
    }
    QUrl url = base;
    QString path = url.path();
    // The slash keeps the base path whole: "/x" becomes "/x/capture", and an empty path becomes
    // "/capture".
    if (!path.endsWith('/')) path += '/';
    url.setPath(path + QStringLiteral("capture"));
    // Values fully percent-encoded: an id holding "&", "=" or "#" stays one value.
    QStringList items;
    // The id "a&b" is sent as "a%26b". An empty id adds no item.
    if (!agent.isEmpty()) items << QStringLiteral("agent=") + QString::fromLatin1(QUrl::toPercentEncoding(agent));
    if (!session.isEmpty()) items << QStringLiteral("session=") + QString::fromLatin1(QUrl::toPercentEncoding(session));
    // A null query removes any that the base URL brought with it.
    if (items.isEmpty()) url.setQuery(QString());
    else url.setQuery(items.join('&'), QUrl::StrictMode);
    if (!url.isValid()) {
        // "capture" stays a path segment of its own, as it is above.
        QString fallback = base.toString();
        if (!fallback.endsWith('/')) fallback += '/';
        return QUrl(fallback + QStringLiteral("capture"));
    }
    return url;
}

QColor MenuAgentsModel::statusColor(const QString& status) {
    // The statuses named here are matched exactly; one that is neither named nor busy gets the
    // muted secondary colour.
    if (status == QLatin1String("ready")) return NamedColor::green();
    if (agentIsBusy(status)) return NamedColor::cyan();
    if (status == QLatin1String("onboarding")) return NamedColor::yellow();
    if (status == QLatin1String("awaiting-approval")) return NamedColor::pink();
    return NamedColor::secondary();
}

// ---- Messages to agents

void MenuAgentsModel::dispatch(const QString& agentId, const QString& text, const QList<Image>& images,
                               const QList<File>& files, const std::optional<QString>& sessionId,
                               const std::optional<QString>& folder, const std::optional<Origin>& origin,
                               AppSettings* settings) {
    const QString trimmed = trimmedText(text);
    // Blank text is enough when an image or a file goes with it; "text" is then sent as an empty
    // string. Nothing is sent, and no failure is flashed, when there is no content or no settings.
    if ((trimmed.isEmpty() && images.isEmpty() && files.isEmpty()) || !settings) return;
    QJsonObject body{{"text", trimmed}};
    // Optional parts are added only when given, so the engine sees a missing key rather than null
    // or an empty list.
    if (folder) body.insert("folder", *folder);
    if (!images.isEmpty()) {
        QJsonArray list;
        for (const Image& image : images)
            list.append(QJsonObject{{"data", QString::fromLatin1(image.data.toBase64())}, {"mimeType", image.mime}});
        body.insert("images", list);
    }
    if (!files.isEmpty()) {
        QJsonArray list;
        for (const File& file : files)
            list.append(QJsonObject{{"name", file.name}, {"data", QString::fromLatin1(file.data.toBase64())}});
        body.insert("files", list);
    }
    if (sessionId) body.insert("sessionId", *sessionId);
    if (origin) body.insert("origin", QJsonObject{{"channel", origin->channel}, {"threadId", origin->threadId}});
    const QString path = QStringLiteral("agents/%1/dispatch").arg(EngineRequest::segment(agentId));
    QNetworkRequest request = EngineRequest::make(*settings, path, timings_.sendTimeoutMs);
    // Set beside the timeout given to make(), as attachments can make this request large.
    EngineRequest::setDeadline(request, timings_.sendDeadlineMs);
    EngineRequest::postJson(this, request, QJsonDocument(body),
                            [this](const EngineRequest::Reply& reply) {
                                // The network error is tested first, because without an answer
                                // there is no status or body to report. A status below 400 needs
                                // nothing here.
                                if (reply.networkError) sendFailed(kUnreachable);
                                else if (reply.status >= 400) sendFailed(QStringLiteral("\u26A0\uFE0E ") + dispatchFailure(reply));
                            });
}

void MenuAgentsModel::sendToConversation(const QString& agentId, const QString& channel, const QString& threadId,
                                         const QString& text, AppSettings* settings) {
    const QString trimmed = trimmedText(text);
    // This message carries no attachments, so unlike in dispatch() blank text alone ends it.
    if (trimmed.isEmpty() || !settings) return;
    const QJsonObject body{{"agentId", agentId}, {"channel", channel}, {"threadId", threadId}, {"text", trimmed}};
    EngineRequest::postJson(
        this, EngineRequest::make(*settings, QStringLiteral("conversations/send"), timings_.sendTimeoutMs),
        QJsonDocument(body), [this](const EngineRequest::Reply& reply) {
            // Same split as in dispatch(), but a refusal is reported by its status alone, such as
            // "couldn't send (404)"; the reply's body is not read.
            if (reply.networkError) sendFailed(kUnreachable);
            else if (reply.status >= 400) sendFailed(QStringLiteral("\u26A0\uFE0E couldn't send (%1)").arg(reply.status));
        });
}

// No reply is coming, so the notch stops waiting for one before it says why.
void MenuAgentsModel::sendFailed(const QString& message) {
    notch_->stopReplyWatch();
    notch_->flash(message, 3.5);
}
