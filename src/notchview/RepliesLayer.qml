import QtQuick
import Ondrel.Notch 1.0

// What the overlay shows under its top part: at most one thing, the first rung of the ladder
// whose condition holds. The cards and pills of the higher rungs arrive with their own work; the
// ladder and the flash pill are here.
Item {
    id: replies
    objectName: "repliesLayer"
    property Item view
    readonly property var state: view.state

    readonly property string rung: {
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

    width: content.item ? content.item.width : sentCheck.wanted ? sentCheck.width : 0
    height: content.item ? content.item.height : sentCheck.wanted ? sentCheck.height : 0

    // The sent check lands as it comes and fades as it goes, so it lives beside the ladder's loader.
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

    Loader {
        id: content
        sourceComponent: replies.rung === "flash" ? flashComponent
                       : replies.rung === "presence" ? presenceComponent
                       : replies.rung === "expanded" ? expandedComponent
                       : replies.rung === "ask" ? askComponent
                       : replies.rung === "meeting" ? meetingComponent
                       : (decisionComponents[replies.rung] || null)
    }
    Component {
        id: meetingComponent
        MeetingTeleprompter { view: replies.view }
    }
    Component {
        id: askComponent
        QuestionCard { view: replies.view }
    }
    Component {
        id: expandedComponent
        ExpandedPanel {
            view: replies.view
            item: replies.state.presence
            width: 470
            height: replies.state.expandedH > 0 ? replies.state.expandedH
                                                : replies.view.controller.estimatedExpandedHeight(replies.state.presence)
        }
    }
    Component {
        id: presenceComponent
        PresenceStack { view: replies.view }
    }
    readonly property var decisionComponents: ({
        sticky: stickyComponent, approval: approvalComponent, pairing: pairingComponent, envGrant: envGrantComponent,
        pathGrant: pathGrantComponent, capability: capabilityComponent, credits: creditsComponent,
        permission: permissionComponent,
        filesBox: filesBoxComponent
    })
    Component {
        id: filesBoxComponent
        Loader {
            readonly property bool card: replies.state.filesBox !== undefined && replies.state.filesBox.expanded
            sourceComponent: card ? filesCardComponent : filesPillComponent
        }
    }
    Component { id: filesPillComponent; FilesBoxPill { view: replies.view } }
    Component { id: filesCardComponent; FilesBoxCard { view: replies.view } }
    Component { id: permissionComponent; PermissionCard { view: replies.view; permission: replies.state.permission } }
    Component { id: stickyComponent; StickyStack { view: replies.view } }
    Component { id: approvalComponent; ApprovalCard { view: replies.view; approval: replies.state.approval } }
    Component { id: pairingComponent; PairingCard { view: replies.view; pairing: replies.state.pairing } }
    Component {
        id: envGrantComponent
        DecisionCardFrame { EnvGrantCard { view: replies.view; grant: replies.state.envGrant } }
    }
    Component { id: pathGrantComponent; PathGrantCard { view: replies.view; grant: replies.state.pathGrant } }
    Component { id: capabilityComponent; CapabilityCard { view: replies.view; request: replies.state.capabilityRequest } }
    Component { id: creditsComponent; CreditsCard { view: replies.view; credits: replies.state.creditsDepleted } }
    Component {
        id: flashComponent
        FlashPill { view: replies.view }
    }
}
