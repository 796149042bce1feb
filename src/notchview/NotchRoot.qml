import QtQuick
import Ondrel.Notch 1.0

// The overlay's root: the top part (the chrome under a notch, or the input row) above the replies
// layer, top-aligned and centred in the fixed panel. What it draws, and how large, follows the
// controller's content size, which the panel's click-through shape uses as well.
Item {
    id: root
    objectName: "notchRoot"
    property QtObject settings
    property QtObject state
    property QtObject model
    property QtObject controller
    // The content size as the controller gives it, and how long a card that replaced another
    // takes no press.
    property QtObject sizes
    property int cardSwapGuardMs: 400
    // The roster as rows, for the agent picker: one tile changes when one agent does.
    property QtObject agentRows

    // The view's own state; it keeps its values while the panel is hidden.
    property string draft: ""
    property string filesDraft: ""
    property string folderQuery: ""
    property int folderHighlight: 0
    property bool folderSearchFocused: false
    property bool hoverFace: false
    property string askOtherDraft: ""
    property bool hoverClip: false
    property bool askOtherFocused: false
    property bool inputFocused: false

    readonly property color cyan: "#32D2F5"
    readonly property bool hasNotch: state ? state.hasNotch : false
    readonly property bool inputMode: state ? state.mode === Notch.NotchMode.input : false
    readonly property bool hasContent: draft.trim().length > 0 || (state && state.pendingShot !== undefined)
                                       || (state && state.pendingFiles.length > 0)
    readonly property var activeAgent: state && state.replyTo !== undefined ? agentById(state.replyTo.agentId)
                                                                             : (model ? model.onTopAgent : undefined)
    readonly property color activeAccent: accentOf(activeAgent)

    // The animation for the latest change: each keyed value picks its own spring when it changes.
    property var motion: NotchMotion.mode

    // A binding that asks is asked again at each change of the roster, without reading the whole list.
    function agentById(id) {
        if (!model) return undefined
        model.rosterRevision
        return model.agentById(id)
    }
    function agentFor(item) {
        const found = item ? agentById(item.agentId) : undefined
        return found !== undefined ? found : (model ? model.onTopAgent : undefined)
    }
    function accentOf(agent) {
        if (!agent || agent.avatar === undefined || agent.avatar === null) return cyan
        const accent = agent.avatar.accentColor
        return accent && accent.valid ? accent : cyan
    }
    function accentFor(item) { return accentOf(agentFor(item)) }

    // Links from any text of the overlay: files are shown in the file manager, the rest opened.
    function openLink(link) { controller.openLink(link) }

    // Esc in the input capsule: the folder picker, then the agent picker, then the input itself.
    function escapeInput() {
        if (state.showFolderPick) state.showFolderPick = false
        else if (state.showPicker) state.showPicker = false
        else controller.setMode(Notch.NotchMode.collapsed)
    }

    Connections {
        target: root.state
        function onModeChanged() { root.motion = NotchMotion.mode; if (!root.inputMode) { root.state.showPicker = false; root.hoverFace = false } }
        function onInputHeightChanged() { root.motion = NotchMotion.inputHeight }
        function onExpandedChanged() { root.motion = NotchMotion.expanded }
        function onQueueChanged() { root.motion = NotchMotion.queue }
        function onFlashChanged() { root.motion = NotchMotion.card }
        function onSendFxChanged() { root.motion = NotchMotion.sendFx }
        function onWingsOutChanged() { root.motion = NotchMotion.wingsOut }
        function onWingChanged() { root.motion = NotchMotion.card }
        function onPermissionChanged() { root.motion = NotchMotion.card }
        function onHealthCountChanged() { root.motion = NotchMotion.card }
        function onFilesBoxChanged() { root.motion = NotchMotion.card }
        function onApprovalChanged() { root.motion = NotchMotion.card }
        function onPairingChanged() { root.motion = NotchMotion.card }
        function onPathGrantChanged() { root.motion = NotchMotion.card }
        function onCreditsDepletedChanged() { root.motion = NotchMotion.card }
        function onAskChanged() { root.motion = NotchMotion.ask }
        function onAskStepChanged() { root.motion = NotchMotion.askStep }
        function onAskOtherOpenChanged() { root.motion = NotchMotion.askOther }
    }
    // Made while nothing else is going on, so that even the first opening only shows it; the
    // timer goes with the view, should the view go first.
    Timer { running: true; interval: 0; onTriggered: topChrome.inputMade = true }

    Connections {
        target: appNotifications
        function onPosted(name) { if (name === "NotchEscape" && root.inputMode) root.escapeInput() }
    }

    Column {
        id: stack
        objectName: "notchStack"
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        topPadding: root.hasNotch ? 0 : root.state.topPad
        spacing: 8

        Loader {
            id: topChrome
            objectName: "topChrome"
            anchors.horizontalCenter: parent.horizontalCenter
            // The input row is made once, ahead of its first opening, and kept: opening it only shows it.
            property bool inputMade: false
            active: root.hasNotch || root.inputMode || inputMade
            // Hidden, the column skips it.
            visible: root.hasNotch || root.inputMode
            sourceComponent: root.hasNotch ? chromeComponent : inputComponent
        }
        RepliesLayer {
            anchors.horizontalCenter: parent.horizontalCenter
            view: root
        }
    }

    Component {
        id: chromeComponent
        NotchChrome { view: root }
    }
    Component {
        id: inputComponent
        InputCapsule {
            id: capsule
            view: root
            width: 440
            transformOrigin: Item.Center
            // Each showing grows it from 0.96 and fades it in.
            property bool appearing: false
            onOnScreenChanged: {
                if (!onScreen) return
                appearing = false
                opacity = 0
                scale = 0.96
                appearing = true
                opacity = 1
                scale = 1
            }
            Behavior on opacity { enabled: capsule.appearing; SpringAnimation { spring: root.motion.spring; damping: root.motion.damping; epsilon: 0.005 } }
            Behavior on scale { enabled: capsule.appearing; SpringAnimation { spring: root.motion.spring; damping: root.motion.damping; epsilon: 0.002 } }
        }
    }

    // Files dropped on the overlay: the first eight are staged.
    DropArea {
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: (drop) => {
            const urls = drop.urls
            for (let i = 0; i < Math.min(urls.length, 8); ++i) root.controller.addDroppedFile(urls[i])
            drop.accept(Qt.CopyAction)
        }
    }
}
