#include "app/DiagnosticsExporter.h"
#include "app/Diagnostics.h"

DiagnosticsExporter::DiagnosticsExporter(EngineController& engine, AppSettings& settings, QObject* parent)
    : QObject(parent), engine_(engine), settings_(settings) {}

QString DiagnosticsExporter::exportReport() {
    return Diagnostics::exportReport(Diagnostics::Sources::of(engine_, settings_)).value_or(QString());
}
