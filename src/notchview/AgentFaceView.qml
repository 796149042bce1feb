import QtQuick
import Ondrel.Agents 1.0

// One agent's face. A face that is busy and animated when it comes on screen swells and fades
// back for as long as it stays so: between 1.0 scale at 0.7 opacity and 1.07 at 1.0, 0.72 s each way.
Item {
    id: face
    property var avatar
    property bool busy: false
    property bool animated: true
    property bool pulse: false
    readonly property bool pulsing: animated && busy

    // The swing starts with the change of `pulse` on coming on screen, and only then.
    property bool swinging: false
    onPulseChanged: swinging = pulsing

    AgentFaceCanvas {
        id: canvas
        objectName: "canvas"
        anchors.fill: parent
        avatar: face.avatar
        transformOrigin: Item.Center
        scale: face.pulsing && face.pulse ? 1.07 : 1.0
        opacity: face.pulsing && !face.pulse ? 0.7 : 1.0

        SequentialAnimation {
            running: face.swinging && face.pulsing
            loops: Animation.Infinite
            onStopped: { canvas.scale = Qt.binding(() => face.pulsing && face.pulse ? 1.07 : 1.0)
                         canvas.opacity = Qt.binding(() => face.pulsing && !face.pulse ? 0.7 : 1.0) }
            ParallelAnimation {
                NumberAnimation { target: canvas; property: "scale"; from: 1.0; to: 1.07; duration: 720; easing.type: Easing.InOutQuad }
                NumberAnimation { target: canvas; property: "opacity"; from: 0.7; to: 1.0; duration: 720; easing.type: Easing.InOutQuad }
            }
            ParallelAnimation {
                NumberAnimation { target: canvas; property: "scale"; from: 1.07; to: 1.0; duration: 720; easing.type: Easing.InOutQuad }
                NumberAnimation { target: canvas; property: "opacity"; from: 1.0; to: 0.7; duration: 720; easing.type: Easing.InOutQuad }
            }
        }
    }

    Component.onCompleted: pulse = true
}
