import QtQuick
import Ondrel.Notch 1.0

// The close cross of a pill or card: a small "esc" cap with a cross, in a larger hit area.
Item {
    id: esc
    objectName: "escX"
    property real size: 10
    property real hit: 20
    signal activated()
    width: hit
    height: hit

    NotchGlyph {
        anchors.centerIn: parent
        width: esc.size
        height: esc.size
        symbol: "xmark"
        color: Qt.rgba(1, 1, 1, area.containsMouse ? 0.8 : 0.45)
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: esc.activated()
    }
}
