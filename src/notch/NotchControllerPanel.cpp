// Start-up, the panel, the mode switch, the work folders and the measured heights.
#include "agents/MenuAgentsModel.h"
#include "app/AppNotifications.h"
#include "app/AppSettings.h"
#include "app/EngineRequest.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"
#include "notch/NotchWatches.h"
#include "platform/FileReveal.h"
#include "platform/TimingMarks.h"
#include "platform/UrlOpener.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace {
constexpr int kFolderTimeoutMs = 8000;
// Counted in decimal megabytes; a file of exactly this size is still accepted.
constexpr qint64 kMaxDroppedFileBytes = 15'000'000;
constexpr int kEngineFlashClearMs = 2000;

// Built on first use, so a factory can be set at any point of start-up, and shared by all
// controllers.
NotchController::PanelFactory& panelFactory() {
    static NotchController::PanelFactory factory;
    return factory;
}

// Plain folders come first, then recent remote ones, then remote hosts. A malformed entry is
// skipped on its own, and a missing list counts as empty.
QList<NotchFolderOption> folderOptionsFrom(const QJsonObject& object) {
    QList<NotchFolderOption> options;
    for (const QJsonValue& folder : object.value("folders").toArray()) {
        if (!folder.isString()) continue;
        const QString path = folder.toString();
        // An empty path is the root: it gets a readable label but keeps the empty string as its
        // id.
        options.append({path, path.isEmpty() ? QStringLiteral("/ (root)") : path, false});
    }
    for (const QJsonValue& recent : object.value("remoteRecent").toArray()) {
        const QJsonObject o = recent.toObject();
        if (!o.value("value").isString() || !o.value("label").isString()) continue;
        options.append({o.value("value").toString(), o.value("label").toString(), true});
    }
    for (const QJsonValue& host : object.value("remoteHosts").toArray()) {
        const QJsonObject o = host.toObject();
        if (!o.value("id").isString() || !o.value("name").isString()) continue;
        const QString key = QStringLiteral("remote:%1:").arg(o.value("id").toString());
        // A host "h1" has the key "remote:h1:". If a recent entry already carries exactly that id,
        // the host is not listed twice; a recent folder below the host has a longer id and does
        // not hide it.
        const bool known = std::any_of(options.begin(), options.end(), [&](const auto& option) { return option.id == key; });
        if (!known) options.append({key, QStringLiteral("⇅ ") + o.value("name").toString(), true});
    }
    return options;
}
} // namespace

// Read when the panel is built, so it has to be set before start().
void NotchController::setPanelFactory(PanelFactory factory) { panelFactory() = std::move(factory); }

// Later calls only replace the settings; everything after the check runs once.
void NotchController::start(AppSettings* settings) {
    settings_ = settings;
    if (started_) return;
    started_ = true;
    TimingMarks::mark("notch-started");
    if (!presenceScreen()) return;
    buildPanel(settings);
    setHotkeyEnabled(MenuAgentsModel::shared()->hotkeyEnabled());
    MenuAgentsModel* agents = MenuAgentsModel::shared();
    bag_.append(connect(agents, &MenuAgentsModel::agentsChanged, this, [this, agents] {
        later([this, agents] { onAgents(agents->agents()); });
    }));
    // The signal reports only later changes, so the roster that already exists is handed over
    // here.
    later([this, agents] { onAgents(agents->agents()); });
    // The details are copied into the inner function, because it runs after this notification call
    // has returned.
    AppNotifications::shared().observe(AppNotificationNames::showAgentNotification, this,
                                       [this](const QVariantMap& info) { later([this, info] { onMention(info); }); });
    watches_->installMonitors();
}

// Without a factory no panel is made, which is why other methods test the pointer before using it.
// The watches start either way.
void NotchController::buildPanel(AppSettings* settings) {
    if (const auto& factory = panelFactory()) panel_ = factory(*this, settings);
    watches_->startFullscreenWatch();
    watches_->startFocusWatch();
    startPathGrantWatch();
    reposition();
}

