import QtQuick
import QtQuick.Layouts
import Ondrel.Notch 1.0

// An agent asks for extra capabilities, each listed with what it lets the agent do.
DecisionCardFrame {
    id: card
    objectName: "capabilityCard"
    property Item view
    property var request
    readonly property var agent: view.agentById(request.agentId)
    readonly property color amber: Qt.rgba(1, 0.78, 0.35, 1)

    RowLayout {
        width: parent.width
        spacing: 8
        NotchGlyph { symbol: "flag.fill"; color: card.amber; Layout.preferredWidth: 13; Layout.preferredHeight: 13 }
        Text {
            objectName: "capabilityHeader"
            text: (card.agent ? card.agent.displayName : "An agent") + " wants more access"
            textFormat: Text.PlainText
            color: "white"; font.pixelSize: 13; font.weight: Font.DemiBold
            elide: Text.ElideRight; maximumLineCount: 1
            Layout.fillWidth: true
        }
        EscX { objectName: "capabilityClose"; onClicked: card.view.controller.dismissCapabilityRequest() }
    }
    Column {
        width: parent.width
        spacing: 3
        Repeater {
            model: card.request.enable
            Row {
                required property string modelData
                spacing: 5
                width: parent.width
                Text {
                    id: key
                    text: parent.modelData
                    textFormat: Text.PlainText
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
        width: parent.width
        visible: card.request.reason !== undefined && card.request.reason !== null && card.request.reason.length > 0
        text: visible ? card.request.reason : ""
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.5); font.pixelSize: 9
        wrapMode: Text.Wrap; elide: Text.ElideRight; maximumLineCount: 3
    }
    RowLayout {
        width: parent.width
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
