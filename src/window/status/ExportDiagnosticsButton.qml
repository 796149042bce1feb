import QtQuick

// Writes the diagnostics report and reports where it went: its location, or null when writing
// failed (or the app carries no report).
CoverButton {
    signal exported(var location)
    objectName: "exportDiagnosticsButton"
    text: "Export diagnostics"
    symbol: "square.and.arrow.up"
    onClicked: {
        const report = (typeof diagnostics !== "undefined" && diagnostics) ? diagnostics.exportReport() : null
        exported(report ? report : null)
    }
}
