import QtQuick
import QtQuick.Layouts
import Ondrel.Notch 1.0

// An agent asks for extra capabilities, each listed with what it lets the agent do. A long list
// scrolls inside the card; the answers stay at its bottom.
DecisionCardFrame {
    id: card
    objectName: "capabilityCard"
    property Item view
    property var request
    readonly property var agent: view.agentById(request.agentId)
    readonly property color amber: Qt.rgba(1, 0.78, 0.35, 1)
    readonly property bool hasReason: request.reason !== undefined && request.reason !== null && request.reason.length > 0

    header: RowLayout {
        width: card.contentWidth
        spacing: 8
        NotchGlyph { symbol: "flag.fill"; color: card.amber; Layout.preferredWidth: 13; Layout.preferredHeight: 13 }
        ElidedText {
            objectName: "capabilityHeader"
            text: (card.agent ? card.agent.displayName : "An agent") + " wants more access"
            color: "white"; font.pixelSize: 13; font.weight: Font.DemiBold
            Layout.fillWidth: true
        }
        EscX { objectName: "capabilityClose"; onClicked: card.view.controller.dismissCapabilityRequest() }
    }
    Column {
        width: card.bodyWidth
        spacing: 3
        Repeater {
            model: card.request.enable
            Row {
                required property string modelData
                spacing: 5
                width: parent.width
                ElidedText {
                    id: key
                    width: Math.min(implicitWidth, 140)
                    text: card.view.controller.visibleText(parent.modelData)
                    color: card.amber; font.pixelSize: 10; font.bold: true; font.family: "monospace"
                }
                Text {
                    anchors.baseline: key.baseline
                    width: parent.width - key.width - 5
                    text: card.view.controller.capabilityRiskLine(parent.modelData)
                    textFormat: Text.PlainText
                    color: Qt.rgba(1, 1, 1, 0.55); font.pixelSize: 9
                    wrapMode: Text.Wrap; elide: Text.ElideRight; maximumLineCount: 2
                }
            }
        }
    }
    Text {
        width: card.bodyWidth
        visible: card.hasReason
        text: card.hasReason ? card.request.reason : ""
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.5); font.pixelSize: 9
        wrapMode: Text.Wrap; elide: Text.ElideRight; maximumLineCount: 3
    }
    footer: RowLayout {
        width: card.contentWidth
        spacing: 8
        Item { Layout.fillWidth: true }
        AnswerButton {
            objectName: "capabilityRefuse"; label: "refuse"; kind: "secondary"
            onClicked: card.view.controller.decideCapabilityRequest(false, card.request.id)
        }
        AnswerButton {
            objectName: "capabilityAllow"; label: "allow"
            onClicked: card.view.controller.decideCapabilityRequest(true, card.request.id)
        }
    }
}