// Opening the input asks for the folder list each time. Collapsing forgets whom the reply was for
// and which meeting was to go with it, so the next command does not carry them along.
void NotchController::setMode(NotchMode mode) {
    if (mode == NotchMode::input) loadFolderOptions();
    if (mode == NotchMode::collapsed) {
        state_->setReplyTo(std::nullopt);
        state_->setMeetingEndedFor(std::nullopt);
        state_->setMeetingEndedId(std::nullopt);
        state_->setMeetingAttachLive(false);
    }
    state_->setMode(mode);
    later([this, mode] {
        reposition();
        if (mode == NotchMode::input && panel_) panel_->makeKeyAndOrderFront();
    });
}

void NotchController::loadFolderOptions() {
    const auto top = MenuAgentsModel::shared()->onTopAgent();
    if (!settings_ || !top) return;
    // The agent id is one path segment, as everywhere else the app names an agent in a path.
    const QString path = QStringLiteral("agents/%1/folders").arg(EngineRequest::segment(top->id));
    // Only the latest request's answer counts: an earlier one is for an agent no longer on top.
    const quint64 generation = ++folderGeneration_;
    // The number is raised before this call because abort() makes the old request finish, and its
    // handler must already see itself as outdated.
    if (folderFetch_) folderFetch_->abort();
    folderFetch_ = EngineRequest::send(this, "GET", EngineRequest::make(*settings_, path, kFolderTimeoutMs), QByteArray(),
                       [this, generation](const EngineRequest::Reply& reply) {
                           if (generation != folderGeneration_) return;
                           // A failed request leaves the folders on offer as they are.
                           if (reply.networkError || reply.body.isEmpty()) return;
                           const QJsonDocument document = reply.json();
                           if (!document.isObject()) return;
                           state_->setFolderOptions(folderOptionsFrom(document.object()));
                       });
}

void NotchController::agentSwitched() {
    MenuAgentsModel* agents = MenuAgentsModel::shared();
    const auto top = agents->onTopAgent();
    if (!top) return;
    // The folders offered are the former agent's until the new agent's list arrives.
    state_->setFolderOptions({});
    if (state_->mode() == NotchMode::input) {
        // A folder chosen for the former agent may not exist for the new one.
        state_->setInputFolder(std::nullopt);
        state_->setInputFolderLabel(QString());
        loadFolderOptions();
    }
    // Must come before the badge and the offline mark are set, because flash() clears both.
    flash(top->displayName, 1.6);
    const auto& roster = agents->agents();
    const auto found = std::find_if(roster.begin(), roster.end(), [&](const MenuAgent& a) { return a.id == top->id; });
    const qsizetype position = found - roster.begin();
    // Positions count from 0 and badges from 1, so position 8 shows 9. Later agents get no badge,
    // just as the agent hot keys end at nine.
    if (found != roster.end() && position <= 8) state_->setFlashBadge(QString::number(position + 1));
    if (top->hostOffline.value_or(false)) state_->setFlashOffline(true);
    state_->setEngineFlash(top->engine.value_or(QStringLiteral("pi")));
    reposition();
    // The engine name has its own timer and at 2 seconds outlasts the agent's name, which goes
    // after 1.6.
    schedule(engineFlashClear_, kEngineFlashClearMs, [this] {
        state_->setEngineFlash(std::nullopt);
        reposition();
    });
}

void NotchController::setHotkeyEnabled(bool on) { watches_->setHotkeyEnabled(on); }

// Keeps the measured height within 44 to 220 and ignores changes of half a unit or less, so
// rounding in the layout does not keep updating the state. At 44, a measured 44.3 changes nothing,
// while 300 becomes 220.
void NotchController::setInputHeight(qreal height) {
    const qreal clamped = std::clamp<qreal>(height, 44, 220);
    if (std::abs(clamped - state_->inputHeight()) > 0.5) state_->setInputHeight(clamped);
}

