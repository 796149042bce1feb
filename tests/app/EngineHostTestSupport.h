#pragma once
// Shared by the supervisor's tests: a Sidecar folder whose engine is the simulator on a port of
// the test's own, fake `node` programs, and a supervisor configured for a test.
#include "app/EngineController.h"
#include "app/EngineLog.h"
#include "support/EngineSim.h"
#include "support/ScopedEnv.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <ostream>
#include <sys/stat.h>

namespace enginehost {

using testfiles::writeFile;

inline QString realNode() { return EngineSim::nodeProgram(); }

// A login "shell" that knows no node.
inline QString shellWithoutNode(const QString& dir) {
    const QString path = dir + "/no-node-shell";
    writeFile(path, "#!/bin/sh\nexit 1\n", true);
    return path;
}

// A `node` that only answers --version with `versionOutput` (exit status `status`).
inline QString fakeNode(const QString& path, const QByteArray& versionOutput, int status = 0) {
    writeFile(path, "#!/bin/sh\nprintf '%s' '" + versionOutput + "'\nexit " + QByteArray::number(status) + "\n", true);
    return path;
}

// A `node` that runs the real one: a bundled runtime stand-in.
inline QString wrapperNode(const QString& path) {
    writeFile(path, "#!/bin/sh\nexec '" + realNode().toUtf8() + "' \"$@\"\n", true);
    return path;
}

// The simulator as the Sidecar's engine. Launch n (counting from 1) passes flags[n-1] to it; the
// last set is used for every later launch. Each launch listens on `ports` the same way.
class FakeSidecar {
public:
    FakeSidecar(QList<quint16> ports, QList<QStringList> flags = {{}}) {
        QJsonArray portList;
        for (quint16 p : ports) portList.append(int(p));
        QJsonArray flagList;
        for (const QStringList& f : flags) flagList.append(QJsonArray::fromStringList(f));
        const QByteArray script =
            "// The engine simulator, one behaviour per launch.\n"
            "const fs = require('fs');\n"
            "const counter = " + json(dir_.filePath("launches")) + ";\n"
            "const n = (fs.existsSync(counter) ? Number(fs.readFileSync(counter, 'utf8')) : 0) + 1;\n"
            "fs.writeFileSync(counter, String(n));\n"
            "const ports = " + QJsonDocument(portList).toJson(QJsonDocument::Compact) + ";\n"
            "const flags = " + QJsonDocument(flagList).toJson(QJsonDocument::Compact) + ";\n"
            "process.argv.push('--port', String(ports[Math.min(n, ports.length) - 1]),\n"
            "  ...flags[Math.min(n, flags.length) - 1]);\n"
            "require(" + json(EngineSim::scriptPath()) + ");\n";
        writeFile(entry(), script);
        QDir().mkpath(dir_.filePath("web-dist"));
    }
    explicit FakeSidecar(quint16 port, QStringList flags = {}) : FakeSidecar(QList<quint16>{port}, {flags}) {}

    // A Sidecar whose entry script is `script` itself.
    static std::unique_ptr<FakeSidecar> withScript(const QByteArray& script) {
        auto sidecar = std::unique_ptr<FakeSidecar>(new FakeSidecar());
        writeFile(sidecar->entry(), script);
        return sidecar;
    }

    QString dir() const { return dir_.path(); }
    QString entry() const { return dir_.filePath("engine/dist/index.js"); }
    QString bundledNodePath() const { return dir_.filePath("node/bin/node"); }
    int launches() const {
        QFile f(dir_.filePath("launches"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toInt() : 0;
    }

private:
    FakeSidecar() = default;
    static QByteArray json(const QString& text) {
        return QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    }
    QTemporaryDir dir_;
};

// Timings that keep a test short; the health monitor keeps out of the way unless a test wants it.
inline EngineTimings quickTimings() {
    EngineTimings t;
    t.healthIntervalMs = 60000;
    t.probeTimeoutMs = 1500;
    t.reprobeMs = 100;
    t.respawnBaseDelayMs = 100;
    t.stopWaitMs = 3000;
    return t;
}

struct Host {
    QTemporaryDir logDir;
    std::shared_ptr<EngineLog> log = std::make_shared<EngineLog>(logDir.path());

    EngineHostConfig config(quint16 port, const QString& sidecarDir, EngineTimings timings = quickTimings()) {
        EngineHostConfig c;
        c.port = port;
        c.timings = timings;
        c.sidecarDir = sidecarDir;
        c.nodeCandidates = {realNode()};
        c.log = log;
        return c;
    }
    QString logText() {
        log->flush();
        QFile f(log->currentPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

// One GET on loopback; the HTTP status, 0 when nothing answered.
inline int httpStatus(quint16 port, const QString& path, QJsonObject* json = nullptr, int timeoutMs = 2000) {
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (json) *json = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return status;
}

// One request with an optional JSON body; the HTTP status, 0 when nothing answered.
inline int httpSend(quint16 port, const QByteArray& verb, const QString& path, const QJsonObject& body = {}) {
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
    request.setTransferTimeout(5000);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = manager.sendCustomRequest(request, verb, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

// Alive, and not a zombie waiting to be reaped.
inline bool processAlive(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text[close + 2] != 'Z' && text[close + 2] != 'X';
}

} // namespace enginehost

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
