#include "support/TestEnvironment.h"
#include "app/KeychainBridge.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QTcpServer>
#include <unistd.h>

namespace {
std::unique_ptr<QTemporaryDir>& processHome() {
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

void pointAt(const QString& home) {
    QDir().mkpath(home);
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
    qputenv("XDG_STATE_HOME", (home + "/.local/state").toUtf8());
    qputenv("XDG_CACHE_HOME", (home + "/.cache").toUtf8());
    UserDefaults::resetStandard();
}
} // namespace

namespace TestEnvironment {

void setUpProcess() {
    processHome() = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/ondrel-home-XXXXXX");
    pointAt(processHome()->path());
    KeychainBridge::setServiceForTesting(QStringLiteral("com.pombrell.ondrel.test.%1").arg(getpid()));
    // An app object made by a test supervises a port of the test's own, never the real engine's.
    qputenv("ONDREL_ENGINE_PORT", QByteArray::number(TestEnvironment::freePort()));
}

QString home() { return qEnvironmentVariable("HOME"); }

quint16 freePort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) return 0;
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace TestEnvironment

ScopedHome::ScopedHome()
    : previous_(qEnvironmentVariable("HOME")),
      dir_(std::make_unique<QTemporaryDir>(QDir::tempPath() + "/ondrel-home-XXXXXX")) {
    pointAt(dir_->path());
}

ScopedHome::~ScopedHome() { pointAt(previous_); }

QString ScopedHome::path() const { return dir_->path(); }
