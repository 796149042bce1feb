import QtQuick
import QtQuick.Shapes

// The chrome's outline: a body with rounded bottom corners, widened along the top edge by concave
// shoulders like a camera housing. The radii are not animated; the outline follows the item's size.
Shape {
    id: shape
    property real topFillet: 9
    property real bottomR: 13
    property color fillColor: "black"

    readonly property real tf: Math.min(topFillet, width / 4)
    readonly property real hw: Math.max(width / 2 - tf, 10)
    readonly property real br: Math.min(bottomR, Math.max(height / 2, 1), hw)
    readonly property real m: width / 2

    ShapePath {
        fillColor: shape.fillColor
        strokeWidth: -1
        startX: shape.m - shape.hw - shape.tf; startY: 0
        PathLine { x: shape.m + shape.hw + shape.tf; y: 0 }
        PathQuad { x: shape.m + shape.hw; y: shape.tf; controlX: shape.m + shape.hw; controlY: 0 }
        PathLine { x: shape.m + shape.hw; y: shape.height - shape.br }
        PathQuad { x: shape.m + shape.hw - shape.br; y: shape.height; controlX: shape.m + shape.hw; controlY: shape.height }
        PathLine { x: shape.m - shape.hw + shape.br; y: shape.height }
        PathQuad { x: shape.m - shape.hw; y: shape.height - shape.br; controlX: shape.m - shape.hw; controlY: shape.height }
        PathLine { x: shape.m - shape.hw; y: shape.tf }
        PathQuad { x: shape.m - shape.hw - shape.tf; y: 0; controlX: shape.m - shape.hw; controlY: 0 }
    }
}
