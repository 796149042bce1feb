#pragma once
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AlertPresenter;
class EngineController;

// The app's own files: what is moved to the Trash last. A user-owned install is an AppImage
// ($APPIMAGE) or an executable under the home folder with its Sidecar; anything else was installed
// for every user and cannot be moved by this one.
struct AppLocation {
    QStringList files;
    QString systemWideInstall; // the executable's path, when it lies outside the home folder

    static AppLocation current();
};

// Everything the uninstall reaches, in the order it goes; all of it below the home folder of the
// moment. The agents folder (~/ondrel/agents) is never among it.
struct UninstallTargets {
    QString supportFolder;  // the app's data folder: emptied except "agents", then removed once empty
    QStringList entries;    // removed whole, in this order (absent ones count as removed)
    struct Shim {
        QString path;
        QString marker; // the text that makes the file the app's own
    };
    QList<Shim> shims;      // removed only when they are the app's own
    AppLocation app;
    QString agentsFolder;   // never removed, nor anything that holds it

    static UninstallTargets current(const AppLocation& app);
};

struct UninstallerConfig {
    std::function<void()> quit;             // empty: QCoreApplication::quit
    std::optional<AppLocation> appLocation; // empty: where this executable lives
};

// Removes the app from this computer on the user's request: asks first, stops the local engine,
// turns the login item off, drops the settings, then off the GUI thread removes the app's folders,
// its desktop entry, its command shims and its keychain items and, when nothing failed, moves the
// app itself to the Trash and quits. When anything failed the app stays, running, and says what.
class Uninstaller : public QObject {
    Q_OBJECT
public:
    static inline const QString kConfirmTitle = QStringLiteral("Uninstall ondrel?");
    static inline const QString kConfirmText = QStringLiteral(
        "Removes the app, its settings, caches, keychain items and the login item. Your agents' data in the "
        "ondrel folder of your home folder is kept.");
    static inline const QString kConfirmButton = QStringLiteral("Uninstall & Move to Trash");
    static inline const QString kCancelButton = QStringLiteral("Cancel");
    static inline const QString kFailedTitle = QStringLiteral("Uninstall didn't fully complete");
    static constexpr int kFailureLinesShown = 8;

    explicit Uninstaller(UninstallerConfig config = {}, QObject* parent = nullptr);
    ~Uninstaller() override;

    // The window layer's alerts; without them nothing can be confirmed and the uninstall never runs.
    void setPresenter(AlertPresenter* presenter) { presenter_ = presenter; }

    // Returns at once; the confirmation comes up once the current event (the click) is done.
    // While an uninstall runs, nothing is asked.
    Q_INVOKABLE void confirmAndRun(EngineController* engine);
    // The uninstall proper, after the user confirmed; ignored while one already runs (a second
    // confirmation can be on screen while the first uninstall starts).
    void run(EngineController* engine);
    bool isRunning() const { return running_; }

    // The work off the GUI thread: the failure lines, in the order they happened.
    static QStringList removeFiles(const UninstallTargets& targets);
    // The result alert's informative text: at most the first eight failure lines.
    static QString failureText(const QStringList& failures);

Q_SIGNALS:
    void finished(const QStringList& failures); // empty: the app is quitting

private:
    void finish(const QStringList& failures);

    UninstallerConfig config_;
    AlertPresenter* presenter_ = nullptr;
    QFutureWatcher<QStringList>* work_ = nullptr;
    bool running_ = false;
};
