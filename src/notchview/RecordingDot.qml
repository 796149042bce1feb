import QtQuick
import QtQuick.Controls.Basic

// The meeting's recording mark: a red dot pulsing slowly while recording, an orange pause symbol
// while paused.
Item {
    id: dot
    property bool paused: false
    implicitWidth: 10
    implicitHeight: 10

    Rectangle {
        anchors.centerIn: parent
        width: 8
        height: 8
        radius: 4
        visible: !dot.paused
        color: Qt.rgba(1, 0.23, 0.19, 1)
        SequentialAnimation on opacity {
            running: !dot.paused
            loops: Animation.Infinite
            NumberAnimation { to: 0.35; duration: 900; easing.type: Easing.InOutSine }
            NumberAnimation { to: 1; duration: 900; easing.type: Easing.InOutSine }
        }
    }
    NotchGlyph {
        anchors.fill: parent
        visible: dot.paused
        symbol: "pause.fill"
        color: Qt.rgba(1, 0.62, 0.04, 1)
    }
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.delay: 600
    ToolTip.text: dot.paused ? "recording paused" : "recording"
}
