import QtQuick
import Ondrel.Window
import "status"

// The slot over the web interface that holds at most one status screen. A screen is built fresh
// each time it comes into view; screens enter and leave with a cross-fade of 0.25 s (ease in and
// out), or at once when the change came without one of the animated flags.
Item {
    id: overlay
    property var engine
    property var settings
    property StatusScreenChoice choice
    readonly property int screen: choice ? choice.screen : StatusScreenChoice.None
    readonly property bool animated: choice ? choice.animated : false
    readonly property int fadeMs: 250
    property Item current: null

    onScreenChanged: show()

    function componentFor(screen) {
        switch (screen) {
        case StatusScreenChoice.AgentsFolderBlocked: return agentsFolderBlocked
        case StatusScreenChoice.NodeRequired: return nodeRequired
        case StatusScreenChoice.EngineDown: return engineDown
        case StatusScreenChoice.LegacyAgents: return legacyAgents
        case StatusScreenChoice.EngineStarting: return engineStarting
        }
        return null
    }

    function show() {
        const duration = choice && choice.animated ? fadeMs : 0
        if (current) current.leave(duration)
        const component = componentFor(screen)
        current = component ? slot.createObject(overlay, { screenComponent: component, duration: duration }) : null
    }

    Component {
        id: slot
        Item {
            id: holder
            property Component screenComponent
            property int duration
            property bool leaving: false
            objectName: "statusSlot"
            anchors.fill: parent
            opacity: 0
            Behavior on opacity { NumberAnimation { id: fade; duration: holder.duration; easing.type: Easing.InOutQuad } }
            onOpacityChanged: if (leaving && opacity === 0) destroy()
            Loader { anchors.fill: parent; sourceComponent: holder.screenComponent }
            Component.onCompleted: opacity = 1
            // Leaves at once when there is nothing to fade: a screen replaced before its fade-in
            // drew a frame sits at opacity 0, where setting 0 again changes nothing, and would stay
            // over the page catching its clicks and wheel events.
            function leave(ms) {
                leaving = true
                enabled = false // nothing on its way out takes input meant for the page
                if (ms <= 0 || opacity === 0) {
                    destroy()
                    return
                }
                duration = ms
                opacity = 0
            }
        }
    }

    Component { id: agentsFolderBlocked; AgentsFolderBlockedView { engine: overlay.engine; settings: overlay.settings } }
    Component {
        id: nodeRequired
        NodeRequiredView {
            engine: overlay.engine
            settings: overlay.settings
            brewCommand: overlay.choice.nodeInstallCommand
        }
    }
    Component { id: engineDown; EngineDownView { engine: overlay.engine; settings: overlay.settings } }
    Component { id: legacyAgents; LegacyAgentsView { engine: overlay.engine; settings: overlay.settings } }
    Component { id: engineStarting; EngineStartingView { engine: overlay.engine; settings: overlay.settings } }
}
