import QtQuick

// The busy agent's face: an 8 × 8 grid whose cells flicker at random in the avatar's colours, about
// 60 % lit at each tick of 0.1 s. One change of the grid per tick, not one per cell.
Item {
    id: face
    objectName: "busyNoiseFace"
    property var palette: []
    // One entry per cell, row by row: {color, on}. All cyan and off at the start.
    property var cells: {
        const grid = []
        for (let i = 0; i < 64; ++i) grid.push({ color: cyan, on: false })
        return grid
    }
    property int ticks: 0
    readonly property color cyan: "#64D2FF"
    readonly property real side: Math.min(width, height)
    readonly property real cell: side * 0.125
    readonly property real gap: cell * 0.1

    function start() { flicker.restart() }
    function tick() {
        const colours = palette && palette.length > 0 ? palette : [cyan]
        const next = cells.slice()
        for (let i = 0; i < 64; ++i) {
            if (Math.random() < 0.6)
                next[i] = { color: colours[Math.floor(Math.random() * colours.length)], on: true }
            else
                next[i] = { color: next[i].color, on: false }
        }
        cells = next
        ++ticks
    }

    Timer {
        id: flicker
        interval: 100
        repeat: true
        onTriggered: face.tick()
    }
    Component.onCompleted: start()
    Component.onDestruction: flicker.stop()

    Rectangle {
        objectName: "faceBackground"
        anchors.fill: parent
        radius: face.side * 0.2
        color: "black"
    }
    Repeater {
        model: 64
        Rectangle {
            readonly property var state_: face.cells[index]
            readonly property bool lit: state_.on
            width: face.cell - 2 * face.gap
            height: width
            radius: face.cell * 0.24
            x: face.cell * (index % 8 + 0.5) - width / 2
            y: face.cell * (Math.floor(index / 8) + 0.5) - height / 2
            color: state_.color
            opacity: lit ? 1 : 0.12
            Behavior on opacity {
                NumberAnimation { duration: lit ? 45 : 550; easing.type: lit ? Easing.Linear : Easing.OutQuad }
            }
        }
    }
}
