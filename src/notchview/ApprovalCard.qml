import QtQuick
import QtQuick.Layouts
import Ondrel.Notch 1.0

// A message an agent wants to send, held until the user approves or rejects it.
DecisionCardFrame {
    id: card
    objectName: "approvalCard"
    property Item view
    property var approval
    readonly property var agent: view.agentById(approval.agentId)
    readonly property color accent: view.accentOf(agent)
    readonly property bool hasTo: approval.to !== undefined && approval.to !== null && approval.to.length > 0
    readonly property bool hasTitle: approval.title !== undefined && approval.title !== null && approval.title.length > 0
    readonly property bool hasBody: approval.body !== undefined && approval.body !== null && approval.body.length > 0
    spacing: 7

    header: RowLayout {
        width: card.contentWidth
        spacing: 8
        AgentFaceView { Layout.preferredWidth: 18; Layout.preferredHeight: 18; avatar: card.agent ? card.agent.avatar : undefined }
        ElidedText {
            objectName: "approvalHeader"
            text: (card.agent ? card.agent.displayName : "agent") + " wants to " + card.approval.action
            color: "white"; font.pixelSize: 13; font.weight: Font.DemiBold
            Layout.fillWidth: true
        }
        EscX { objectName: "approvalClose"; onClicked: card.view.controller.advanceApproval() }
    }

    RowLayout {
        width: card.bodyWidth
        spacing: 6
        Rectangle {
            implicitWidth: chip.implicitWidth + 10
            implicitHeight: chip.implicitHeight + 4
            radius: 4
            color: Qt.rgba(card.accent.r, card.accent.g, card.accent.b, 0.15)
            Layout.maximumWidth: 180
            clip: true
            Text {
                id: chip
                anchors.centerIn: parent
                width: Math.min(implicitWidth, 170)
                text: card.approval.channel.toUpperCase()
                textFormat: Text.PlainText
                color: card.accent; font.pixelSize: 8; font.bold: true
                elide: Text.ElideRight
            }
        }
        ElidedText {
            visible: card.hasTo
            text: card.hasTo ? "→ " + card.approval.to : ""
            color: Qt.rgba(1, 1, 1, 0.65); font.pixelSize: 10
            Layout.fillWidth: true
        }
        Item { visible: !card.hasTo; Layout.fillWidth: true }
    }
    ElidedText {
        width: card.bodyWidth
        visible: card.hasTitle
        text: card.hasTitle ? card.approval.title : ""
        color: Qt.rgba(1, 1, 1, 0.9); font.pixelSize: 12; font.weight: Font.DemiBold
    }
    Text {
        width: card.bodyWidth
        visible: card.hasBody
        text: card.hasBody ? card.approval.body : ""
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.72); font.pixelSize: 11
        wrapMode: Text.Wrap; elide: Text.ElideRight; maximumLineCount: 4
    }

    footer: RowLayout {
        width: card.contentWidth
        spacing: 10
        Text {
            text: "decide here, or edit it in the app"
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.4); font.pixelSize: 9
        }
        Item { Layout.fillWidth: true }
        AnswerButton {
            objectName: "approvalReject"; label: "reject"; kind: "secondary"
            onClicked: card.view.controller.decideApproval(false, card.approval.id)
        }
        AnswerButton {
            objectName: "approvalApprove"; label: "approve & send"; sideInset: 10
            onClicked: card.view.controller.decideApproval(true, card.approval.id)
        }
    }
}
