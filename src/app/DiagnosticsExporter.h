#pragma once
#include <QObject>
#include <QString>

class AppSettings;
class EngineController;

// The diagnostics report as the views ask for it: writes and reveals it, and gives its path
// (empty when it could not be written).
class DiagnosticsExporter : public QObject {
    Q_OBJECT
public:
    DiagnosticsExporter(EngineController& engine, AppSettings& settings, QObject* parent = nullptr);
    Q_INVOKABLE QString exportReport();

private:
    EngineController& engine_;
    AppSettings& settings_;
};