// Works as setInputHeight does, within 76 to 340.
void NotchController::setExpandedHeight(qreal height) {
    const qreal clamped = std::clamp<qreal>(height, 76, 340);
    if (std::abs(clamped - state_->expandedH()) > 0.5) state_->setExpandedH(clamped);
}

// The card leaves the state at once; the panel is placed afterwards, when the state no longer
// holds it.
void NotchController::dismissPermission() {
    state_->setPermission(std::nullopt);
    later([this] { reposition(); });
}

void NotchController::dismissFilesBox() {
    state_->setFilesBox(std::nullopt);
    later([this] { reposition(); });
}

// Returns true only when the file has been staged with its contents in memory. Empty files are
// refused without a message, files that are too large with one.
bool NotchController::addDroppedFile(const QUrl& url) {
    if (!url.isLocalFile()) return false;
    const QFileInfo info(url.toLocalFile());
    // The size is known before anything is read, and only regular files are read at all.
    if (!info.isFile() || info.size() == 0) return false;
    if (info.size() > kMaxDroppedFileBytes) {
        flash(QStringLiteral("⚠︎ file too large (15 MB max)"), 2.5);
        return false;
    }
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Asks for one byte more than allowed, so a file that grew after the size check is recognised
    // as too large instead of being staged cut off.
    const QByteArray data = file.read(kMaxDroppedFileBytes + 1);
    if (data.isEmpty()) return false;
    if (data.size() > kMaxDroppedFileBytes) {
        flash(QStringLiteral("⚠︎ file too large (15 MB max)"), 2.5);
        return false;
    }
    QList<PendingFile> files = state_->pendingFiles();
    // A fresh id keeps two files of the same name apart.
    files.append(PendingFile{.id = QUuid::createUuid(), .name = info.fileName(), .data = data});
    state_->setPendingFiles(files);
    // Skipped when the input is already open, since setMode would fetch the folder list again.
    if (state_->mode() != NotchMode::input) setMode(NotchMode::input);
    return true;
}

void NotchController::refocusInput() {
    later([this] {
        if (panel_) panel_->makeKeyAndOrderFront();
    });
}

// A new message replaces the one showing, along with its badge and offline mark, so these never
// stay on under another text. Callers wanting either set it after this call, and the timer clears
// all three together.
void NotchController::flash(const QString& text, double seconds) {
    state_->setFlash(text);
    state_->setFlashBadge(std::nullopt);
    state_->setFlashOffline(false);
    reposition();
    schedule(flashClear_, int(seconds * 1000), [this] {
        state_->setFlash(std::nullopt);
        state_->setFlashBadge(std::nullopt);
        state_->setFlashOffline(false);
        reposition();
    });
}

// Local file handling is on when there are no settings or the engine runs here; a remote engine's
// paths mean nothing on this computer. An invalid colour leaves the style's default.
QString NotchController::replyHtml(const QString& text, const QColor& linkColor) {
    ReplyText::Style style;
    if (linkColor.isValid()) style.linkColor = linkColor.name();
    style.localFiles = !settings_ || !settings_->isRemote();
    return replyText_.html(text, style);
}

// Returns false when nothing was opened. File addresses are shown in the file manager, not
// launched.
bool NotchController::openLink(const QUrl& url) {
    if (url.isLocalFile()) {
        // A file address naming another host is a share there, not a path on this computer.
        const QString host = url.host().toLower();
        if (!host.isEmpty() && host != QLatin1String("localhost")) return false;
        FileReveal::reveal(url.path());
        return true;
    }
    const QString scheme = url.scheme().toLower();
    // Only web and mail addresses go on to the system; any other scheme is refused, since it could
    // start an arbitrary program registered for it.
    if (scheme != "http" && scheme != "https" && scheme != "mailto") return false;
    return UrlOpener::openInBrowser(url);
}
