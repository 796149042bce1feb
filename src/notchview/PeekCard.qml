import QtQuick
import Ondrel.Notch 1.0

// A waiting item behind the front pill: face and one line of text; it reacts to nothing.
Item {
    id: card
    property Item view
    property var item

    CardShadow { cornerRadius: 20; blur: 5; strength: 0.3; dy: 2 }
    Rectangle {
        anchors.fill: parent
        radius: 20
        color: Qt.rgba(0, 0, 0, 0.95)
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        x: 12
        width: parent.width - 24
        spacing: 8
        AgentFaceView {
            width: 18
            height: 18
            anchors.verticalCenter: parent.verticalCenter
            readonly property var agent: card.view.agentFor(card.item)
            avatar: agent ? agent.avatar : undefined
            busy: false
            animated: true
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 26
            text: card.item ? card.item.text : ""
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.8)
            font.pixelSize: 11
            elide: Text.ElideRight
            maximumLineCount: 1
            wrapMode: Text.NoWrap
        }
    }
}
