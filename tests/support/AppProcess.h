#pragma once
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

// The real executable, run by the tests as a user would start it.
inline QString appPath() { return QStringLiteral(ONDREL_BINARY_DIR "/ondrel"); }

// A home whose settings point the app at `engineURL`, and the app's environment: a runtime folder
// of the test's own (the instance socket lives there) and the port its supervisor watches.
inline QProcessEnvironment prepareApp(const ScopedHome& home, const QString& engineURL, int enginePort) {
    QDir().mkpath(home.path() + "/.config/ondrel");
    QFile settings(home.path() + "/.config/ondrel/settings.json");
    if (settings.open(QIODevice::WriteOnly)) settings.write(QStringLiteral("{\"engineURL\": \"%1\"}").arg(engineURL).toUtf8());
    settings.close();
    const QString runtime = home.path() + "/run";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("ONDREL_ENGINE_PORT", QString::number(enginePort));
    env.remove("QTWEBENGINE_DISABLE_SANDBOX"); // this test program's own, not the user's
    return env;
}

// As above, for an app that launches the staged engine (the simulator) itself on `port`, which
// the simulator reads from its environment.
inline QProcessEnvironment prepareStagedEngineApp(const ScopedHome& home, quint16 port) {
    QProcessEnvironment env = prepareApp(home, QStringLiteral("http://127.0.0.1:%1").arg(port), port);
    env.insert("ENGINE_SIM_FLAGS", QStringLiteral("--port=%1").arg(port));
    return env;
}
