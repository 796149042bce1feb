import QtQuick
import QtQuick.Layouts

// The close control of the overlay's cards: an "esc" key-cap beside a × button.
Row {
    id: escX
    property real size: 10
    property real hit: 20
    signal clicked()
    spacing: 4
    // Inside a card's row the title gives way, never the control.
    Layout.minimumWidth: implicitWidth

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: keyCap.implicitWidth + 8
        height: keyCap.implicitHeight + 2
        radius: 3
        color: "transparent"
        border.color: Qt.rgba(1, 1, 1, 0.25)
        border.width: 1
        Text {
            id: keyCap
            anchors.centerIn: parent
            text: "esc"
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.4)
            font.pixelSize: 8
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
            color: Qt.rgba(1, 1, 1, 0.5)
        }
        MouseArea {
            anchors.fill: parent
            onClicked: escX.clicked()
        }
    }
}
