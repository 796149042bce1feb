/*
 * Steers a web view by signals: a load goes out as loadRequested, the view reports back through
 * loadingChanged(), and a failure, a time-out or a crashed renderer brings another load of
 * current_ after a delay. Page messages, new windows and main-frame navigations are judged by
 * comparing an origin with that of current_, the engine's address. attach() has to come first,
 * since loads and scripts are dropped before it. Each load also clears the app-wide mark that the
 * page is ready, which returns once a page of the engine's origin has finished.
 */
#include "window/WebViewCoordinator.h"
#include "app/AppNotifications.h"
#include "app/MainWindowPresence.h"
#include "app/UrlRedaction.h"
#include "window/PageScript.h"
#include "window/WebBridge.h"

#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWindow>

namespace {
// A resource that cannot be opened costs only a warning: the user script is then built with an
// empty client.
QString channelClientScript() {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("ondrel webview: the web channel's client script is missing");
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// QUrl::port() gives -1 when the address names no port. An https address then counts as 443 and
// any other as 80, so https without a port equals https on 443.
int portOrDefault(int port, const QString& scheme) {
    if (port > 0) return port;
    return scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}

// The message body, or nothing when it is not JSON. Any JSON value is accepted, not just containers.
std::optional<QJsonValue> parseBody(const QString& json) {
    QJsonParseError error;
    // QJsonDocument wants an object or array at the top level, so the text is wrapped first: 5
    // becomes [5]. Exactly one element must come out; "1,2" gives two and an empty text gives
    // none, and both are refused.
    const QJsonDocument doc = QJsonDocument::fromJson(('[' + json + ']').toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) return std::nullopt;
    return doc.array().first();
}

// A missing key and a value of another type both become an empty string, which receive() passes on
// like any other, so such a message clears that part of the selection.
QString stringOrEmpty(const QJsonObject& object, const QString& key) {
    const QJsonValue v = object.value(key);
    return v.isString() ? v.toString() : QString();
}
} // namespace

WebViewCoordinator::WebViewCoordinator(QObject* parent) : QObject(parent), bridge_(new WebBridge(this)) {
    userScript_.setName(QStringLiteral("ondrel-bridge"));
    userScript_.setInjectionPoint(QWebEngineScript::DocumentCreation);
    userScript_.setWorldId(QWebEngineScript::MainWorld);
    userScript_.setRunsOnSubFrames(false);
    // Built once, here: the property that hands the script to the view is constant.
    userScript_.setSourceCode(PageScript::userScript(anyScreenHasNotch(), channelClientScript(), bridgeName()));

    connect(bridge_, &WebBridge::messagePosted, this, &WebViewCoordinator::receive);
    // A further retry() restarts this one timer, so failures close together end in a single load.
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, [this] { load(retryUrl_); });
    loadTimer_.setSingleShot(true);
    connect(&loadTimer_, &QTimer::timeout, this, &WebViewCoordinator::loadTimedOut);
    observeAppRequests();
}

// The shared presence would otherwise keep its ready mark after the coordinator has gone.
WebViewCoordinator::~WebViewCoordinator() { MainWindowPresence::shared().setPageReady(false); }

QObject* WebViewCoordinator::bridge() const { return bridge_; }
QString WebViewCoordinator::bridgeName() { return QStringLiteral("ondrelBridge"); }

// receive() and openNewWindow() judge the page by this address, so it must follow the page on
// show; current_ is only the address that was asked for.
void WebViewCoordinator::setPageUrl(const QUrl& url) {
    if (pageUrl_ == url) return;
    pageUrl_ = url;
    Q_EMIT pageUrlChanged();
}

void WebViewCoordinator::setSelectionTarget(QObject* target) {
    if (selectionTarget_ == target) return;
    selectionTarget_ = target;
    Q_EMIT selectionTargetChanged();
}

// Counts from the next retry; one already waiting keeps its old delay. The load time-out below
// works the same way.
void WebViewCoordinator::setRetryDelayMs(int ms) {
    retryDelayMs_ = ms;
    Q_EMIT timingsChanged();
}

