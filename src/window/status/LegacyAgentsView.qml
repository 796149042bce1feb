import QtQuick
import Ondrel.Window

// Covers the window while agents are left in the legacy Documents folder that could not be
// moved: the steps to grant access to the folder (or, when something else stopped the move, what
// did), the retry of the move, and going on without them.
CoverScreen {
    id: view
    objectName: "LegacyAgentsView"
    property var engine
    property var settings
    // Why the last move failed, when it was not the folder's access, in the supervisor's words as they are.
    readonly property string failure: engine ? engine.legacyMoveFailure : ""
    readonly property bool moving: engine ? engine.movingLegacyAgents : false
    readonly property var steps: [
        "Open **Settings \u203A Privacy & Security \u203A Files and Folders**",
        "Find **ondrel** in the list and switch on **Documents Folder**",
        "Come back here and press **Move my agents**"
    ]
    spacing: 16
    padding: 36

    StatusGlyph {
        anchors.horizontalCenter: parent.horizontalCenter
        symbol: "folder.badge.person.crop"
        size: 40
        weight: 1.2
        color: Cover.yellow
    }

    CoverTitle { text: "Your agents are still in Documents" }

    CoverMessage {
        objectName: "legacyMessage"
        maximumWidth: 470
        texts: view.failure.length > 0 ? [
            StatusActions.formatted("They're safe, and nothing has been deleted \u2014 they're in **Documents \u203A ondrel**, exactly where the last version left them. ondrel couldn't move them:")
        ] : [
            StatusActions.formatted("They're safe, and nothing has been deleted \u2014 they're in **Documents \u203A ondrel**, exactly where the last version left them. The desktop is blocking ondrel from that folder, so it can't move them or read them."),
            StatusActions.formatted("ondrel asks for that folder only once, to move your agents into a **ondrel** folder in your home folder. After that it never needs Documents again. If you declined the question \u2014 or it was clicked by accident \u2014 the desktop won't ask a second time; you have to turn it on yourself:")
        ]
    }

    LastLogLine {
        objectName: "moveFailureLine"
        text: view.failure
        boxed: true
        maximumWidth: 470
        textSize: Cover.callout
        color: Cover.ink
    }

    Rectangle {
        id: stepsBox
        objectName: "stepsBox"
        // The steps grant the folder's access; another cause is not mended that way.
        visible: view.failure.length === 0
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(470, parent.width)
        height: stepColumn.implicitHeight + 28
        radius: 10
        color: Cover.panel

        Column {
            id: stepColumn
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 6
            Repeater {
                model: view.steps
                Item {
                    id: stepRow
                    objectName: "stepRow"
                    required property int index
                    required property string modelData
                    width: stepColumn.width
                    height: Math.max(stepText.height, disc.y + disc.height)
                    // The number's baseline sits on the text's first baseline.
                    Rectangle {
                        id: disc
                        objectName: "stepDisc"
                        width: 16
                        height: 16
                        radius: 8
                        color: Cover.void_
                        y: Math.max(0, stepText.baselineOffset - (number.y + number.baselineOffset))
                        Text {
                            id: number
                            anchors.centerIn: parent
                            text: String(stepRow.index + 1)
                            textFormat: Text.PlainText
                            color: Cover.ink
                            font.pixelSize: Cover.caption
                            font.family: Cover.monospace
                        }
                    }
                    Text {
                        id: stepText
                        objectName: "stepText"
                        x: disc.width + 8
                        width: parent.width - x
                        text: StatusActions.formatted(stepRow.modelData)
                        textFormat: Text.StyledText
                        wrapMode: Text.WordWrap
                        color: Cover.inkDim
                        font.pixelSize: Cover.callout
                    }
                }
            }
        }
    }

    CoverActionRow {
        CoverButton {
            objectName: "openSettingsButton"
            kind: "prominent"
            text: "Open Settings"
            symbol: "gear"
            // This desktop has no settings page for the folder: the file manager shows it instead.
            onClicked: StatusActions.openFolder(StatusActions.legacyAgentsPath())
        }
        CoverButton {
            objectName: "moveAgentsButton"
            text: view.moving ? "Moving your agents\u2026" : "Move my agents"
            symbol: "arrow.right.doc.on.clipboard"
            enabled: !view.moving
            opacity: enabled ? 1 : 0.6
            onClicked: if (view.engine) view.engine.retryLegacyMigration()
        }
    }

    CoverButton {
        objectName: "notNowButton"
        anchors.horizontalCenter: parent.horizontalCenter
        kind: "plain"
        textSize: Cover.caption
        foreground: Cover.inkDim
        text: "Not now \u2014 use ondrel without them"
        onClicked: if (view.engine) view.engine.legacyNoticeDismissed = true
    }

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, parent.width)
        text: StatusActions.formatted("ondrel is running either way. Your old agents stay untouched in Documents until this works.")
        textFormat: Text.StyledText
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        color: Cover.dimmed(Cover.inkDim, 0.7)
        font.pixelSize: Cover.caption2
    }
}
