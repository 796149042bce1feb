import QtQuick
import Ondrel.Notch 1.0

// One rung of the replies layer in its outer frame: what the rung shows, its size, its shadow and
// the way it comes and goes. The layer hands it the record it draws while it is the current one;
// once it leaves it keeps the last, so it goes out as the user saw it.
//
// A card that replaces another, or whose record changes in place (the next held message, the next
// question), takes no press for a guard time, the desktop's double-click interval, and a press
// that began on the card before is dropped: a click only ever acts on the card that was drawn
// under the pointer when the button went down. Keys go on reaching the card meanwhile.
Item {
    id: slot
    property Item view
    property string rung
    property var record
    property string recordKey
    property bool ready: false
    property bool leaving: false
    readonly property bool guarding: guard.running
    // The rungs that show a card: drawn at the height the content size gives them (the others size
    // themselves), and guarded when they take another card's place.
    readonly property bool isCard: ["sticky", "permission", "filesBox", "ask", "approval", "pairing", "envGrant",
                                           "pathGrant", "capability", "credits"].indexOf(rung) >= 0
    property real frozenHeight: -1
    readonly property real cardHeight: frozenHeight >= 0 ? frozenHeight : view.sizes.layer.height
    readonly property Item item: loader.item
    readonly property bool slides: rung !== "presence" && rung !== "expanded"
    // The shadow under the item, or none: [corner radius, blur, opacity, offset down].
    readonly property var shadow: rung === "meeting" || rung === "presence" || rung === "expanded" || rung === "flash" ? null
                                : rung === "filesBox" && record !== undefined && !record.expanded ? [20, 7, 0.35, 3]
                                : [16, 7, 0.35, 3]
    property real shift: 0
    property bool moving: false
    // Come in and still: where it is drawn now is where it stays.
    readonly property bool atRest: !leaving && shift === 0 && opacity === 1
    property var motion: NotchMotion.card

    objectName: leaving ? "leavingSlot" : "layerSlot"
    width: item ? item.width : 0
    height: item ? item.height : 0
    enabled: !leaving
    transform: Translate { y: slot.shift }

    // Shown in place of another, or with another record: the guard starts, and a button held down
    // on what was there before lets go without a click. Taking the card's input away for that
    // moment is what makes its buttons let go; the keyboard focus is given back at once.
    function guardNow() {
        guard.restart()
        if (!pressWatch.active) return
        const focused = Window.activeFocusItem
        loader.enabled = false
        loader.enabled = true
        if (focused) focused.forceActiveFocus()
    }
    function show(newRecord, key) {
        const changed = key !== recordKey
        record = newRecord
        recordKey = key
        if (changed) guardNow()
    }
    function enter() {
        if (!item) return
        moving = false
        opacity = 0
        shift = slides ? -height : 0
        moving = true
        opacity = 1
        shift = 0
    }
    function leave() {
        leaving = true
        frozenHeight = height
        moving = false
        exit.start()
    }

    signal gone()
    Component.onDestruction: gone()

    Timer { id: guard; interval: slot.view.cardSwapGuardMs }

    Behavior on shift {
        enabled: slot.moving
        SpringAnimation { spring: slot.motion.spring; damping: slot.motion.damping; epsilon: 0.25 }
    }
    Behavior on opacity {
        enabled: slot.moving
        SpringAnimation { spring: slot.motion.spring; damping: slot.motion.damping; epsilon: 0.01 }
    }
    // Out in the dismissals' ease-in-out of 0.22 s, then gone.
    ParallelAnimation {
        id: exit
        NumberAnimation { target: slot; property: "opacity"; to: 0; duration: 220; easing.type: Easing.InOutQuad }
        NumberAnimation {
            target: slot; property: "shift"; to: slot.slides ? -slot.height : 0; duration: 220
            easing.type: Easing.InOutQuad
        }
        onFinished: slot.destroy()
    }

    CardShadow {
        visible: slot.shadow !== null && slot.item !== null
        anchors.fill: loader
        cornerRadius: slot.shadow ? slot.shadow[0] : 16
        blur: slot.shadow ? slot.shadow[1] : 7
        strength: slot.shadow ? slot.shadow[2] : 0.35
        dy: slot.shadow ? slot.shadow[3] : 3
    }

    Loader {
        id: loader
        active: slot.ready
        onLoaded: slot.enter()
        sourceComponent: slot.rung === "flash" ? flashComponent
                       : slot.rung === "presence" ? presenceComponent
                       : slot.rung === "expanded" ? expandedComponent
                       : slot.rung === "meeting" ? meetingComponent
                       : slot.rung === "sticky" ? stickyComponent
                       : slot.rung === "permission" ? permissionComponent
                       : slot.rung === "filesBox" ? (slot.record.expanded ? filesCardComponent : filesPillComponent)
                       : slot.rung === "ask" ? askComponent
                       : slot.rung === "approval" ? approvalComponent
                       : slot.rung === "pairing" ? pairingComponent
                       : slot.rung === "envGrant" ? envGrantComponent
                       : slot.rung === "pathGrant" ? pathGrantComponent
                       : slot.rung === "capability" ? capabilityComponent
                       : slot.rung === "credits" ? creditsComponent
                       : null
    }

    // Over the card: presses are swallowed while the guard runs, and watched always, without
    // taking them, to know whether a button is held.
    Item {
        anchors.fill: loader
        z: 1
        MouseArea {
            objectName: "pressGuard"
            anchors.fill: parent
            enabled: slot.guarding
            acceptedButtons: Qt.AllButtons
        }
        PointHandler { id: pressWatch }
    }

    Component { id: flashComponent; FlashPill { view: slot.view } }
    Component { id: presenceComponent; PresenceStack { view: slot.view } }
    Component {
        id: expandedComponent
        ExpandedPanel {
            view: slot.view
            item: slot.view.state.presence
            width: 470
            height: slot.view.state.expandedH > 0 ? slot.view.state.expandedH
                                                  : slot.view.controller.estimatedExpandedHeight(slot.view.state.presence)
        }
    }
    Component { id: meetingComponent; MeetingTeleprompter { view: slot.view } }
    Component { id: stickyComponent; StickyStack { view: slot.view; items: slot.record; height: slot.cardHeight } }
    Component { id: permissionComponent; PermissionCard { view: slot.view; permission: slot.record; height: slot.cardHeight } }
    Component { id: filesPillComponent; FilesBoxPill { view: slot.view; box: slot.record; height: slot.cardHeight } }
    Component { id: filesCardComponent; FilesBoxCard { view: slot.view; box: slot.record; height: slot.cardHeight } }
    Component { id: askComponent; QuestionCard { view: slot.view; ask: slot.record; height: slot.cardHeight } }
    Component { id: approvalComponent; ApprovalCard { view: slot.view; approval: slot.record; height: slot.cardHeight } }
    Component { id: pairingComponent; PairingCard { view: slot.view; pairing: slot.record; height: slot.cardHeight } }
    Component { id: envGrantComponent; EnvGrantCard { view: slot.view; grant: slot.record; height: slot.cardHeight } }
    Component { id: pathGrantComponent; PathGrantCard { view: slot.view; grant: slot.record; height: slot.cardHeight } }
    Component {
        id: capabilityComponent
        CapabilityCard { view: slot.view; request: slot.record; height: slot.cardHeight }
    }
    Component { id: creditsComponent; CreditsCard { view: slot.view; credits: slot.record; height: slot.cardHeight } }
}
