import QtQuick
import Ondrel.Notch 1.0

// A green disc with a check mark that drops in from above and settles after a send, on screens
// without a notch. Each appearance lands anew: the mark starts unlanded when it is created.
Item {
    id: check
    objectName: "sentCheck"
    property bool landed: false
    readonly property var landing: NotchMotion.spring(0.5, 0.62)
    width: 30
    height: 24

    Item {
        id: disc
        anchors.centerIn: parent
        width: 22
        height: 22
        transformOrigin: Item.Center
        scale: check.landed ? 1 : 0.4
        opacity: check.landed ? 1 : 0.25
        transform: Translate { y: check.landed ? 0 : -22; Behavior on y { SpringAnimation { spring: check.landing.spring; damping: check.landing.damping; epsilon: 0.05 } } }
        Behavior on scale { SpringAnimation { spring: check.landing.spring; damping: check.landing.damping; epsilon: 0.002 } }
        Behavior on opacity { SpringAnimation { spring: check.landing.spring; damping: check.landing.damping; epsilon: 0.005 } }

        // The glow: wider and stronger once landed.
        Rectangle {
            readonly property real glow: check.landed ? 5 : 2
            anchors.centerIn: parent
            width: parent.width + 2 * glow
            height: width
            radius: width / 2
            color: Qt.rgba(0.2, 0.78, 0.35, check.landed ? 0.25 : 0.08)
            Behavior on width { NumberAnimation { duration: 300 } }
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            gradient: Gradient {
                GradientStop { position: 0; color: "#4CD964" }
                GradientStop { position: 1; color: "#28B446" }
            }
        }
        NotchGlyph {
            anchors.centerIn: parent
            width: 10
            height: 10
            symbol: "checkmark"
            color: "white"
        }
    }
    Component.onCompleted: landed = true
}
