import QtQuick
import Ondrel.Window

// Covers the window while the local engine starts for the first time in this run: the app's
// icon, a stage text that follows the seconds, and from 12 s the last log line and the log.
CoverScreen {
    id: view
    objectName: "EngineStartingView"
    property var engine
    property var settings
    property int elapsed: 0
    property bool showLog: false
    property int tickMs: 1000
    readonly property bool lingering: elapsed >= 12
    readonly property string stage: stageFor(elapsed)
    spacing: 14
    padding: 32

    function stageFor(seconds) {
        if (seconds < 4) return "Waking up the engine that runs your agents."
        if (seconds < 12) return "Almost there \u2014 it takes a moment on the first launch after an update."
        if (seconds < 30) return "Still starting. A cold start after an update can take a while."
        return "This is longer than usual. If it doesn't clear, quit and reopen ondrel \u2014 your agents are files on this computer and nothing is lost."
    }

    Timer {
        objectName: "elapsedTimer"
        interval: view.tickMs
        repeat: true
        running: true
        onTriggered: {
            view.elapsed += 1
            if (view.showLog) logPanel.refresh()
        }
    }

    AppIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 56
        height: 56
    }

    CoverTitle {
        text: "Starting\u2026"
        font.pixelSize: Cover.title3
        font.weight: Font.Medium
    }

    Text {
        id: stageText
        objectName: "stageText"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(420, parent.width)
        text: view.stage
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        color: Cover.inkDim
        font.pixelSize: Cover.callout
        Behavior on text {
            SequentialAnimation {
                NumberAnimation { target: stageText; property: "opacity"; to: 0; duration: 170; easing.type: Easing.InOutQuad }
                PropertyAction {}
                NumberAnimation { target: stageText; property: "opacity"; to: 1; duration: 170; easing.type: Easing.InOutQuad }
            }
        }
    }

    IndeterminateBar {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 110
    }

    Column {
        id: lingerBlock
        objectName: "lingerBlock"
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width
        spacing: 8
        opacity: view.lingering ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }

        LastLogLine {
            objectName: "lastLogLine"
            text: view.engine ? view.engine.lastLogLine : ""
            textSize: Cover.caption2
            maximumLineCount: 2
            maximumWidth: 420
        }
        CoverButton {
            objectName: "logToggle"
            anchors.horizontalCenter: parent.horizontalCenter
            kind: "link"
            textSize: Cover.caption
            text: view.showLog ? "Hide log" : "Show log"
            onClicked: view.showLog = !view.showLog
        }
    }

    LogPanel {
        id: logPanel
        objectName: "logPanel"
        visible: view.showLog
        engine: view.engine
        lines: 120
        maximumWidth: 520
        maximumHeight: 200
    }
}
