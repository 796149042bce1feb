#pragma once
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>

class WebBridge;

// Serves the main window's web view (WebView.qml): which address it shows, the document-start
// user script, the messages the page posts, the page functions the app calls, retries after a
// failed load or a crashed page, and who may use the camera and microphone.
class WebViewCoordinator : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUrl current READ current NOTIFY currentChanged)
    Q_PROPERTY(QUrl pageUrl READ pageUrl WRITE setPageUrl NOTIFY pageUrlChanged)
    Q_PROPERTY(QWebEngineScript userScript READ userScript CONSTANT)
    Q_PROPERTY(QObject* bridge READ bridge CONSTANT)
    Q_PROPERTY(QString bridgeName READ bridgeName CONSTANT)
    Q_PROPERTY(QObject* selectionTarget READ selectionTarget WRITE setSelectionTarget NOTIFY selectionTargetChanged)
    Q_PROPERTY(int retryDelayMs READ retryDelayMs WRITE setRetryDelayMs NOTIFY timingsChanged)
    Q_PROPERTY(int loadTimeoutMs READ loadTimeoutMs WRITE setLoadTimeoutMs NOTIFY timingsChanged)

public:
    explicit WebViewCoordinator(QObject* parent = nullptr);
    ~WebViewCoordinator() override;

    QUrl current() const { return current_; }
    QUrl pageUrl() const { return pageUrl_; }
    void setPageUrl(const QUrl& url);
    QWebEngineScript userScript() const { return userScript_; }
    QObject* bridge() const;
    static QString bridgeName();
    // Where a "selection" message lands: an object with writable "uiAgentId" and "uiSessionId".
    QObject* selectionTarget() const { return selectionTarget_; }
    void setSelectionTarget(QObject* target);
    int retryDelayMs() const { return retryDelayMs_; }
    void setRetryDelayMs(int ms);
    int loadTimeoutMs() const { return loadTimeoutMs_; }
    void setLoadTimeoutMs(int ms);

    // The web view exists: it loads `url` at once.
    Q_INVOKABLE void attach(const QUrl& url);
    Q_INVOKABLE void reloadIfChanged(const QUrl& url);
    Q_INVOKABLE void loadingChanged(const QWebEngineLoadingInfo& info);
    Q_INVOKABLE void renderProcessTerminated();
    // A page's request for a new window: the address goes to the default browser, but only from
    // the engine's own page and only for http, https and mailto.
    Q_INVOKABLE void openNewWindow(const QUrl& url);
    // Whether the view may follow a navigation: a main frame stays on the engine's origin, and an
    // address elsewhere goes to the browser instead (with the same scheme rule).
    Q_INVOKABLE bool mayNavigate(const QUrl& url, bool mainFrame);
    // Camera and microphone for the engine's own pages only (the view grants no other feature).
    Q_INVOKABLE bool mayCaptureMedia(const QUrl& securityOrigin) const { return originMatchesEngine(securityOrigin); }
    Q_INVOKABLE bool originMatchesEngine(const QUrl& origin) const;

    // Same scheme and host (any case) and port, the default port standing in where none is given.
    static bool originMatches(const QUrl& origin, const QUrl& engine);
    // The address as a log line may show it: scheme, host, port and path.
    static QString loggableAddress(const QUrl& url);
    // The schemes the default browser may be handed from the page.
    static bool isBrowserScheme(const QUrl& url);
    // No screen of this desktop has a notch.
    static bool anyScreenHasNotch() { return false; }

Q_SIGNALS:
    void currentChanged();
    void pageUrlChanged();
    void selectionTargetChanged();
    void timingsChanged();
    // To the view: load this address, run this script in the page, stop the running load.
    void loadRequested(const QUrl& url);
    void scriptRequested(const QString& script);
    void stopRequested();
    // What happened, for whoever watches.
    void pageLoaded(const QUrl& url);
    void retryScheduled(const QUrl& url);
    void messageRefused(const QString& name);
    void selectionReceived(const QString& agentId, const QString& sessionId);
    void browserOpened(const QUrl& url);
    void browserRefused(const QUrl& url);

private:
    void load(const QUrl& url);
    void retry();
    void runScript(const QString& script);
    void receive(const QString& name, const QString& bodyJson);
    void observeAppRequests();
    void loadTimedOut();
    void startLoadTimer(const QUrl& url);
    void finished(const QWebEngineLoadingInfo& info);
    void openInBrowser(const QUrl& url);

    QUrl current_;
    QUrl pageUrl_;
    bool attached_ = false;
    QWebEngineScript userScript_;
    WebBridge* bridge_;
    QPointer<QObject> selectionTarget_;
    int retryDelayMs_ = 1000;
    int loadTimeoutMs_ = 60000;
    QTimer retryTimer_;
    QTimer loadTimer_;
    QUrl retryUrl_;
    QUrl timedUrl_;
};
