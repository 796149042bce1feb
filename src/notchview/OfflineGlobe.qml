import QtQuick

// The crossed-out globe of an agent whose computer cannot be reached: a globe with a diagonal
// stroke two points larger across it, both gray.
Item {
    id: globe
    property real size: 9
    readonly property color gray: "#8E8E93"
    width: size + 2
    height: size + 2
    NotchGlyph { x: 1; y: 1; width: globe.size; height: globe.size; symbol: "globe"; color: globe.gray }
    NotchGlyph { anchors.fill: parent; symbol: "line.diagonal"; color: globe.gray }
}
