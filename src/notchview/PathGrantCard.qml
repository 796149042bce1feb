import QtQuick
import QtQuick.Layouts
import Ondrel.Notch 1.0

// An agent asks to read, or read and write, a folder. The path is shown whole, as granted: its
// control and bidirectional characters as visible escapes, wrapped where it is too long for a line.
DecisionCardFrame {
    id: card
    objectName: "pathGrantCard"
    property Item view
    property var grant
    readonly property var agent: view.agentById(grant.agentId)
    readonly property color accent: view.accentOf(agent)
    readonly property string modeLabel: grant.mode === "readwrite" ? "read + write" : "read"
    readonly property bool hasSession: grant.sessionId !== undefined && grant.sessionId !== null && grant.sessionId.length > 0
    readonly property bool hasReason: grant.reason !== undefined && grant.reason !== null && grant.reason.length > 0

    header: RowLayout {
        width: card.contentWidth
        spacing: 8
        AgentFaceView { Layout.preferredWidth: 18; Layout.preferredHeight: 18; avatar: card.agent ? card.agent.avatar : undefined }
        ElidedText {
            objectName: "pathGrantHeader"
            text: (card.agent ? card.agent.displayName : "An agent") + " wants to " + card.modeLabel
            color: "white"; font.pixelSize: 13; font.weight: Font.DemiBold
            Layout.fillWidth: true
        }
        EscX { objectName: "pathGrantClose"; onClicked: card.view.controller.dismissPathGrant() }
    }
    Text {
        id: pathLine
        objectName: "pathGrantPath"
        width: card.bodyWidth
        text: card.view.controller.visibleText(card.view.controller.abbreviatedPath(card.grant.path))
        textFormat: Text.PlainText
        color: card.accent; font.pixelSize: 11; font.family: "monospace"
        wrapMode: Text.WrapAnywhere
        HoverHandler { id: pathHover }
        NotchToolTip {
            text: card.view.controller.visibleText(card.grant.path)
            hovered: pathHover.hovered
            maxWidth: 460
        }
    }
    Text {
        width: card.bodyWidth
        visible: card.hasReason
        text: card.hasReason ? card.grant.reason : ""
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.5); font.pixelSize: 9
        wrapMode: Text.Wrap; elide: Text.ElideRight; maximumLineCount: 2
    }
    footer: RowLayout {
        width: card.contentWidth
        spacing: 8
        ElidedText {
            text: "approve = " + card.modeLabel + ", " + (card.hasSession ? "this session" : "24 hours")
            color: Qt.rgba(1, 1, 1, 0.35); font.pixelSize: 9; font.family: "monospace"
            Layout.fillWidth: true
        }
        Item {
            objectName: "pathGrantOpenInApp"
            Layout.preferredWidth: 20; Layout.preferredHeight: 20
            NotchGlyph { anchors.centerIn: parent; width: 12; height: 12; symbol: "arrow.up.forward.app"; color: Qt.rgba(1, 1, 1, 0.45) }
            MouseArea { id: openHit; anchors.fill: parent; hoverEnabled: true; onClicked: card.view.controller.openPathGrantInApp() }
            NotchToolTip {
                text: "Open ondrel — narrower access, a longer lifetime, or just more room to think"
                hovered: openHit.containsMouse
            }
        }
        AnswerButton {
            objectName: "pathGrantDeny"; label: "deny"; kind: "secondary"
            tooltip: "No — and don't ask again today"
            onClicked: card.view.controller.decidePathGrant(false, card.grant.id)
        }
        AnswerButton {
            objectName: "pathGrantApprove"; label: "approve"
            onClicked: card.view.controller.decidePathGrant(true, card.grant.id)
        }
    }
}
