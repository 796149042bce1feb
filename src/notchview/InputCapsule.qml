import QtQuick
import Ondrel.Notch 1.0

// The quick-input capsule: a black rounded frame around the input's current face (the message
// row, the voice pane or a picker). It reports its height to the controller and flies away with
// the send effect.
Item {
    id: capsule
    objectName: "inputCapsule"
    property Item view
    readonly property var state: view.state
    readonly property bool flying: state.sendFx === Notch.SendFx.fly

    // What the capsule shows: a picker while one is open, else the message row.
    readonly property Item shown: state.voice !== Notch.VoiceState.idle ? voicePane
                                : state.showPicker ? agentPicker : state.showFolderPick ? folderPicker : face
    implicitHeight: shown.implicitHeight + 12
    height: implicitHeight
    // On screen: the capsule is made once and kept, and only shown and hidden afterwards.
    readonly property bool onScreen: visible && view.inputMode
    onHeightChanged: if (onScreen) view.controller.setInputHeight(height)
    onOnScreenChanged: if (onScreen) {
        view.controller.setInputHeight(height)
        focusLater.interval = 50
        focusLater.restart()
    }

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 22
        color: Qt.rgba(0, 0, 0, 0.95)
        opacity: capsule.flying ? 0.25 : 1
        transform: [
            Scale {
                origin.x: frame.width / 2
                origin.y: 0
                xScale: capsule.flying ? 0.1 : 1
                yScale: capsule.flying ? 0.7 : 1
                Behavior on xScale { enabled: capsule.onScreen; SpringAnimation { spring: NotchMotion.sendFx.spring; damping: NotchMotion.sendFx.damping; epsilon: 0.002 } }
                Behavior on yScale { enabled: capsule.onScreen; SpringAnimation { spring: NotchMotion.sendFx.spring; damping: NotchMotion.sendFx.damping; epsilon: 0.002 } }
            },
            Translate {
                y: capsule.flying ? -150 : 0
                Behavior on y { enabled: capsule.onScreen; SpringAnimation { spring: NotchMotion.sendFx.spring; damping: NotchMotion.sendFx.damping; epsilon: 0.25 } }
            }
        ]
        Behavior on opacity { enabled: capsule.onScreen; SpringAnimation { spring: NotchMotion.sendFx.spring; damping: NotchMotion.sendFx.damping; epsilon: 0.005 } }

        // The message row; the voice pane and the pickers take its place when they open.
        MessageRow {
            id: face
            view: capsule.view
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            anchors.topMargin: 6
            visible: capsule.shown === face
        }
        VoicePane {
            id: voicePane
            view: capsule.view
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.topMargin: 6
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            visible: capsule.shown === voicePane
        }
        AgentPicker {
            id: agentPicker
            view: capsule.view
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 8
            anchors.topMargin: 6
            visible: capsule.shown === agentPicker
        }
        FolderPicker {
            id: folderPicker
            view: capsule.view
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.topMargin: 2
            visible: capsule.shown === folderPicker
        }
    }

    // The message field takes the keyboard shortly after the capsule appears, and again after
    // the agent picker closes.
    Timer { id: focusLater; interval: 50; onTriggered: face.focusField() }
    // A picker closed by leaving the input hands nothing back: the input is gone.
    Connections {
        target: capsule.state
        function onShowPickerChanged() {
            if (capsule.state.showPicker || capsule.state.mode !== Notch.NotchMode.input) return
            capsule.view.controller.refocusInput()
            focusLater.interval = 50
            focusLater.restart()
        }
        function onShowFolderPickChanged() {
            if (capsule.state.showFolderPick) return
            capsule.view.folderQuery = ""
            if (capsule.state.mode !== Notch.NotchMode.input) return
            capsule.view.controller.refocusInput()
            focusLater.interval = 60
            focusLater.restart()
        }
    }
}
