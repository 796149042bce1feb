/*
 * Asks the desktop's file manager over the session bus to show files, and opens the first file's
 * folder when the bus is not connected or the call ends in an error. `reveal` wraps its path in a
 * list of one for `revealAll`, which does the work; two static slots let tests replace the whole
 * reveal or only the fallback. The callback runs before `revealAll` returns for an empty list, a
 * hooked reveal or a missing bus, and from the event loop once a call has been sent.
 */
#include "platform/FileReveal.h"
#include "platform/UrlOpener.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>

namespace {
constexpr int kCallTimeoutMs = 5000; // a file manager being started by the bus takes a moment

std::function<void(const QString&)>& hookSlot() {
    static std::function<void(const QString&)> hook;
    return hook;
}
std::function<bool(const QUrl&)>& openerSlot() {
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

FileReveal::Outcome openFolder(const QString& filePath) {
    // The parent folder, even when the path is itself a folder: both `/a/b.txt` and `/a/b` give
    // `/a`.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(filePath).absolutePath());
    // xdg-open hands a folder to the desktop's file manager.
    const bool opened = openerSlot() ? openerSlot()(folder) : UrlOpener::openInBrowser(folder);
    return opened ? FileReveal::Outcome::folderOpened : FileReveal::Outcome::failed;
}
} // namespace

namespace FileReveal {

void reveal(const QString& filePath, std::function<void(Outcome)> done, const QString& serviceName) {
    revealAll(QStringList{filePath}, std::move(done), serviceName);
}

void revealAll(const QStringList& filePaths, std::function<void(Outcome)> done, const QString& serviceName) {
    if (filePaths.isEmpty()) {
        if (done) done(Outcome::failed);
        return;
    }
    const QString filePath = filePaths.first();
    if (hookSlot()) {
        for (const QString& path : filePaths) hookSlot()(path);
        if (done) done(Outcome::fileManager);
        return;
    }
    const auto finish = [done](Outcome outcome) {
        if (done) done(outcome);
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return finish(openFolder(filePath));

    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    QStringList uris;
    for (const QString& path : filePaths) uris.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    // ShowItems takes the URI list and a startup id; the empty string fills the second argument,
    // without which the signature would not match.
    call << uris << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs));
    // The watcher has no parent, so it must delete itself, and only later because its own signal
    // is still running.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, filePath, finish] {
        watcher->deleteLater();
        finish(watcher->isError() ? openFolder(filePath) : Outcome::fileManager);
    });
}

void setHookForTesting(std::function<void(const QString&)> hook) { hookSlot() = std::move(hook); }
void setFolderOpenerForTesting(std::function<bool(const QUrl&)> opener) { openerSlot() = std::move(opener); }

} // namespace FileReveal
