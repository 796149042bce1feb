import QtQuick

// The chip over the text field's leading edge while a reply is being written: whom it answers,
// and a close mark that ends the reply.
Rectangle {
    id: chip
    objectName: "replyChip"
    property color accent
    property string label
    signal closed()
    width: content.implicitWidth + 14
    height: content.implicitHeight + 8
    radius: height / 2
    color: Qt.rgba(accent.r, accent.g, accent.b, 0.2)
    Row {
        id: content
        anchors.centerIn: parent
        spacing: 4
        NotchGlyph { width: 8; height: 8; anchors.verticalCenter: parent.verticalCenter; symbol: "arrowshape.turn.up.left.fill"; color: chip.accent }
        Text {
            objectName: "replyChipLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: chip.label
            textFormat: Text.PlainText
            color: chip.accent
            font.pixelSize: 10
            font.weight: Font.DemiBold
        }
        NotchGlyph {
            objectName: "replyChipClose"
            width: 8; height: 8
            anchors.verticalCenter: parent.verticalCenter
            symbol: "xmark"
            color: Qt.rgba(chip.accent.r, chip.accent.g, chip.accent.b, 0.7)
            TapHandler { onTapped: chip.closed() }
        }
    }
}
