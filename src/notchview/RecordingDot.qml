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
        id: pulse
        objectName: "recordingPulse"
        anchors.centerIn: parent
        width: 6
        height: 6
        radius: 3
        visible: !dot.paused
        color: Qt.rgba(1, 0.23, 0.19, 1)
        // The pulse goes in a dozen steps a second, which a dot this small cannot tell from a
        // glide: an animation would draw the window sixty times a second for it. It runs only
        // while the dot is on screen and starts anew each time it comes back.
        readonly property int stepsPerSwing: 11
        property int step: 0
        opacity: {
            const swing = step <= stepsPerSwing ? step / stepsPerSwing : (2 * stepsPerSwing - step) / stepsPerSwing
            const eased = swing < 0.5 ? 2 * swing * swing : 1 - Math.pow(2 - 2 * swing, 2) / 2
            return 1 - 0.7 * eased
        }
        Timer {
            interval: 900 / pulse.stepsPerSwing
            repeat: true
            running: pulse.visible
            onRunningChanged: pulse.step = 0
            onTriggered: pulse.step = (pulse.step + 1) % (2 * pulse.stepsPerSwing)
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
