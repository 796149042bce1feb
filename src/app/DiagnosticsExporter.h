#pragma once
#include "app/Diagnostics.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class AppSettings;
class EngineController;

// The diagnostics report as the views ask for it. The report runs programs, asks the keychain,
// scans /proc and flushes the engine log, so it is built and written on a worker while the
// windows stay responsive; the result comes back on the GUI thread, where the file is revealed.
// One export at a time: a request while one runs is ignored.
class DiagnosticsExporter : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    DiagnosticsExporter(EngineController& engine, AppSettings& settings, QObject* parent = nullptr);
    ~DiagnosticsExporter() override;

    // Starts an export; false, and nothing started, while one runs.
    Q_INVOKABLE bool exportReport();
    bool busy() const { return busy_; }

    // Tests: adjusts the sources of each export before it starts (for example, a slower program).
    void setSourcesAdjusterForTesting(std::function<void(Diagnostics::Sources&)> adjust) { adjust_ = std::move(adjust); }

Q_SIGNALS:
    void busyChanged();
    // The report's path once written and revealed; empty when it could not be written.
    void exported(const QString& path);

private:
    void finished();
    EngineController& engine_;
    AppSettings& settings_;
    QFutureWatcher<std::optional<QString>> watcher_;
    std::function<void(Diagnostics::Sources&)> adjust_;
    bool busy_ = false;
};
