import QtQuick
import QtQuick.Layouts

// The close control of the overlay's cards: an "esc" key-cap beside a × button. The cap is only
// a label (Esc itself is the key rules'); the whole square of the button takes the click.
Row {
    id: escX
    property real size: 10
    property real hit: 20
    signal clicked()
    spacing: 4
    // Inside a card's row the title gives way, never the control.
    Layout.minimumWidth: implicitWidth

    Rectangle {
        objectName: escX.objectName + "KeyCap"
        anchors.verticalCenter: parent.verticalCenter
        width: keyCap.implicitWidth + 6
        height: keyCap.implicitHeight + 2
        radius: 3
        color: "transparent"
        border.color: Qt.rgba(1, 1, 1, 0.15)
        border.width: 0.5
        Text {
            id: keyCap
            anchors.centerIn: parent
            text: "esc"
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.25)
            font.pixelSize: 7
            font.weight: Font.DemiBold
            font.family: "monospace"
        }
    }
    Item {
        objectName: escX.objectName + "Button"
        width: escX.hit
        height: escX.hit
        NotchGlyph {
            anchors.centerIn: parent
            width: escX.size
            height: escX.size
            symbol: "xmark"
            color: Qt.rgba(1, 1, 1, 0.6)
        }
        MouseArea {
            anchors.fill: parent
            onClicked: escX.clicked()
        }
    }
}
