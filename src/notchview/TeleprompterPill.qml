import QtQuick
import Ondrel.Notch 1.0

// A short reply revealed word by word: the agent's face, the word strip with the current word at
// the centre, the speed control (left out while the reply is spoken, when the words follow the
// audio) and the reply's actions. A tap on the plate opens the whole reply.
Item {
    id: pill
    objectName: "teleprompterPill"
    property Item view
    property var item
    readonly property var state: view.state
    readonly property var words: item ? item.words : []
    readonly property int shown: Math.min(state.teleCount, words.length)

    CardShadow { cornerRadius: 20; blur: 7; strength: 0.35; dy: 3 }
    Rectangle {
        anchors.fill: parent
        radius: 20
        color: Qt.rgba(0, 0, 0, 0.95)
    }
    MouseArea {
        anchors.fill: parent
        onClicked: pill.view.controller.expandPresence()
    }
    CenteredTele {
        anchors.fill: parent
        anchors.leftMargin: 46
        anchors.rightMargin: 46
        previous: pill.shown >= 2 ? pill.words.slice(0, pill.shown - 1) : []
        current: pill.shown >= 1 ? pill.words[pill.shown - 1] : ""
    }
    AgentFaceView {
        x: 11
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        readonly property var agent: pill.view.agentFor(pill.item)
        avatar: agent ? agent.avatar : undefined
        busy: false
        animated: true
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        SpeedControl {
            id: speed
            visible: !pill.state.speaking
            anchors.verticalCenter: parent.verticalCenter
            accent: pill.view.accentFor(pill.item)
            current: pill.state.teleSpeed
            onPicked: (picked) => pill.view.controller.setTeleSpeed(picked)
            NotchToolTip { text: "Teleprompter speed — slow to fast"; hovered: speed.hovering }
        }
        ReplyActions {
            anchors.verticalCenter: parent.verticalCenter
            view: pill.view
            item: pill.item
            size: 10
        }
    }
}
