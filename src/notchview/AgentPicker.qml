import QtQuick
import Ondrel.Notch 1.0

// The strip of agent tiles that replaces the message row while the picker is open: a click makes
// that agent the one the quick input addresses. Its keys are the controller's (arrows, return, esc).
// Tiles are made only for what is in view and reused as the strip scrolls, so a roster of
// thousands opens as fast as a dozen; one agent's change redraws its tile alone.
Item {
    id: picker
    objectName: "agentPicker"
    property Item view
    readonly property var state: view.state
    readonly property var model: view.model
    readonly property var rows: view.agentRows
    readonly property int count: rows ? rows.count : 0
    implicitHeight: 42

    readonly property int tileSide: 40
    readonly property int spacing: 8

    function parkedFor(id) {
        const sticky = state.sticky
        let parked = 0
        for (let i = 0; i < sticky.length; ++i) if (sticky[i].agentId === id) ++parked
        return parked
    }

    ListView {
        id: strip
        objectName: "agentStrip"
        anchors.fill: parent
        orientation: ListView.Horizontal
        spacing: picker.spacing
        // Centred while the tiles fit; from the leading edge once they scroll.
        readonly property real tilesWidth: picker.count * picker.tileSide + Math.max(0, picker.count - 1) * picker.spacing
        leftMargin: Math.max(0, (width - tilesWidth) / 2)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        reuseItems: true
        model: picker.rows
        delegate: Item {
            id: tile
            objectName: "agentTile_" + agentId
            required property int index
            required property string agentId
            required property string displayName
            required property var avatar
            required property bool busy
            required property var host
            required property bool hostSsh
            required property bool hostOffline
            required property bool topRow
            required property var accent
            readonly property bool selected: topRow
            readonly property int number: index < 9 ? index + 1 : 0
            readonly property bool onAnotherComputer: host !== undefined && host !== null
            readonly property color tint: accent !== undefined && accent !== null && accent.valid ? accent : picker.view.cyan
            readonly property string tip: NotchInputRules.remoteHelp(displayName, number, hostOffline, host)
            width: picker.tileSide
            height: picker.tileSide
            y: (strip.height - height) / 2
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: tile.selected ? Qt.rgba(1, 1, 1, 0.16) : "transparent"
                border.width: 1.5
                border.color: tile.selected ? tile.tint : "transparent"
            }
            AgentFaceView {
                x: 5; y: 5; width: 30; height: 30
                avatar: tile.avatar
                busy: tile.busy
                animated: false
                opacity: tile.hostOffline ? 0.5 : 1
            }
            Badge {
                visible: tile.number > 0
                x: 1; y: 1
                text: String(tile.number)
                textColor: Qt.rgba(1, 1, 1, 0.9)
            }
            Badge {
                readonly property int parked: picker.parkedFor(tile.agentId)
                visible: parked > 0
                x: tile.width - width - 1; y: 1
                text: String(parked)
                monospaced: true
                textColor: Qt.rgba(1, 0.84, 0, 0.95)
                outline: Qt.rgba(1, 0.84, 0, 0.4)
            }
            Rectangle {
                visible: tile.hostSsh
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
            // Where the agent runs on another computer: a globe, crossed out while that one is unreachable.
            Rectangle {
                objectName: "hostBadge"
                visible: tile.onAnotherComputer
                readonly property real content: tile.hostOffline ? offlineGlobe.width : 9
                width: content + 3; height: width; radius: width / 2
                x: tile.width - width + 1; y: tile.height - height + 1
                color: Qt.rgba(0, 0, 0, 0.65)
                OfflineGlobe {
                    id: offlineGlobe
                    objectName: "hostOfflineGlobe"
                    visible: tile.hostOffline
                    anchors.centerIn: parent
                    size: 9
                }
                NotchGlyph {
                    visible: !tile.hostOffline
                    anchors.centerIn: parent
                    width: 9; height: 9
                    symbol: "globe"
                    color: Qt.rgba(tile.tint.r, tile.tint.g, tile.tint.b, 0.9)
                }
            }
            HoverHandler { id: tileHover }
            NotchToolTip { text: tile.tip; hovered: tileHover.hovered }
            TapHandler {
                onTapped: {
                    picker.model.onTopId = tile.agentId
                    picker.state.showPicker = false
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
        text: NotchInputRules.pickerHint(picker.count)
        textFormat: Text.PlainText
        font.pixelSize: 8
        font.weight: Font.Medium
        color: Qt.rgba(1, 1, 1, 0.4)
    }
}
