#pragma once
#include "app/AppSettings.h"
#include "app/EngineController.h"
#include "shell/PombrellApp.h"
#include "support/EngineSim.h"
#include "support/TestEnvironment.h"
#include "window/MainWindow.h"
#include "window/WebViewCoordinator.h"

#include <QDesktopServices>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFontMetricsF>
#include <QQuickItem>
#include <QTcpServer>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>
#include <QTest>
#include <QUrl>
#include <memory>

// The middle of `target` in its window once the window's pending layout has run: read before that,
// it can be where the item was before the last change moved it.
inline QPoint settledCentreOf(QQuickItem* target) {
    QQuickTest::qWaitForPolish(target->window());
    return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
}

// A real click in the middle of `target`.
inline void clickCentre(QQuickItem* target) {
    QTest::mouseClick(target->window(), Qt::LeftButton, {}, settledCentreOf(target));
}

// The supervisor with its flags settable, as the supervision would set them.
class TestEngine : public EngineController {
public:
    using EngineController::setAgentsFolderBlocked;
    using EngineController::setAwaitingRespawn;
    using EngineController::setHealthy;
    using EngineController::setLegacyAgentsUnreachable;
    using EngineController::setNodeMissing;
    using EngineController::setRunning;
    using EngineController::setStarting;
};

// Stands in for the agents model: what the window writes into it and asks of it.
class FakeAgentsModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString uiAgentId MEMBER uiAgentId NOTIFY uiChanged)
    Q_PROPERTY(QString uiSessionId MEMBER uiSessionId NOTIFY uiChanged)
public:
    QString uiAgentId = QStringLiteral("before");
    QString uiSessionId = QStringLiteral("before");
    Q_INVOKABLE QUrl captureURL(const QUrl& base, bool useUIAgent) const {
        QUrl url = base.resolved(QUrl(QStringLiteral("capture")));
        if (useUIAgent && !uiAgentId.isEmpty()) url.setQuery(QStringLiteral("agent=") + uiAgentId);
        return url;
    }
Q_SIGNALS:
    void uiChanged();
};

// Catches what the app hands to the default browser.
class BrowserCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    BrowserCatcher() {
        QDesktopServices::setUrlHandler("http", this, "open");
        QDesktopServices::setUrlHandler("https", this, "open");
    }
    ~BrowserCatcher() override {
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("https");
    }
public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

// Catches the folders the app hands to the file manager.
class FileManagerCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    FileManagerCatcher() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~FileManagerCatcher() override { QDesktopServices::unsetUrlHandler("file"); }
public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

// The diagnostics report as the status screens call it: each export writes a real file into
// `dir` and reports its path a turn of the event loop later, or an empty path while `failing`.
class ReportWriter : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    QString dir;
    bool failing = false;
    int written = 0;
    explicit ReportWriter(QString folder) : dir(std::move(folder)) {}
    bool busy() const { return busy_; }
    Q_INVOKABLE bool exportReport() {
        if (busy_) return false;
        busy_ = true;
        Q_EMIT busyChanged();
        QMetaObject::invokeMethod(this, [this] {
            busy_ = false;
            Q_EMIT busyChanged();
            Q_EMIT exported(write());
        }, Qt::QueuedConnection);
        return true;
    }
Q_SIGNALS:
    void busyChanged();
    void exported(const QString& path);

private:
    QString write() {
        if (failing) return {};
        const QString path = QStringLiteral("%1/ondrel-diagnostics-%2.txt").arg(dir).arg(++written);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return {};
        file.write("report\n");
        return path;
    }
    bool busy_ = false;
};

// A loopback port that only counts who connects: engine text naming it must never make the app
// fetch anything from it.
class LoopbackTrap : public QObject {
    Q_OBJECT
public:
    QTcpServer server;
    int connections = 0;
    LoopbackTrap() {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                ++connections;
                socket->deleteLater();
            }
        });
    }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(server.serverPort()).arg(path); }
};

// Text items under `root` (popups included) whose text holds markup: as plain text, each is
// laid out as wide as its characters written out; read as markup, it would be narrower.
struct MarkupText {
    QString text;
    qreal laidOut;
    qreal literal;
};
inline QList<MarkupText> markupTextsUnder(QQuickItem* root) {
    QList<MarkupText> found;
    for (QQuickItem* child : root->childItems()) {
        if (QByteArray(child->metaObject()->className()).startsWith("QQuickText") &&
            !QByteArray(child->metaObject()->className()).startsWith("QQuickTextEdit")) {
            const QString text = child->property("text").toString();
            if (text.contains('<')) {
                const QFontMetricsF metrics(child->property("font").value<QFont>());
                found << MarkupText{text, child->implicitWidth(), metrics.horizontalAdvance(text)};
            }
        }
        found << markupTextsUnder(child);
    }
    return found;
}

// The address of the simulator's page with `actions` for it to perform (see web/index.html).
inline QString simPath(const QJsonArray& actions) {
    return QStringLiteral("/?sim=") +
           QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(QJsonDocument(actions).toJson(QJsonDocument::Compact))));
}

// One running app window against a simulator that also serves a second origin.
struct WindowHarness {
    ScopedHome home;
    EngineSim sim;
    std::unique_ptr<PombrellApp> app;
    TestEngine engine;
    FakeAgentsModel agents;
    std::unique_ptr<MainWindow> window;
    QString secondOrigin;

    explicit WindowHarness(const QStringList& simFlags = {}) : sim(QStringList{QStringLiteral("--second-origin")} + simFlags) {}

    // Starts everything with the page at `path` and waits for its first load.
    bool start(const QString& path = QStringLiteral("/"), SkillDeepLink::SourceTest trust = {}) {
        if (!sim.start()) return false;
        secondOrigin = sim.call("GET", "/__sim/origins").toObject().value("second").toString();
        app = std::make_unique<PombrellApp>(true);
        app->settings()->setEngineURLString(sim.baseURLString());
        app->settings()->setDeepLinkPath(path);
        window = std::make_unique<MainWindow>(*app, engine, &agents, std::move(trust));
        window->show();
        return QTest::qWaitFor([&] { return coordinator() != nullptr; }, 10000) &&
               !waitForRecords("load", 1).isEmpty();
    }

    WebViewCoordinator* coordinator() const {
        if (!window || !window->window()) return nullptr;
        return window->window()->findChild<WebViewCoordinator*>("webViewCoordinator");
    }
    QQuickItem* item(const char* name) const { return window->window()->findChild<QQuickItem*>(name); }

    QJsonArray records(const QString& kind) {
        return sim.call("GET", "/__sim/page/records?kind=" + kind).toArray();
    }
    // The records of `kind` once there are at least `count` of them (empty on a time-out).
    QJsonArray waitForRecords(const QString& kind, int count, int timeoutMs = 15000) {
        QJsonArray found;
        const bool ok = QTest::qWaitFor([&] {
            found = records(kind);
            return found.size() >= count;
        }, timeoutMs);
        return ok ? found : QJsonArray();
    }
    void clearRecords() { sim.call("DELETE", "/__sim/page/records"); }

    // A real click in the middle of a toolbar item.
    void click(const char* name) {
        if (QQuickItem* target = item(name)) clickCentre(target);
    }
};
