import QtQuick

// A thin progress bar without an end: a segment of the accent sweeping across its track.
Rectangle {
    id: bar
    implicitWidth: 110
    implicitHeight: 4
    radius: height / 2
    color: Qt.rgba(Cover.ink.r, Cover.ink.g, Cover.ink.b, 0.12)
    clip: true

    Rectangle {
        id: segment
        width: bar.width * 0.35
        height: bar.height
        radius: bar.radius
        color: Cover.accent
        NumberAnimation on x {
            from: -segment.width
            to: bar.width
            duration: 1100
            loops: Animation.Infinite
            easing.type: Easing.InOutQuad
            running: bar.visible
        }
    }
}
