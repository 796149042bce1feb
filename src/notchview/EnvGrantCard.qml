import QtQuick
import QtQuick.Layouts
import Ondrel.Notch 1.0

// An agent asks for environment variables from the vault; the chips pick how long the grant lasts.
// The replies layer gives it its frame.
Column {
    id: card
    objectName: "envGrantCard"
    property Item view
    property var grant
    readonly property color amber: Qt.rgba(1, 0.78, 0.35, 1)
    readonly property var ttls: [["1h", "1h"], ["24h", "24h"], ["1w", "1w"], ["1mo", "1mo"], ["forever", "∞"]]
    readonly property var missingNames: grant.missing
    spacing: 8
    width: parent ? parent.width : 446

    RowLayout {
        width: parent.width
        spacing: 8
        NotchGlyph { symbol: "key.horizontal.fill"; color: card.view.cyan; Layout.preferredWidth: 13; Layout.preferredHeight: 13 }
        Text {
            text: "env access requested"
            textFormat: Text.PlainText
            color: "white"; font.pixelSize: 13; font.weight: Font.DemiBold; maximumLineCount: 1
        }
        Text {
            objectName: "envGrantScope"
            text: card.grant.scope
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.45); font.pixelSize: 9; font.family: "monospace"
            elide: Text.ElideRight; Layout.maximumWidth: 160
        }
        Item { Layout.fillWidth: true }
        EscX { objectName: "envGrantClose"; onClicked: card.view.controller.dismissEnvGrant() }
    }
    Row {
        spacing: 6
        clip: true
        width: parent.width
        Repeater {
            model: card.grant.vars
            Rectangle {
                required property string modelData
                readonly property color tint: card.missingNames.indexOf(modelData) >= 0 ? card.amber : card.view.cyan
                width: varName.implicitWidth + 12
                height: varName.implicitHeight + 4
                radius: 6
                color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
                Text {
                    id: varName
                    anchors.centerIn: parent
                    text: "$" + parent.modelData
                    textFormat: Text.PlainText
                    color: parent.tint; font.pixelSize: 10; font.bold: true; font.family: "monospace"
                }
            }
        }
    }
    Text {
        width: parent.width
        visible: card.grant.reason !== undefined && card.grant.reason !== null && card.grant.reason.length > 0
        text: visible ? card.grant.reason : ""
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.5); font.pixelSize: 9
        wrapMode: Text.Wrap; elide: Text.ElideRight; maximumLineCount: 3
    }
    Text {
        objectName: "envGrantMissing"
        width: parent.width
        visible: card.missingNames.length > 0
        text: "\u26A0 " + card.missingNames.map(n => "$" + n).join(", ") + " not in the vault yet — add "
              + (card.missingNames.length === 1 ? "it" : "them") + " in ondrel or the agent stays blocked."
        textFormat: Text.PlainText
        color: card.amber; font.pixelSize: 9
        wrapMode: Text.Wrap; elide: Text.ElideRight; maximumLineCount: 3
    }
    Row {
        spacing: 4
        Repeater {
            model: card.ttls
            Rectangle {
                required property var modelData
                readonly property bool chosen: card.view.state.envGrantTtl === modelData[0]
                objectName: "envTtl-" + modelData[0]
                width: ttlText.implicitWidth + 12
                height: ttlText.implicitHeight + 6
                radius: height / 2
                color: chosen ? card.view.cyan : Qt.rgba(1, 1, 1, 0.1)
                Text {
                    id: ttlText
                    anchors.centerIn: parent
                    text: parent.modelData[1]
                    textFormat: Text.PlainText
                    color: parent.chosen ? "black" : Qt.rgba(1, 1, 1, 0.7)
                    font.pixelSize: 9; font.weight: Font.DemiBold; font.family: "monospace"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: card.view.state.envGrantTtl = parent.modelData[0]
                }
            }
        }
    }
    RowLayout {
        width: parent.width
        spacing: 8
        Item { Layout.fillWidth: true }
        AnswerButton {
            objectName: "envGrantReject"; label: "reject"; kind: "secondary"
            onClicked: card.view.controller.decideEnvGrant(false, card.grant.id)
        }
        AnswerButton {
            objectName: "envGrantAllow"; label: "allow"
            onClicked: card.view.controller.decideEnvGrant(true, card.grant.id)
        }
    }
}
