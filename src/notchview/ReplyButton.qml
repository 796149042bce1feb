import QtQuick
import QtQuick.Controls.Basic

// The pills' reply control: the turn-left arrow in the item's accent, answering in the item's
// session through the quick input.
Item {
    id: button
    property color accent
    property string tip
    signal clicked()
    width: 18
    height: 18

    NotchGlyph {
        anchors.centerIn: parent
        width: 10
        height: 10
        symbol: "arrowshape.turn.up.left.fill"
        color: Qt.rgba(button.accent.r, button.accent.g, button.accent.b, 0.9)
    }
    MouseArea {
        anchors.fill: parent
        onClicked: button.clicked()
    }
    HoverHandler { id: hover }
    NotchToolTip { text: button.tip; hovered: hover.hovered }
}
