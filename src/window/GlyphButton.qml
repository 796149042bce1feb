import QtQuick
import QtQuick.Controls.Basic

// One of the toolbar's small square glyph buttons: the symbol centred in a side × side frame
// over a capsule that shows while pressed (0.16) or hovered (0.09) and is the hit area.
AbstractButton {
    id: button
    property string symbol
    property string tooltip
    property real side: 27
    property color foreground: "#E6E9EC"
    readonly property real chipOpacity: pressed ? 0.16 : hovered ? 0.09 : 0

    implicitWidth: side
    implicitHeight: side
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    Accessible.name: tooltip

    background: Rectangle {
        objectName: "chip"
        radius: height / 2
        color: button.foreground
        opacity: button.chipOpacity
    }
    contentItem: Item {
        Glyph {
            anchors.centerIn: parent
            symbol: button.symbol
            color: button.foreground
        }
    }
    // The capsule is the hit area. The typed signature is what makes the item call the function
    // (it looks for an invokable contains(QPointF)).
    containmentMask: QtObject {
        function contains(point: point): bool {
            const r = button.height / 2
            const dx = Math.max(Math.abs(point.x - button.width / 2) - (button.width / 2 - r), 0)
            const dy = point.y - button.height / 2
            return dx * dx + dy * dy <= r * r
        }
    }

    PlainToolTip {
        objectName: "toolTip"
        visible: button.hovered && button.tooltip.length > 0
        text: button.tooltip
    }
}
