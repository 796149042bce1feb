import QtQuick

// A chip in the accent colour: a symbol, a short label and optionally a close mark, on a capsule.
// A chip whose mark alone acts (`closeOnly`) reports it as `closeClicked`; a tap elsewhere on it
// does nothing.
Item {
    id: chip
    property color accent
    property string symbol
    property string label
    property bool closable: false
    property bool monospaced: false
    property real fillOpacity: 0.16
    property bool closeOnly: false
    property string tip
    readonly property bool hovered: hover.hovered
    signal clicked()
    signal closeClicked()
    implicitWidth: content.implicitWidth + 16
    implicitHeight: 32
    opacity: enabled ? 1 : 0.5
    Rectangle {
        anchors.centerIn: parent
        width: parent.width
        height: content.implicitHeight + 10
        radius: height / 2
        color: Qt.rgba(chip.accent.r, chip.accent.g, chip.accent.b, chip.fillOpacity)
    }
    Row {
        id: content
        anchors.centerIn: parent
        spacing: 4
        NotchGlyph { width: 9; height: 9; anchors.verticalCenter: parent.verticalCenter; symbol: chip.symbol; color: chip.accent }
        Text {
            objectName: "chipLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: chip.label
            textFormat: Text.PlainText
            color: chip.accent
            font.pixelSize: 9
            font.weight: Font.DemiBold
            font.family: chip.monospaced ? "monospace" : Qt.application.font.family
        }
        NotchGlyph {
            objectName: "chipClose"
            visible: chip.closable
            width: 7; height: 7
            anchors.verticalCenter: parent.verticalCenter
            symbol: "xmark"
            color: Qt.rgba(chip.accent.r, chip.accent.g, chip.accent.b, 0.75)
            // The mark's own target, a little larger than the mark.
            Item {
                anchors.centerIn: parent
                width: 15; height: 15
                TapHandler { enabled: chip.enabled && chip.closeOnly; onTapped: chip.closeClicked() }
            }
        }
    }
    HoverHandler { id: hover }
    NotchToolTip { text: chip.tip; hovered: hover.hovered }
    TapHandler { enabled: chip.enabled && !chip.closeOnly; onTapped: chip.clicked() }
}
