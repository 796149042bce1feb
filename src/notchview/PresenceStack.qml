import QtQuick
import Ondrel.Notch 1.0

// The front reply or mention with up to two waiting items peeking 7 points apiece below it. The
// layers are kept by position: when the queue moves on, their contents change.
Item {
    id: stack
    objectName: "presenceStack"
    property Item view
    readonly property var queue: view.state.queue
    readonly property var front: queue.length > 0 ? queue[0] : undefined
    readonly property int layers: Math.min(queue.length, 3)
    readonly property bool mention: front !== undefined && front.kind === PresenceItem.Kind.mention
    readonly property bool shortReply: front !== undefined && !mention && view.controller.isShortPresence(front)
    readonly property bool teleprompter: shortReply && view.state.teleActive
    readonly property real pillW: mention ? 380 : (shortReply ? 462 : 340)
    readonly property real pillH: mention ? 44 : (shortReply ? 52 : 42)

    width: pillW
    height: pillH + Math.max(layers - 1, 0) * 7

    Repeater {
        // Back to front: the waiting items first, the front pill last.
        model: Math.max(stack.layers - 1, 0)
        PeekCard {
            readonly property int index_: stack.layers - 1 - index
            view: stack.view
            item: stack.queue[index_]
            width: stack.pillW
            height: stack.pillH
            y: 7 * index_
            z: -index_
            opacity: 0.85
            transform: Scale {
                origin.x: stack.pillW / 2
                xScale: 1 - 0.025 * index_
                yScale: 1 - 0.025 * index_
            }
        }
    }
    PresencePill {
        visible: !stack.teleprompter
        view: stack.view
        item: stack.front
        longReply: !stack.mention && !stack.shortReply
        width: stack.pillW
        height: stack.pillH
        z: 1
    }
    TeleprompterPill {
        visible: stack.teleprompter
        view: stack.view
        item: stack.front
        width: stack.pillW
        height: stack.pillH
        z: 1
    }
}
