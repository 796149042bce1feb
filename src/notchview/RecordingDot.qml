import QtQuick
import QtQuick.Controls.Basic

// The meeting's recording mark: a red dot pulsing between full and 0.3 opacity while recording, an
// orange pause symbol while paused. The chrome's recording control and the teleprompter share it.
Item {
    id: dot
    objectName: "recordingDot"
    property bool paused: false
    implicitWidth: 8
    implicitHeight: 8

    Rectangle {
        anchors.centerIn: parent
        width: 6
        height: 6
        radius: 3
        visible: !dot.paused
        color: Qt.rgba(1, 0.23, 0.19, 1)
        // Starts anew each time the dot comes on screen.
        SequentialAnimation on opacity {
            running: !dot.paused
            loops: Animation.Infinite
            NumberAnimation { from: 1; to: 0.3; duration: 900; easing.type: Easing.InOutQuad }
            NumberAnimation { from: 0.3; to: 1; duration: 900; easing.type: Easing.InOutQuad }
        }
    }
    NotchGlyph {
        anchors.centerIn: parent
        width: 8
        height: 8
        visible: dot.paused
        symbol: "pause.fill"
        color: Qt.rgba(1, 0.62, 0.04, 1)
    }
    HoverHandler { id: hover }
    NotchToolTip { text: dot.paused ? "meeting paused — tap for the transcript & controls" : "recording — a meeting is live"; hovered: hover.hovered }
}
