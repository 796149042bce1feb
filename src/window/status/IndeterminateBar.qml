import QtQuick
import Ondrel.Window

// A thin progress bar without an end: a segment of the accent sweeping across its track. It moves
// in a few steps a second (SteppedClock): a smooth sweep would redraw the window every frame.
Rectangle {
    id: bar
    implicitWidth: 110
    implicitHeight: 4
    radius: height / 2
    color: Qt.rgba(Cover.ink.r, Cover.ink.g, Cover.ink.b, 0.12)
    clip: true

    SteppedClock {
        id: clock
        objectName: "barClock"
        periodMs: 1100
        running: bar.visible
    }

    function easeInOutQuad(t) { return t < 0.5 ? 2 * t * t : 1 - Math.pow(-2 * t + 2, 2) / 2 }

    Rectangle {
        id: segment
        objectName: "barSegment"
        width: bar.width * 0.35
        height: bar.height
        radius: bar.radius
        color: Cover.accent
        x: -width + (bar.width + width) * bar.easeInOutQuad(clock.phase)
    }
}
