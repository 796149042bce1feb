/*
 * Finds an installed sound panel through its desktop entry and starts it detached. For each known
 * name, command() locates the entry, takes its Exec value, splits it and checks that the program
 * exists; a step that fails moves on to the next name. open() starts the first result that passes.
 */
#include "platform/SoundSettings.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

namespace SoundSettings {

QStringList entryNames() {
    return {QStringLiteral("gnome-sound-panel.desktop"), QStringLiteral("kcm_pulseaudio.desktop"),
            QStringLiteral("org.kde.plasma.pavucontrol.desktop")};
}

namespace {
// The Exec value of the entry's [Desktop Entry] group.
QString execOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QTextStream in(&file);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith('[')) {
            // Other groups, such as those for desktop actions, can hold Exec lines too, so any
            // other header switches matching off again.
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (inEntry && line.startsWith(QStringLiteral("Exec="))) return line.mid(5).trimmed();
    }
    return {};
}
} // namespace

// Splits at spaces and tabs outside double quotes: panel "a b" %U gives two arguments, panel and a
// b.
QStringList splitExec(const QString& exec) {
    QStringList args;
    QString current;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            // Within quotes a backslash takes the next character literally, so an escaped quote
            // does not end the quoted part.
            if (c == '\\' && i + 1 < exec.size()) current += exec.at(++i);
            else if (c == '"') quoted = false;
            else current += c;
            continue;
        }
        if (c == '"') {
            // An opening quote alone starts an argument, so "" yields an empty one, while a run of
            // spaces yields none.
            quoted = any = true;
        } else if (c == ' ' || c == '\t') {
            if (any) args << current;
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any) args << current;
    QStringList kept;
    for (const QString& arg : args) {
        // A field code stands for files or URLs handed over; the panel is opened with none.
        if (arg.size() == 2 && arg.startsWith('%')) continue;
        kept << QString(arg).replace(QStringLiteral("%%"), QStringLiteral("%"));
    }
    return kept;
}

QStringList command() {
    for (const QString& name : entryNames()) {
        const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, name);
        if (path.isEmpty()) continue;
        const QStringList args = splitExec(execOf(path));
        if (args.isEmpty()) continue;
        // A bare name is searched for on PATH, a path is accepted when the file exists; otherwise
        // the next entry gets its turn.
        if (QStandardPaths::findExecutable(args.first()).isEmpty() && !QFile::exists(args.first())) continue;
        return args;
    }
    return {};
}

bool open() {
    QStringList args = command();
    if (args.isEmpty()) return false;
    const QString program = args.takeFirst();
    return QProcess::startDetached(program, args);
}

} // namespace SoundSettings
