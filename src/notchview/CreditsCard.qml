import QtQuick
import QtQuick.Layouts
import Ondrel.Notch 1.0

// An agent's workspace ran out of AI credits: hide the notice, or top up in the browser.
DecisionCardFrame {
    id: card
    objectName: "creditsCard"
    property Item view
    property var credits
    readonly property bool hasAvatar: credits.avatar !== undefined && credits.avatar !== null
    readonly property color accent: {
        if (!hasAvatar) return Qt.rgba(1, 0.78, 0.35, 1)
        const a = credits.avatar.accentColor
        return a && a.valid ? a : view.cyan
    }
    readonly property bool busy: view.state.creditsBusy
    readonly property bool hasLabel: credits.workspaceLabel !== undefined && credits.workspaceLabel !== null
                                     && credits.workspaceLabel.length > 0

    header: RowLayout {
        width: card.contentWidth
        spacing: 8
        AgentFaceView { Layout.preferredWidth: 18; Layout.preferredHeight: 18; avatar: card.hasAvatar ? card.credits.avatar : undefined }
        ElidedText {
            objectName: "creditsHeader"
            text: card.credits.agentName + " ran out of AI credits"
            color: "white"; font.pixelSize: 13; font.weight: Font.DemiBold
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
        }
        ElidedText {
            visible: card.hasLabel
            text: card.hasLabel ? card.credits.workspaceLabel : ""
            color: Qt.rgba(card.accent.r, card.accent.g, card.accent.b, 0.85); font.pixelSize: 9; font.family: "monospace"
            Layout.maximumWidth: 120
        }
        Item { Layout.fillWidth: true }
        EscX { objectName: "creditsClose"; onClicked: card.view.controller.dismissCreditsDepleted() }
    }
    Text {
        width: card.bodyWidth
        text: card.credits.message
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.55); font.pixelSize: 9
        wrapMode: Text.Wrap; elide: Text.ElideRight; maximumLineCount: 3
    }
    footer: RowLayout {
        width: card.contentWidth
        spacing: 8
        ElidedText {
            text: "it isn't thinking until the balance comes back"
            color: Qt.rgba(1, 1, 1, 0.35); font.pixelSize: 9; font.family: "monospace"
            Layout.fillWidth: true
        }
        AnswerButton {
            objectName: "creditsLater"; label: "later"; kind: "quiet"
            tooltip: "Hide this — nothing changes, and ondrel says it again if it stays unpaid"
            onClicked: card.view.controller.dismissCreditsDepleted()
        }
        AnswerButton {
            objectName: "creditsTopUp"
            label: card.busy ? "opening…" : "top up"
            kind: card.busy ? "busy" : "primary"
            tooltip: "Open a checkout for this workspace's credits in your browser"
            onClicked: card.view.controller.topUpCredits()
        }
    }
}
