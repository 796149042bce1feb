/*
 * Removes the app's data, command shims, keychain items and finally the app itself. The run starts
 * on the calling thread, which stops the engine, drops the login item and clears the settings; a
 * worker thread then deletes from a copied list of targets, and a watcher brings the failures
 * back. Each step adds to one list of failures instead of stopping, and the app's own files are
 * touched only while that list is empty, so a failed run can be repeated from the app. The agents'
 * folder is kept throughout.
 */
#include "app/Uninstaller.h"
#include "app/AlertPresenter.h"
#include "app/EngineController.h"
#include "app/KeychainBridge.h"
#include "app/LoginItem.h"
#include "platform/AppBundle.h"
#include "platform/AppPaths.h"
#include "platform/UrlSchemeHandler.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const QString kAgentsEntry = QStringLiteral("agents");
// The engine's resources folder; a shim that runs something from it is the app's.
const QString kSidecarMarker = QStringLiteral("/Sidecar/");

// Goes through the encoded file name, so names outside ASCII reach the file system as the bytes Qt
// itself would use.
fs::path fsPath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

// The added slash keeps "/a/bc" from counting as inside "/a/b".
bool isWithin(const QString& path, const QString& folder) { return path == folder || path.startsWith(folder + "/"); }

QString canonical(const QString& path) {
    // canonicalFilePath is empty for a path that does not exist; the cleaned path then still
    // allows a comparison.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(path) : resolved;
}

// An item that is already gone counts as removed; a symbolic link goes, never what it points to.
// Whatever holds the agents' data stays, whatever the XDG variables say.
void remove(const QString& path, const UninstallTargets& targets, QStringList& failures) {
    // Covers the agents' folder and its parents: with agents in "/h/data/agents", removing
    // "/h/data" is skipped without a failure being noted.
    if (isWithin(canonical(targets.agentsFolder), canonical(path))) return;
    std::error_code error;
    fs::remove_all(fsPath(path), error);
    if (error && error != std::errc::no_such_file_or_directory)
        failures << path + ": " + QString::fromLocal8Bit(error.message().c_str());
}

// True for an app file and also for a folder that has one somewhere below it.
bool holdsAppFile(const QString& entry, const AppLocation& app) {
    const QString path = canonical(entry);
    for (const QString& file : app.files)
        if (isWithin(canonical(file), path)) return true;
    return false;
}

QStringList listing(const QString& folder, bool* ok) {
    const QDir dir(folder);
    *ok = dir.exists() && QFileInfo(folder).isReadable();
    if (!*ok) return {};
    // System is needed to list symbolic links with a missing target; without it a folder holding
    // one would look empty and be removed.
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void removeEmptyFolder(const QString& folder, const UninstallTargets& targets, QStringList& failures) {
    bool listed = false;
    // An unreadable or missing folder also gives an empty list, so the flag set by the call has to
    // be tested after it.
    if (listing(folder, &listed).isEmpty() && listed) remove(folder, targets, failures);
}

void clearSupportFolder(const UninstallTargets& targets, QStringList& failures) {
    bool listed = false;
    const QStringList names = listing(targets.supportFolder, &listed);
    if (!listed) return;
    for (const QString& name : names) {
        const QString entry = targets.supportFolder + "/" + name;
        // The app's own files go last, and only when nothing else failed.
        if (name == kAgentsEntry || holdsAppFile(entry, targets.app)) continue;
        remove(entry, targets, failures);
    }
    // Nothing happens while the agents' folder or an app file is still inside; moveAppToTrash
    // tries again once the app has gone.
    removeEmptyFolder(targets.supportFolder, targets, failures);
}

void removeOwnShims(const UninstallTargets& targets, QStringList& failures) {
    for (const UninstallTargets::Shim& shim : targets.shims) {
        QFile file(shim.path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder(file.readAll());
        file.close();
        // A file of the same name that is not text, such as a compiled program, is not one of the
        // shims and stays.
        if (decoder.hasError()) continue;
        if (text.contains(shim.marker) || text.contains(kSidecarMarker)) remove(shim.path, targets, failures);
    }
}

void moveAppToTrash(const UninstallTargets& targets, QStringList& failures) {
    // Noted as a failure, so the user is told that the app itself is still there.
    if (!targets.app.systemWideInstall.isEmpty()) {
        failures << "move app to Trash: " + targets.app.systemWideInstall +
                        " was installed for all users and can't be moved by this user";
        return;
    }
    for (const QString& path : targets.app.files) {
        QFile file(path);
        // exists() follows links and is false for a dangling one, so links are asked about
        // separately; a file already gone is no failure.
        if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink()) continue;
        if (!file.moveToTrash()) failures << "move app to Trash: " + path + ": " + file.errorString();
    }
    if (failures.isEmpty()) removeEmptyFolder(targets.supportFolder, targets, failures);
}

} // namespace

