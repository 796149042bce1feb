import QtQuick

// A small number on a dark circle at a tile's corner.
Rectangle {
    id: badge
    property alias text: label.text
    property color textColor: "white"
    property color outline: "transparent"
    property bool monospaced: false
    width: Math.max(12, label.implicitWidth + 4); height: 12
    radius: 6
    color: Qt.rgba(0, 0, 0, 0.65)
    border.width: outline.a > 0 ? 0.5 : 0
    border.color: outline
    Text {
        id: label
        anchors.centerIn: parent
        textFormat: Text.PlainText
        font.pixelSize: 8
        font.bold: true
        font.family: badge.monospaced ? "monospace" : ""
        color: badge.textColor
    }
}
