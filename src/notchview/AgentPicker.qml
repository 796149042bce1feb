import QtQuick
import Ondrel.Notch 1.0

// The strip of agent tiles that replaces the message row while the picker is open: a click makes
// that agent the one the quick input addresses. Its keys are the controller's (arrows, return, esc).
Item {
    id: picker
    objectName: "agentPicker"
    property Item view
    readonly property var state: view.state
    readonly property var model: view.model
    readonly property var agents: model ? model.agents : []
    implicitHeight: 42

    function parkedFor(id) {
        const sticky = state.sticky
        let count = 0
        for (let i = 0; i < sticky.length; ++i) if (sticky[i].agentId === id) ++count
        return count
    }

    Flickable {
        id: strip
        anchors.fill: parent
        contentWidth: Math.max(width, tiles.implicitWidth)
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Row {
            id: tiles
            x: Math.max(0, (strip.width - implicitWidth) / 2)
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Repeater {
                model: picker.agents
                delegate: Item {
                    id: tile
                    objectName: "agentTile_" + modelData.id
                    required property var modelData
                    required property int index
                    readonly property bool selected: modelData.id === picker.model.onTopId
                    readonly property bool offline: modelData.hostOffline === true
                    readonly property int number: index < 9 ? index + 1 : 0
                    readonly property color accent: picker.view.accentOf(modelData)
                    readonly property string tip: NotchInputRules.remoteHelp(modelData.displayName, number, offline, modelData.host)
                    width: 40; height: 40
                    Rectangle {
                        anchors.fill: parent
                        radius: 10
                        color: tile.selected ? Qt.rgba(1, 1, 1, 0.16) : "transparent"
                        border.width: 1.5
                        border.color: tile.selected ? tile.accent : "transparent"
                    }
                    AgentFaceView {
                        x: 5; y: 5; width: 30; height: 30
                        avatar: tile.modelData.avatar
                        busy: NotchInputRules.busy(tile.modelData.status)
                        animated: false
                        opacity: tile.offline ? 0.5 : 1
                    }
                    Badge {
                        visible: tile.number > 0
                        x: 1; y: 1
                        text: String(tile.number)
                        textColor: Qt.rgba(1, 1, 1, 0.9)
                    }
                    Badge {
                        readonly property int parked: picker.parkedFor(tile.modelData.id)
                        visible: parked > 0
                        x: tile.width - width - 1; y: 1
                        text: String(parked)
                        monospaced: true
                        textColor: Qt.rgba(1, 0.84, 0, 0.95)
                        outline: Qt.rgba(1, 0.84, 0, 0.4)
                    }
                    Rectangle {
                        visible: tile.modelData.hostSsh === true
                        x: -1; y: tile.height - height + 1
                        width: ssh.implicitWidth + 5; height: ssh.implicitHeight + 2
                        radius: height / 2
                        color: Qt.rgba(0, 0, 0, 0.7)
                        Text {
                            id: ssh
                            anchors.centerIn: parent
                            text: "SSH"
                            textFormat: Text.PlainText
                            font.pixelSize: 7
                            font.weight: Font.Black
                            color: Qt.rgba(0.22, 0.82, 1.0, 1)
                        }
                    }
                    Rectangle {
                        visible: tile.modelData.host !== undefined && tile.modelData.host !== null
                        width: 12; height: 12; radius: 6
                        x: tile.width - width + 1; y: tile.height - height + 1
                        color: Qt.rgba(0, 0, 0, 0.65)
                        NotchGlyph {
                            anchors.centerIn: parent
                            width: 9; height: 9
                            symbol: tile.offline ? "globe.slash" : "globe"
                            color: tile.offline ? "gray" : Qt.rgba(tile.accent.r, tile.accent.g, tile.accent.b, 0.9)
                        }
                    }
                    HoverHandler { id: tileHover }
                    NotchToolTip { text: tile.tip; hovered: tileHover.hovered }
                    TapHandler {
                        onTapped: {
                            picker.model.onTopId = tile.modelData.id
                            picker.state.showPicker = false
                        }
                    }
                }
            }
        }
    }
    Text {
        objectName: "pickerHint"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 6
        anchors.bottomMargin: 1
        text: NotchInputRules.pickerHint(picker.agents.length)
        textFormat: Text.PlainText
        font.pixelSize: 8
        font.weight: Font.Medium
        color: Qt.rgba(1, 1, 1, 0.4)
    }
}
