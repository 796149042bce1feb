import QtQuick

// The voice pane's level meter: 8 × 8 cells in the agent's colours over a black tile, each lit at
// random with a chance that follows the smoothed microphone level, redrawn every 0.09 s.
Item {
    id: grid
    objectName: "voiceGrid"
    property real level: 0
    property var palette: []
    property var cells: []
    property real smooth: 0
    readonly property real side: Math.min(width, height)
    readonly property real s: side * 0.125
    readonly property real inset: s * 0.1

    function tick() {
        smooth = smooth * 0.55 + level * 0.45
        const p = smooth * 0.85 + 0.06
        const lit = []
        for (let i = 0; i < 64; ++i) lit.push(Math.random() < p)
        cells = lit
    }

    Rectangle {
        width: grid.side
        height: grid.side
        radius: grid.side * 0.2
        color: "black"
    }
    Repeater {
        model: 64
        Rectangle {
            readonly property int r: Math.floor(index / 8)
            readonly property int c: index % 8
            readonly property bool lit: grid.cells.length === 64 && grid.cells[index] === true
            x: grid.s * c + grid.inset
            y: grid.s * r + grid.inset
            width: grid.s - 2 * grid.inset
            height: width
            radius: grid.s * 0.24
            color: grid.palette.length > 0 ? grid.palette[index % grid.palette.length] : "cyan"
            opacity: lit ? 1 : 0.1
            Behavior on opacity { NumberAnimation { duration: lit ? 50 : 400; easing.type: lit ? Easing.Linear : Easing.OutQuad } }
        }
    }
    // Each recording starts from a dark grid and no level.
    onVisibleChanged: if (visible) { cells = []; smooth = 0 }
    // The timer runs only while the grid is on screen.
    Timer {
        interval: 90
        repeat: true
        running: grid.visible
        onTriggered: grid.tick()
    }
}
