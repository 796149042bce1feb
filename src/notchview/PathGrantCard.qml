import QtQuick
import QtQuick.Layouts
import Ondrel.Notch 1.0

// An agent asks to read, or read and write, a folder.
DecisionCardFrame {
    id: card
    objectName: "pathGrantCard"
    property Item view
    property var grant
    readonly property var agent: view.agentById(grant.agentId)
    readonly property color accent: view.accentOf(agent)
    readonly property string modeLabel: grant.mode === "readwrite" ? "read + write" : "read"
    readonly property bool hasSession: grant.sessionId !== undefined && grant.sessionId !== null && grant.sessionId.length > 0

    RowLayout {
        width: parent.width
        spacing: 8
        AgentFaceView { Layout.preferredWidth: 18; Layout.preferredHeight: 18; avatar: card.agent ? card.agent.avatar : undefined }
        Text {
            objectName: "pathGrantHeader"
            text: (card.agent ? card.agent.displayName : "An agent") + " wants to " + card.modeLabel
            textFormat: Text.PlainText
            color: "white"; font.pixelSize: 13; font.weight: Font.DemiBold
            elide: Text.ElideRight; maximumLineCount: 1
            Layout.fillWidth: true
        }
        EscX { objectName: "pathGrantClose"; onClicked: card.view.controller.dismissPathGrant() }
    }
    Text {
        objectName: "pathGrantPath"
        width: parent.width
        text: card.view.controller.abbreviatedPath(card.grant.path)
        textFormat: Text.PlainText
        color: card.accent; font.pixelSize: 11; font.family: "monospace"
        elide: Text.ElideMiddle; maximumLineCount: 1
    }
    Text {
        width: parent.width
        visible: card.grant.reason !== undefined && card.grant.reason !== null && card.grant.reason.length > 0
        text: visible ? card.grant.reason : ""
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.5); font.pixelSize: 9
        wrapMode: Text.Wrap; elide: Text.ElideRight; maximumLineCount: 2
    }
    RowLayout {
        width: parent.width
        spacing: 8
        Text {
            text: "approve = " + card.modeLabel + ", " + (card.hasSession ? "this session" : "24 hours")
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.35); font.pixelSize: 9; font.family: "monospace"
        }
        Item { Layout.fillWidth: true }
        Item {
            objectName: "pathGrantOpenInApp"
            Layout.preferredWidth: 20; Layout.preferredHeight: 20
            NotchGlyph { anchors.centerIn: parent; width: 12; height: 12; symbol: "arrow.up.forward.app"; color: Qt.rgba(1, 1, 1, 0.45) }
            MouseArea { anchors.fill: parent; onClicked: card.view.controller.openPathGrantInApp() }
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
