import QtQuick

// Starts the diagnostics report and reports where it went, once it is written: its location, or
// null when writing failed (or the app carries no report). The report is made off the GUI
// thread; a press while one is being made starts nothing.
CoverButton {
    id: button
    signal exported(var location)
    readonly property var service: (typeof diagnostics !== "undefined" && diagnostics) ? diagnostics : null
    property bool waiting: false
    objectName: "exportDiagnosticsButton"
    text: "Export diagnostics"
    symbol: "square.and.arrow.up"
    onClicked: {
        if (!service) {
            exported(null)
            return
        }
        if (service.exportReport()) waiting = true
    }
    Connections {
        target: button.service
        function onExported(path) {
            if (!button.waiting) return
            button.waiting = false
            button.exported(path.length > 0 ? path : null)
        }
    }
}