void WebViewCoordinator::setLoadTimeoutMs(int ms) {
    loadTimeoutMs_ = ms;
    Q_EMIT timingsChanged();
}

// The flag is set before load(), which does nothing without it. An unchanged address is loaded as
// well, because the view that has just attached has not been asked for it yet.
void WebViewCoordinator::attach(const QUrl& url) {
    attached_ = true;
    if (current_ != url) {
        current_ = url;
        Q_EMIT currentChanged();
    }
    load(current_);
}

// Before attach() the new address is still kept and signalled; only the load itself is left out.
void WebViewCoordinator::reloadIfChanged(const QUrl& url) {
    if (url == current_) return;
    current_ = url;
    Q_EMIT currentChanged();
    // A retry still waiting would take the user back to the address just left.
    retryTimer_.stop();
    load(url);
}

void WebViewCoordinator::load(const QUrl& url) {
    if (!attached_) return;
    // Page calls wait until the engine's page has loaded; the one leaving would lose them.
    MainWindowPresence::shared().setPageReady(false);
    // Timed from the request: a view still busy with a previous load reports no new start.
    startLoadTimer(url);
    Q_EMIT loadRequested(url);
}

void WebViewCoordinator::startLoadTimer(const QUrl& url) {
    timedUrl_ = url;
    // Starting a running QTimer restarts it, so the time-out counts from the latest request or
    // reported start. The address kept beside it lets a stopped load be told from the one being
    // timed.
    loadTimer_.start(loadTimeoutMs_);
}

// Goes back to current_, not to the address that failed, which may have been a redirect's target.
// There is no limit on attempts: each failed load schedules the next.
void WebViewCoordinator::retry() {
    retryUrl_ = current_;
    retryTimer_.start(retryDelayMs_);
    Q_EMIT retryScheduled(retryUrl_);
}

void WebViewCoordinator::loadingChanged(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        startLoadTimer(info.url());
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        loadTimer_.stop();
        finished(info);
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        // Stopped loads are ours (a time-out, already retried) or were superseded by a newer
        // address, whose own load keeps its time-out: neither asks for a retry.
        if (info.url() == timedUrl_) loadTimer_.stop();
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        loadTimer_.stop();
        // A page that came with an HTTP error status did load: the page shows what the server sent.
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
            finished(info);
            return;
        }
        qInfo("ondrel webview: provisional navigation failed: %s", qUtf8Printable(info.errorString()));
        retry();
        return;
    }
}

void WebViewCoordinator::finished(const QWebEngineLoadingInfo& info) {
    qInfo("ondrel webview: did finish %s", qUtf8Printable(loggableAddress(pageUrl_.isEmpty() ? info.url() : pageUrl_)));
    Q_EMIT pageLoaded(info.url());
    // Decided by the address that finished, so an HTTP error page from the engine's own server
    // counts as ready too, while a page from another origin leaves the mark cleared.
    if (originMatchesEngine(info.url())) MainWindowPresence::shared().setPageReady(true);
}

// The retry has to be asked for here, because loadingChanged() asks for none when the view then
// reports the load as stopped.
void WebViewCoordinator::loadTimedOut() {
    qInfo("ondrel webview: provisional navigation failed: %s", "The request timed out.");
    Q_EMIT stopRequested();
    retry();
}

void WebViewCoordinator::renderProcessTerminated() {
    qInfo("ondrel webview: web content process terminated — reloading");
    retry();
}

void WebViewCoordinator::openNewWindow(const QUrl& url) {
    if (!originMatchesEngine(pageUrl_)) {
        Q_EMIT browserRefused(url);
        return;
    }
    openInBrowser(url);
}

// Frames within the page may go anywhere. A main frame bound for another origin is held back even
// when openInBrowser() refuses the address, so a refused scheme opens nowhere.
bool WebViewCoordinator::mayNavigate(const QUrl& url, bool mainFrame) {
    if (!mainFrame || originMatchesEngine(url)) return true;
    openInBrowser(url);
    return false;
}

