pragma Singleton
import QtQuick

// The overlay's springs, one per response and damping pair, in the terms of QML's
// SpringAnimation (which steps every 16 ms): stiffness w^2 and damping 2*zeta*w, with
// w = 2*pi / response, each scaled by the step.
QtObject {
    function spring(response, dampingFraction) {
        const step = 0.016
        const w = 2 * Math.PI / response
        return { spring: w * w * step, damping: 2 * dampingFraction * w * step, response: response }
    }

    readonly property var mode: spring(0.36, 0.85)
    readonly property var inputHeight: spring(0.3, 0.86)
    readonly property var expanded: spring(0.4, 0.85)
    readonly property var queue: spring(0.42, 0.86)
    readonly property var card: spring(0.34, 0.85)
    readonly property var sendFx: spring(0.3, 0.8)
    readonly property var wingsOut: spring(0.55, 0.8)
    readonly property var picker: spring(0.3, 0.85)
    readonly property var file: spring(0.32, 0.85)
    readonly property var ask: spring(0.4, 0.84)
    readonly property var askStep: spring(0.32, 0.85)
    readonly property var askOther: spring(0.3, 0.85)
    readonly property var speed: spring(0.3, 0.82)
    // Curves, in milliseconds.
    readonly property int engineFlashMs: 300
    readonly property int meetingAgentsMs: 250
    readonly property int wingFlashMs: 200
}
