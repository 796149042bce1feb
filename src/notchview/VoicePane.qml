import QtQuick
import QtQuick.Layouts
import Ondrel.Notch 1.0

// The quick input's face while a voice message is recorded or sent: the level grid, the live dot
// and status line, the reply chip, stop-and-send while recording, and discard.
Item {
    id: pane
    objectName: "voicePane"
    property Item view
    readonly property var state: view.state
    readonly property bool recording: state.voice === Notch.VoiceState.recording
    readonly property color accent: view.activeAccent
    readonly property var replyAgent: state.replyTo !== undefined ? view.agentById(state.replyTo.agentId) : undefined
    // The avatar's colours, else the accent alone; worked out only while the pane shows, so the
    // agent's status changes while it is hidden recolour no cells.
    readonly property var palette: {
        if (!pane.visible) return []
        const agent = view.activeAgent
        const colors = agent && agent.avatar ? Object.values(agent.avatar.colors) : undefined
        return colors && colors.length > 0 ? colors : [accent]
    }
    implicitHeight: 44
    height: 44

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 10
        VoiceGrid {
            objectName: "voiceGrid"
            Layout.preferredWidth: 26
            Layout.preferredHeight: 26
            level: pane.state.voiceLevel
            palette: pane.palette
        }
        Rectangle {
            objectName: "voiceLiveDot"
            visible: pane.recording
            Layout.preferredWidth: 7
            Layout.preferredHeight: 7
            radius: 3.5
            color: "red"
            opacity: 0.9
        }
        Text {
            objectName: "voiceStatus"
            text: pane.recording ? "listening — release " + KeyNames.hot("V") + " to send" : "sending…  " + KeyNames.backspace + " to cancel"
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.85)
            font.pixelSize: 12
        }
        Item { Layout.fillWidth: true }
        Rectangle {
            objectName: "voiceReplyChip"
            visible: pane.state.replyTo !== undefined
            Layout.preferredWidth: chip.implicitWidth + 16
            Layout.preferredHeight: chip.implicitHeight + 8
            radius: height / 2
            color: Qt.rgba(pane.accent.r, pane.accent.g, pane.accent.b, 0.18)
            Row {
                id: chip
                anchors.centerIn: parent
                spacing: 4
                NotchGlyph {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8; height: 8
                    symbol: "arrowshape.turn.up.left.fill"
                    color: pane.accent
                }
                Text {
                    text: pane.replyAgent ? pane.replyAgent.displayName : "reply"
                    textFormat: Text.PlainText
                    color: pane.accent
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                }
            }
        }
        Rectangle {
            objectName: "voiceSend"
            visible: pane.recording
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            radius: 12
            color: pane.accent
            NotchGlyph { anchors.centerIn: parent; width: 11; height: 11; symbol: "arrow.up"; color: "black" }
            MouseArea { anchors.fill: parent; onClicked: pane.view.controller.endVoice() }
            HoverHandler { id: sendHover }
            NotchToolTip { text: "Stop and send (or release " + KeyNames.hot("V") + ")"; hovered: sendHover.hovered }
        }
        Item {
            objectName: "voiceDiscard"
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            NotchGlyph { anchors.centerIn: parent; width: 10; height: 10; symbol: "xmark"; color: Qt.rgba(1, 1, 1, 0.6) }
            MouseArea { anchors.fill: parent; onClicked: pane.view.controller.cancelVoice(false) }
            HoverHandler { id: discardHover }
            NotchToolTip { text: "Discard the recording (" + KeyNames.backspace + " / " + KeyNames.escape + ")"; hovered: discardHover.hovered }
        }
    }
}
