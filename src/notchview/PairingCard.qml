import QtQuick
import QtQuick.Layouts
import Ondrel.Notch 1.0

// A device asking to pair with the local engine: the code both sides show, reject and accept.
DecisionCardFrame {
    id: card
    objectName: "pairingCard"
    property Item view
    property var pairing
    readonly property string code: pairing.sas.length === 8 ? pairing.sas.slice(0, 4) + " " + pairing.sas.slice(4) : pairing.sas

    header: RowLayout {
        width: card.contentWidth
        spacing: 8
        NotchGlyph { symbol: "personalhotspot"; color: card.view.cyan; Layout.preferredWidth: 13; Layout.preferredHeight: 13 }
        ElidedText {
            objectName: "pairingHeader"
            text: "\"" + card.pairing.name + "\" wants to connect"
            color: "white"; font.pixelSize: 13; font.weight: Font.DemiBold
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
        }
        ElidedText {
            visible: card.pairing.ip.length > 0
            text: card.pairing.ip
            color: Qt.rgba(1, 1, 1, 0.45); font.pixelSize: 9; font.family: "monospace"
            Layout.maximumWidth: 120
        }
        Item { Layout.fillWidth: true }
        EscX { objectName: "pairingClose"; onClicked: card.view.controller.dismissPairing() }
    }
    footer: RowLayout {
        width: card.contentWidth
        spacing: 10
        Rectangle {
            implicitWidth: codeText.implicitWidth + 18
            implicitHeight: codeText.implicitHeight + 6
            radius: 8
            color: Qt.rgba(card.view.cyan.r, card.view.cyan.g, card.view.cyan.b, 0.12)
            Text {
                id: codeText
                objectName: "pairingCode"
                anchors.centerIn: parent
                text: card.code
                textFormat: Text.PlainText
                color: card.view.cyan; font.pixelSize: 15; font.bold: true; font.family: "monospace"
            }
        }
        Text {
            text: "accept only if the device\nshows this same code"
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.5); font.pixelSize: 9; maximumLineCount: 2
        }
        Item { Layout.fillWidth: true }
        AnswerButton {
            objectName: "pairingReject"; label: "reject"; kind: "secondary"
            onClicked: card.view.controller.decidePairing(false, card.pairing.id)
        }
        AnswerButton {
            objectName: "pairingAccept"; label: "accept"
            onClicked: card.view.controller.decidePairing(true, card.pairing.id)
        }
    }
}
