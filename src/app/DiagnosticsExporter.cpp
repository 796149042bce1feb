#include "app/DiagnosticsExporter.h"
#include "app/EngineController.h"
#include "platform/FileReveal.h"

#include <QtConcurrent/QtConcurrentRun>

DiagnosticsExporter::DiagnosticsExporter(EngineController& engine, AppSettings& settings, QObject* parent)
    : QObject(parent), engine_(engine), settings_(settings) {
    connect(&watcher_, &QFutureWatcherBase::finished, this, &DiagnosticsExporter::finished);
}

// The worker keeps the engine's log alive itself; the wait keeps its result from landing on a
// deleted object.
DiagnosticsExporter::~DiagnosticsExporter() { watcher_.waitForFinished(); }

bool DiagnosticsExporter::exportReport() {
    if (busy_) return false;
    // What belongs to the GUI thread is read here; the keychain is asked on the worker.
    Diagnostics::Sources sources = Diagnostics::Sources::ofGuiState(engine_, settings_);
    if (adjust_) adjust_(sources);
    busy_ = true;
    Q_EMIT busyChanged();
    watcher_.setFuture(QtConcurrent::run([sources, log = engine_.sharedLog()]() mutable {
        sources.secrets = Diagnostics::Sources::keychainSecrets() + sources.secrets;
        return Diagnostics::writeReport(sources);
    }));
    return true;
}

void DiagnosticsExporter::finished() {
    const std::optional<QString> path = watcher_.result();
    if (path) FileReveal::reveal(*path);
    busy_ = false;
    Q_EMIT busyChanged();
    Q_EMIT exported(path.value_or(QString()));
}
