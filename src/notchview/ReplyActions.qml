import QtQuick
import Ondrel.Notch 1.0

// A reply's actions: copy it, reply in its session, reply by voice, open the session in the app.
// The expanded reply and the teleprompter pill show the same row at their own size.
Row {
    id: actions
    objectName: "replyActions"
    property Item view
    property var item
    property real size: 11
    readonly property color ink: Qt.rgba(1, 1, 1, 0.55)
    spacing: 11

    CopyButton {
        anchors.verticalCenter: parent.verticalCenter
        text: actions.item ? actions.item.text : ""
        size: actions.size
    }
    Row {
        objectName: "replyActionReply"
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        NotchGlyph {
            width: actions.size
            height: actions.size
            anchors.verticalCenter: parent.verticalCenter
            symbol: "arrowshape.turn.up.left.fill"
            color: actions.ink
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: KeyNames.hot("R")
            textFormat: Text.PlainText
            font.pixelSize: Math.max(actions.size - 1, 8)
            font.weight: Font.DemiBold
            color: Qt.rgba(1, 1, 1, 0.6)
        }
        TapHandler { onTapped: actions.view.controller.startReply() }
        HoverHandler { id: replyHover }
        NotchToolTip { text: "Reply — continue this session (" + KeyNames.hot("R") + ")"; hovered: replyHover.hovered }
    }
    Item {
        objectName: "replyActionVoice"
        anchors.verticalCenter: parent.verticalCenter
        width: actions.size + 4
        height: actions.size + 4
        NotchGlyph { anchors.centerIn: parent; width: actions.size; height: actions.size; symbol: "mic.fill"; color: actions.ink }
        TapHandler { onTapped: actions.view.controller.toggleVoice(actions.item) }
        HoverHandler { id: voiceHover }
        NotchToolTip { text: "Voice reply — hold " + KeyNames.hot("V") + ", or click to start/stop"; hovered: voiceHover.hovered }
    }
    Item {
        objectName: "replyActionOpen"
        anchors.verticalCenter: parent.verticalCenter
        width: actions.size + 4
        height: actions.size + 4
        NotchGlyph {
            anchors.centerIn: parent
            width: actions.size
            height: actions.size
            symbol: "arrow.up.forward.app"
            color: actions.ink
        }
        TapHandler { onTapped: actions.view.controller.openPresenceSession() }
        HoverHandler { id: openHover }
        NotchToolTip { text: "Open this session in the app (" + KeyNames.hot("O") + ")"; hovered: openHover.hovered }
    }
}
