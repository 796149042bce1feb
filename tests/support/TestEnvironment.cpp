/*
 * Gives a test program a throwaway home by rewriting process-wide environment variables and
 * reopening the user defaults. ScopedHome swaps in another home and later restores the HOME it
 * found, so nested scopes must end in reverse order.
 */
#include "support/TestEnvironment.h"
#include "app/KeychainBridge.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Being static, the folder lasts until the program exits, when QTemporaryDir deletes it.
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
    qputenv("ONDREL_ENGINE_PORT", QByteArray::number(TestEnvironment::reservedPort()));
}

QString home() { return qEnvironmentVariable("HOME"); }

quint16 reservedPort() {
    // Close-on-exec keeps launched programs from inheriting the hold.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    const int on = 1;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Address reuse has to be set before bind. The port in the address is still zero, so the
    // kernel picks a free one and getsockname reads it back.
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return 0;
    }
    // The socket stays open until the program ends: that is the hold.
    return ntohs(address.sin_port);
}

} // namespace TestEnvironment

ScopedHome::ScopedHome()
    : previous_(qEnvironmentVariable("HOME")),
      dir_(std::make_unique<QTemporaryDir>(QDir::tempPath() + "/ondrel-home-XXXXXX")) {
    pointAt(dir_->path());
}

// This body runs before dir_ is destroyed, so the variables leave the folder before it is deleted.
// The XDG paths are rebuilt from the old HOME, not saved.
ScopedHome::~ScopedHome() { pointAt(previous_); }

QString ScopedHome::path() const { return dir_->path(); }
