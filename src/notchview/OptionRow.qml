import QtQuick
import Ondrel.Notch 1.0

// One numbered row of the question card: the number badge, the text and, when asked, a check.
// The "Other…" row is drawn the same way, never highlighted.
Item {
    id: row
    property int number
    property string label
    property bool picked: false
    property bool showCheck: false
    property bool other: false
    property color accent
    // The whole option on hover: a long one is cut on its row.
    property string tip
    signal clicked()

    height: 26

    Rectangle {
        anchors.fill: parent
        radius: 9
        color: Qt.rgba(1, 1, 1, row.picked ? 0.12 : 0.05)
    }
    Row {
        x: 8
        width: parent.width - 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Rectangle {
            width: 18
            height: 18
            radius: 5
            anchors.verticalCenter: parent.verticalCenter
            color: row.picked ? row.accent : Qt.rgba(row.accent.r, row.accent.g, row.accent.b, 0.15)
            Text {
                anchors.centerIn: parent
                text: String(row.number)
                textFormat: Text.PlainText
                color: row.picked ? "black" : row.accent
                font.pixelSize: 10
                font.bold: true
                font.family: "monospace"
            }
        }
        Text {
            id: labelText
            objectName: "optionText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parent.width - 26 - 22)
            text: row.label
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, row.other ? 0.75 : (row.picked ? 1 : 0.85))
            font.pixelSize: 12
            font.italic: row.other
            font.weight: row.other ? Font.Medium : Font.Normal
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        NotchGlyph {
            visible: row.other
            anchors.verticalCenter: parent.verticalCenter
            width: 9
            height: 9
            symbol: "square.and.pencil"
            color: Qt.rgba(1, 1, 1, 0.4)
        }
    }
    NotchGlyph {
        visible: row.showCheck
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 9
        height: 9
        symbol: "checkmark"
        color: row.accent
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: row.clicked()
    }
    NotchToolTip { text: row.tip; hovered: area.containsMouse; maxWidth: 460 }
}
