import QtQuick
import QtQuick.Controls.Basic

// The pills' reply control: the turn-left arrow in the item's accent, answering in the item's
// session through the quick input.
Item {
    id: button
    property color accent
    property string tip
    property real glyphSize: 10
    property real glyphOpacity: 0.9
    signal clicked()
    width: 18
    height: 18

    NotchGlyph {
        anchors.centerIn: parent
        width: button.glyphSize
        height: button.glyphSize
        symbol: "arrowshape.turn.up.left.fill"
        color: Qt.rgba(button.accent.r, button.accent.g, button.accent.b, button.glyphOpacity)
    }
    MouseArea {
        anchors.fill: parent
        onClicked: button.clicked()
    }
    HoverHandler { id: hover }
    NotchToolTip { text: button.tip; hovered: hover.hovered }
}