void WebViewCoordinator::openInBrowser(const QUrl& url) {
    if (!url.isValid() || url.isEmpty() || !isBrowserScheme(url)) {
        Q_EMIT browserRefused(url);
        return;
    }
    // openUrl() hands an address to whatever program the desktop has for its scheme, so only the
    // listed schemes get this far.
    QDesktopServices::openUrl(url);
    Q_EMIT browserOpened(url);
}

bool WebViewCoordinator::isBrowserScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

bool WebViewCoordinator::originMatchesEngine(const QUrl& origin) const { return originMatches(origin, current_); }

// An http address without a port equals the same host on port 80, but http and https differ even
// on the same port.
bool WebViewCoordinator::originMatches(const QUrl& origin, const QUrl& engine) {
    if (origin.scheme().toLower() != engine.scheme().toLower()) return false;
    if (origin.host().toLower() != engine.host().toLower()) return false;
    return portOrDefault(origin.port(), origin.scheme()) == portOrDefault(engine.port(), engine.scheme());
}

QString WebViewCoordinator::loggableAddress(const QUrl& url) {
    if (url.isEmpty()) return QStringLiteral("?");
    return UrlRedaction::schemeHostPortPath(url);
}

// A script asked for before attach() is dropped, not kept for later.
void WebViewCoordinator::runScript(const QString& script) {
    if (attached_) Q_EMIT scriptRequested(script);
}

// The origin is checked before the name, so a foreign page's message is reported as refused
// whatever it is called. From the engine's page, unknown names and bodies that are not JSON
// objects are dropped without a signal.
void WebViewCoordinator::receive(const QString& name, const QString& bodyJson) {
    if (!originMatchesEngine(pageUrl_)) {
        Q_EMIT messageRefused(name);
        return;
    }
    if (name != QLatin1String("notify") && name != QLatin1String("selection")) return;
    const auto body = parseBody(bodyJson);
    if (!body || !body->isObject()) return;
    const QJsonObject object = body->toObject();
    if (name == QLatin1String("notify")) {
        AppNotifications::shared().post(AppNotificationNames::showAgentNotification, object.toVariantMap());
        return;
    }
    const QString agentId = stringOrEmpty(object, QStringLiteral("agentId"));
    const QString sessionId = stringOrEmpty(object, QStringLiteral("sessionId"));
    // Applied after the message has been handled, in a task of its own.
    QMetaObject::invokeMethod(
        this,
        [this, agentId, sessionId] {
            // Looked at when the queued call runs: the QPointer is null if the target was
            // destroyed in the meantime. The signal goes out either way.
            if (selectionTarget_) {
                selectionTarget_->setProperty("uiAgentId", agentId);
                selectionTarget_->setProperty("uiSessionId", sessionId);
            }
            Q_EMIT selectionReceived(agentId, sessionId);
        },
        Qt::QueuedConnection);
}

void WebViewCoordinator::observeAppRequests() {
    auto& center = AppNotifications::shared();
    center.observe(AppNotificationNames::openSettings, this, [this](const QVariantMap&) { runScript(PageScript::openSettings()); });
    center.observe(AppNotificationNames::openHealthProblems, this,
                   [this](const QVariantMap&) { runScript(PageScript::openHealthProblems()); });
    center.observe(AppNotificationNames::openAgentSession, this, [this](const QVariantMap& info) {
        // An empty result means there is nothing to run for this request, and the page is left
        // alone.
        if (const auto script = PageScript::openAgentSession(info)) runScript(*script);
    });
    center.observe(AppNotificationNames::installSkill, this, [this](const QVariantMap& info) {
        if (const auto script = PageScript::installSkill(info)) runScript(*script);
    });
    // The app became active, or any of its windows took the keyboard focus.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) runScript(PageScript::focusMainInput());
    });
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        // Null means that no window of the app has the focus any more.
        if (window) runScript(PageScript::focusMainInput());
    });
}
