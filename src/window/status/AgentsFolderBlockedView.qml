import QtQuick
import Ondrel.Window

// Covers the window when the agents' home cannot be written: names the folder and its usual
// cause, with Try again and a diagnostics report.
CoverScreen {
    id: view
    objectName: "AgentsFolderBlockedView"
    property var engine
    property var settings
    property var exported: null
    // Looked up again whenever the supervisor reports.
    readonly property string folderPath: {
        void (engine ? engine.lastLogLine : "")
        return StatusActions.agentsHomePath()
    }
    spacing: 18
    padding: 40

    StatusGlyph {
        anchors.horizontalCenter: parent.horizontalCenter
        symbol: "folder.badge.questionmark"
        size: 44
        weight: 1.2
        color: Cover.yellow
    }

    CoverTitle { text: "ondrel can't use its agents folder" }

    CoverMessage {
        objectName: "message"
        maximumWidth: 460
        texts: [
            StatusActions.formatted("ondrel keeps your agents in **%1** \u2014 a normal folder you can open in the file manager. It can't write there right now, so the engine has nothing to run on.", [view.folderPath]),
            StatusActions.formatted("The usual cause is a full disk. Check there's free space, then try again.")
        ]
    }

    CoverActionRow {
        TryAgainButton { engine: view.engine }
        ExportDiagnosticsButton { kind: "bordered"; onExported: (location) => view.exported = location }
    }

    SavedFileLine {
        objectName: "savedFileLine"
        location: view.exported
        tail: " \u2014 revealed in the file manager."
    }

    LastLogLine {
        objectName: "lastLogLine"
        text: view.engine ? view.engine.lastLogLine : ""
        textSize: Cover.caption2
        maximumWidth: 460
    }
}