AppLocation AppLocation::current() {
    AppLocation location;
    // The AppImage runtime sets this to the image file, which is what has to go; the running
    // executable lies in a temporary mount.
    const QString appImage = qEnvironmentVariable("APPIMAGE");
    if (!appImage.isEmpty()) {
        location.files << appImage;
        return location;
    }
    const QString executable = canonical(AppBundle::executablePath());
    const QString home = canonical(AppPaths::homeDir());
    // With home "/home/u", "/usr/bin/x" is taken as installed for all users, while
    // "/home/u/apps/x" may be moved to the Trash.
    if (!isWithin(executable, home) || executable == home) {
        location.systemWideInstall = executable;
        return location;
    }
    location.files << executable;
    const QString sidecar = QFileInfo(AppBundle::sidecarDir()).canonicalFilePath();
    if (!sidecar.isEmpty() && isWithin(sidecar, home)) location.files << sidecar;
    return location;
}

UninstallTargets UninstallTargets::current(const AppLocation& app) {
    const QString bin = AppPaths::homeDir() + "/.local/bin/";
    UninstallTargets targets;
    // The web view's profile and cache, were it given a disk-based one, live in the data and cache
    // folders ("QtWebEngine"), so these cover them.
    targets.supportFolder = AppPaths::dataDir();
    targets.entries = {AppPaths::cacheDir(), AppPaths::configDir(), AppPaths::stateDir(),
                       UrlSchemeHandler::desktopEntryPath(), UrlSchemeHandler::iconPath()};
    // Each shim pairs a path with a text its file must contain, so a user's own command of that
    // name is left alone unless it mentions the sidecar folder.
    targets.shims = {{bin + "vorn", QStringLiteral("vorn-meetings-cli")}, {bin + "ondrel", QStringLiteral("ondrel-cli")}};
    targets.app = app;
    targets.agentsFolder = AppPaths::agentsHome();
    return targets;
}

Uninstaller::Uninstaller(UninstallerConfig config, QObject* parent) : QObject(parent), config_(std::move(config)) {}

Uninstaller::~Uninstaller() {
    // Waits for a removal in progress, because a task started by QtConcurrent::run cannot be
    // cancelled; this can block the destroying thread.
    if (work_) work_->waitForFinished();
}

void Uninstaller::confirmAndRun(EngineController* engine) {
    // The question is put from the event loop, after the caller has returned. The engine may be
    // destroyed before the answer, hence the QPointer.
    QTimer::singleShot(0, this, [this, engine = QPointer<EngineController>(engine)] {
        if (!presenter_ || running_) return;
        const int choice = presenter_->confirm(kConfirmTitle, kConfirmText, {kConfirmButton, kCancelButton}, 0);
        // 0 is the index of the first button, the confirming one.
        if (choice == 0) run(engine);
    });
}

void Uninstaller::run(EngineController* engine) {
    if (running_) return;
    // Stays set until finish(), so a second request during the removal is ignored.
    running_ = true;
    if (engine) engine->stop(true);
    // A failure here is logged by LoginItem but does not join the list, so it does not keep the
    // app in place.
    LoginItem::setEnabled(false);
    UserDefaults::standard().clear();

    const UninstallTargets targets = UninstallTargets::current(config_.appLocation.value_or(AppLocation::current()));
    if (!work_) {
        work_ = new QFutureWatcher<QStringList>(this);
        // Connected once, before the first future is set, so a quick result is not missed and a
        // retry does not run finish() twice.
        connect(work_, &QFutureWatcher<QStringList>::finished, this, [this] { finish(work_->result()); });
    }
    // The worker gets its own copy of the targets and uses no member of this object.
    work_->setFuture(QtConcurrent::run([targets] { return removeFiles(targets); }));
}

QStringList Uninstaller::removeFiles(const UninstallTargets& targets) {
    QStringList failures;
    clearSupportFolder(targets, failures);
    for (const QString& entry : targets.entries) remove(entry, targets, failures);
    removeOwnShims(targets, failures);
    QString keychainError;
    if (!KeychainBridge::removeAll(&keychainError)) failures << "keychain items (" + keychainError + ")";
    // Has to come last: after any earlier failure the app stays, so the user can retry with it.
    if (failures.isEmpty()) moveAppToTrash(targets, failures);
    return failures;
}

QString Uninstaller::failureText(const QStringList& failures) {
    // Only the first lines are shown; the finished signal carries the full list.
    return "Some items couldn't be removed:\n\n" + failures.mid(0, kFailureLinesShown).join('\n') +
           "\n\nThe app was left in place. You can retry or remove these manually.";
}

void Uninstaller::finish(const QStringList& failures) {
    // Cleared before the dialog and the signal, so a retry started from either is accepted.
    running_ = false;
    if (failures.isEmpty()) {
        if (config_.quit) config_.quit();
        else QCoreApplication::quit();
    } else if (presenter_) {
        presenter_->inform(kFailedTitle, failureText(failures));
    }
    Q_EMIT finished(failures);
}
