import QtQuick

// The soft shadow under a card or pill of the notch: black at `strength`, blurred by `blur`,
// moved `dy` down. A picture blurred once and stretched as a nine-patch, so it costs nothing per
// frame. It fills its parent; put it first so it lies under the parent's drawing.
BorderImage {
    id: shadow
    property real cornerRadius: 16
    property real blur: 7
    property real strength: 0.35
    property real dy: 3
    // Where the blur reaches past the shape: the provider's margin, three deviations of blur / 2.
    readonly property int reach: Math.max(1, Math.ceil(1.5 * blur))
    readonly property int edge: Math.ceil(cornerRadius) + reach

    anchors.fill: parent
    anchors.margins: -reach
    anchors.topMargin: -reach + dy
    anchors.bottomMargin: -reach - dy
    source: "image://notchshadow/" + cornerRadius + "/" + blur + "/" + strength
    border.left: edge
    border.right: edge
    border.top: edge
    border.bottom: edge
    horizontalTileMode: BorderImage.Stretch
    verticalTileMode: BorderImage.Stretch
    // Each stretched patch is even along its stretch, so filtering draws the same pixels: without it
    // the software renderer does not scale the shadow pixel by pixel under every redrawn frame.
    smooth: false
}
