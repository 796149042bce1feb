/*
 * Writes, removes and looks for one desktop file in the autostart folder; the file's existence is
 * the whole state. desktopEntryText builds the content for both a login entry and a link handler
 * entry, and install writes the login form.
 */
#include "platform/AutostartEntry.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace AutostartEntry {

QString path() { return AppPaths::autostartDir() + QStringLiteral("/" ONDREL_APP_ID ".desktop"); }

// An argument with none of the reserved characters comes back unchanged. /opt/my app/ondrel is put
// in double quotes for its space, and an empty argument becomes a pair of quotes so that it still
// counts as one.
QString quoteExecArgument(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = argument.isEmpty();
    for (QChar c : argument) needsQuotes = needsQuotes || reserved.contains(c);
    if (!needsQuotes) return argument;
    QString quoted = "\"";
    for (QChar c : argument) {
        // These four keep a special meaning inside double quotes, so each gets a backslash.
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

QString desktopEntryText(const QString& executable, bool atLogin) {
    QString exec = quoteExecArgument(executable);
    // Exec reads % as the start of a field code, so /opt/50%/ondrel becomes /opt/50%%/ondrel. This
    // has to happen before %U is added, which must stay a field code for the links to open.
    exec.replace('%', QStringLiteral("%%"));
    exec += atLogin ? QStringLiteral(" --launched-at-login") : QStringLiteral(" %U");
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=ondrel\n"
                                  "Comment=Desktop shell for your local agent engine\n");
    text += "Exec=" + exec + "\n";
    text += QStringLiteral("Icon=" ONDREL_APP_ID "\nTerminal=false\nCategories=Utility;\nStartupWMClass=ondrel\n");
    if (atLogin) text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    else text += QStringLiteral("MimeType=x-scheme-handler/pombrell;\n");
    return text;
}

bool install(const QString& executable, QString* error) {
    if (!QDir().mkpath(AppPaths::autostartDir())) {
        if (error) *error = QStringLiteral("cannot create %1").arg(AppPaths::autostartDir());
        return false;
    }
    // QSaveFile writes to a temporary file and commit puts it in place, so a failed write leaves
    // an existing entry as it was. Write errors surface at commit too, which is why the write
    // itself is not checked.
    QSaveFile file(path());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error) *error = file.errorString();
        return false;
    }
    file.write(desktopEntryText(executable, true).toUtf8());
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

bool remove(QString* error) {
    QFile file(path());
    // An entry that is already gone counts as removed.
    if (!file.exists()) return true;
    if (!file.remove()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

bool isInstalled() { return QFile::exists(path()); }

} // namespace AutostartEntry
