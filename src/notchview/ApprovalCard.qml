import QtQuick
import QtQuick.Layouts
import Ondrel.Notch 1.0

// A message an agent wants to send, held until the user approves or rejects it.
DecisionCardFrame {
    id: card
    objectName: "approvalCard"
    property Item view
    property var approval
    readonly property var agent: approval ? view.agentById(approval.agentId) : undefined
    readonly property color accent: view.accentOf(agent)
    spacing: 7

    RowLayout {
        width: parent.width
        spacing: 8
        AgentFaceView { Layout.preferredWidth: 18; Layout.preferredHeight: 18; avatar: card.agent ? card.agent.avatar : undefined }
        Text {
            objectName: "approvalHeader"
            text: (card.agent ? card.agent.displayName : "agent") + " wants to " + card.approval.action
            textFormat: Text.PlainText
            color: "white"; font.pixelSize: 13; font.weight: Font.DemiBold
            elide: Text.ElideRight; maximumLineCount: 1
            Layout.fillWidth: true
        }
        EscX { objectName: "approvalClose"; onClicked: card.view.controller.advanceApproval() }
    }
    RowLayout {
        width: parent.width
        spacing: 6
        Rectangle {
            implicitWidth: chip.implicitWidth + 10
            implicitHeight: chip.implicitHeight + 4
            radius: 4
            color: Qt.rgba(card.accent.r, card.accent.g, card.accent.b, 0.15)
            Text {
                id: chip
                anchors.centerIn: parent
                text: card.approval.channel.toUpperCase()
                textFormat: Text.PlainText
                color: card.accent; font.pixelSize: 8; font.bold: true
            }
        }
        Text {
            visible: card.approval.to !== undefined && card.approval.to !== null && card.approval.to.length > 0
            text: visible ? "→ " + card.approval.to : ""
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.65); font.pixelSize: 10
            elide: Text.ElideRight; maximumLineCount: 1
            Layout.fillWidth: true
        }
        Item { Layout.fillWidth: true }
    }
    Text {
        width: parent.width
        visible: card.approval.title !== undefined && card.approval.title !== null && card.approval.title.length > 0
        text: visible ? card.approval.title : ""
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.9); font.pixelSize: 12; font.weight: Font.DemiBold
        elide: Text.ElideRight; maximumLineCount: 1
    }
    Text {
        width: parent.width
        visible: card.approval.body !== undefined && card.approval.body !== null && card.approval.body.length > 0
        text: visible ? card.approval.body : ""
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.72); font.pixelSize: 11
        wrapMode: Text.Wrap; elide: Text.ElideRight; maximumLineCount: 4
    }
    RowLayout {
        width: parent.width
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
