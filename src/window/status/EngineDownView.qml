import QtQuick
import Ondrel.Window

// Covers the window once the supervisor stopped restarting the engine: nothing is lost, the
// last log line, and Try again, a diagnostics report and the log.
CoverScreen {
    id: view
    objectName: "EngineDownView"
    property var engine
    property var settings
    property var exported: null
    property bool showLog: false
    spacing: 16
    padding: 32

    StatusGlyph {
        anchors.horizontalCenter: parent.horizontalCenter
        symbol: "bolt.horizontal.circle"
        size: 40
        weight: 1.2
        color: Cover.orange
    }

    CoverTitle { text: "The engine didn't start" }

    CoverMessage {
        maximumWidth: 460
        texts: [StatusActions.formatted("ondrel runs a small engine in the background \u2014 everything you see comes from it. It tried several times and stopped. Nothing has been lost: your agents are files on this computer.")]
    }

    LastLogLine {
        objectName: "lastLogLine"
        text: view.engine ? view.engine.lastLogLine : ""
        boxed: true
        centred: false
        textSize: Cover.caption
        color: Cover.inkDim
        maximumLineCount: 3
        maximumWidth: 460
    }

    CoverActionRow {
        TryAgainButton { engine: view.engine }
        ExportDiagnosticsButton { onExported: (location) => view.exported = location }
        CoverButton {
            objectName: "logToggle"
            text: view.showLog ? "Hide log" : "Show log"
            symbol: "text.alignleft"
            onClicked: view.showLog = !view.showLog
        }
    }

    SavedFileLine {
        objectName: "savedFileLine"
        location: view.exported
        tail: " \u2014 revealed in the file manager. Send it over and it says what happened."
    }

    LogPanel {
        objectName: "logPanel"
        visible: view.showLog
        engine: view.engine
        lines: 200
        maximumWidth: 560
        maximumHeight: 220
        placeholder: "(the engine wrote nothing \u2014 it may not have launched at all)"
    }
}
