import QtQuick
import Ondrel.Notch 1.0

// What the overlay shows under its top part: at most one thing, the first rung of the ladder
// whose condition holds. Each rung lives in a slot of its own (LayerSlot), so a rung that gives
// way goes out with its exit transition while the next comes in.
Item {
    id: replies
    objectName: "repliesLayer"
    property Item view
    readonly property var state: view.state

    readonly property string rung: ladder()
    readonly property var shown: recordOf(rung)
    readonly property string shownKey: keyOf(rung, shown)
    property Item current: null
    property int leavingCount: 0
    // Nothing comes or goes: what is drawn is where it stays.
    readonly property bool atRest: leavingCount === 0 && (current === null || current.atRest)

    function ladder() {
        const s = state
        const input = s.mode === Notch.NotchMode.input
        if (input && s.sticky.length > 0) return "sticky"
        if (s.showMeeting && s.meetingHostAgent !== undefined) return "meeting"
        if (s.sendFx === Notch.SendFx.check && !s.hasNotch) return "sentCheck"
        if (!s.hasNotch && input) return ""
        if (s.permission !== undefined) return "permission"
        if (s.filesBox !== undefined) return "filesBox"
        if (s.ask !== undefined && s.askStep < s.ask.questions.length) return "ask"
        if (s.approval !== undefined) return "approval"
        if (s.pairing !== undefined) return "pairing"
        if (s.envGrant !== undefined) return "envGrant"
        if (s.pathGrant !== undefined) return "pathGrant"
        if (s.capabilityRequest !== undefined) return "capability"
        if (s.creditsDepleted !== undefined) return "credits"
        if (s.expanded && !input && s.presence !== undefined) return "expanded"
        if (s.presence !== undefined) return "presence"
        if (s.flash !== undefined) return "flash"
        return ""
    }
    // The record a rung draws; the rungs without one read the state themselves.
    function recordOf(r) {
        const s = state
        switch (r) {
        case "sticky": return s.sticky
        case "permission": return s.permission
        case "filesBox": return s.filesBox
        case "ask": return s.ask
        case "approval": return s.approval
        case "pairing": return s.pairing
        case "envGrant": return s.envGrant
        case "pathGrant": return s.pathGrant
        case "capability": return s.capabilityRequest
        case "credits": return s.creditsDepleted
        default: return undefined
        }
    }
    function idsOf(list) {
        const ids = []
        for (let i = 0; i < list.length; ++i) ids.push(list[i].id)
        return ids.join("\n")
    }
    // What the user decides on: a new key is another item, whose card takes no press at once.
    function keyOf(r, record) {
        if (record === undefined) return r
        switch (r) {
        case "sticky": return idsOf(record)
        case "permission": return String(record)
        case "filesBox": return (record.expanded ? "card\n" : "pill\n") + idsOf(record.items)
        case "ask": return record.escalationId + "\n" + state.askStep
        default: return record.id
        }
    }
    function motionOf(r) {
        switch (r) {
        case "sticky": return NotchMotion.mode
        case "ask": return NotchMotion.ask
        case "expanded": return NotchMotion.expanded
        case "presence": return NotchMotion.queue
        default: return NotchMotion.card
        }
    }

    function sync() {
        const r = ladder()
        const record = recordOf(r)
        const key = keyOf(r, record)
        const slotted = r !== "" && r !== "sentCheck"
        if (current && current.rung === r) {
            current.show(record, key)
            return
        }
        const replaced = current
        if (replaced) {
            ++leavingCount
            replaced.gone.connect(() => --replies.leavingCount)
            replaced.leave()
        }
        current = null
        if (!slotted) return
        current = slotComponent.createObject(replies, {view: view, rung: r, record: record, recordKey: key,
                                                      motion: motionOf(r)})
        // A card in place of another card takes no press at once.
        if (replaced && replaced.isCard && current.isCard) current.guardNow()
        current.ready = true
    }
    onRungChanged: sync()
    onShownKeyChanged: sync()
    onShownChanged: sync()
    Component.onCompleted: sync()

    width: current && current.item ? current.width : sentCheck.wanted ? sentCheck.width : 0
    height: current && current.item ? current.height : sentCheck.wanted ? sentCheck.height : 0

    Component {
        id: slotComponent
        LayerSlot { x: (replies.width - width) / 2 }
    }

    // The sent check lands as it comes and fades as it goes, so it lives beside the ladder's slots.
    Loader {
        id: sentCheck
        readonly property bool wanted: replies.rung === "sentCheck"
        property bool leaving: false
        active: wanted || leaving
        x: (replies.width - width) / 2
        sourceComponent: SentCheck {}
        onWantedChanged: {
            if (!item) return
            if (wanted) {
                fade.stop()
                leaving = false
                item.opacity = 1
            } else {
                leaving = true
                fade.restart()
            }
        }
        NumberAnimation {
            id: fade
            target: sentCheck.item
            property: "opacity"
            to: 0
            duration: 250
            easing.type: Easing.OutQuad
            onFinished: sentCheck.leaving = false
        }
    }
}
