import QtQuick
import QtQuick.Layouts
import Ondrel.Notch 1.0

// An agent asks for environment variables from the vault; the chips pick how long the grant lasts.
// The names are shown as granted, their control characters as visible escapes. As many chips as
// fit stand on one line; "+N more" stands for the rest and shows every name on hover or click.
DecisionCardFrame {
    id: card
    objectName: "envGrantCard"
    property Item view
    property var grant
    readonly property color amber: Qt.rgba(1, 0.78, 0.35, 1)
    readonly property var ttls: [["1h", "1h"], ["24h", "24h"], ["1w", "1w"], ["1mo", "1mo"], ["forever", "∞"]]
    readonly property var missingNames: grant.missing
    readonly property bool hasReason: grant.reason !== undefined && grant.reason !== null && grant.reason.length > 0

    function shownName(name) { return "$" + view.controller.visibleText(name) }
    function tintOf(name) { return missingNames.indexOf(name) >= 0 ? amber : view.cyan }

    component VarChip: Rectangle {
        id: chip
        property string label
        property color tint
        property real maxWidth: 10000
        readonly property alias text: chipText.text
        width: Math.min(chipText.implicitWidth + 12, maxWidth)
        height: chipText.implicitHeight + 4
        radius: 6
        color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
        ElidedText {
            id: chipText
            x: 6
            anchors.verticalCenter: parent.verticalCenter
            width: chip.width - 12
            text: chip.label
            color: chip.tint; font.pixelSize: 10; font.bold: true; font.family: "monospace"
        }
    }

    header: RowLayout {
        width: card.contentWidth
        spacing: 8
        NotchGlyph { symbol: "key.horizontal.fill"; color: card.view.cyan; Layout.preferredWidth: 13; Layout.preferredHeight: 13 }
        Text {
            text: "env access requested"
            textFormat: Text.PlainText
            color: "white"; font.pixelSize: 13; font.weight: Font.DemiBold; maximumLineCount: 1
        }
        ElidedText {
            objectName: "envGrantScope"
            text: card.grant.scope
            color: Qt.rgba(1, 1, 1, 0.45); font.pixelSize: 9; font.family: "monospace"
            Layout.fillWidth: true
        }
        EscX { objectName: "envGrantClose"; onClicked: card.view.controller.dismissEnvGrant() }
    }

    Item {
        id: vars
        readonly property var names: card.grant.vars
        readonly property int fitCount: {
            let used = 0
            for (let i = 0; i < names.length; ++i) {
                const w = chipWidth(names[i]) + (i > 0 ? 6 : 0)
                const rest = names.length - i - 1
                if (used + w + (rest > 0 ? moreWidth(rest) + 6 : 0) > width) return i
                used += w
            }
            return names.length
        }
        readonly property int hidden: names.length - fitCount
        function chipWidth(name) { return Math.min(metrics.advanceWidth(card.shownName(name)) + 12, width) }
        function moreWidth(n) { return metrics.advanceWidth("+" + n + " more") + 12 }
        width: card.bodyWidth
        height: 18
        FontMetrics { id: metrics; font.pixelSize: 10; font.bold: true; font.family: "monospace" }
        Row {
            spacing: 6
            Repeater {
                model: vars.fitCount
                VarChip {
                    required property int index
                    objectName: "envVar" + index
                    label: card.shownName(vars.names[index])
                    tint: card.tintOf(vars.names[index])
                    maxWidth: vars.width
                }
            }
            VarChip {
                id: more
                objectName: "envGrantMore"
                property bool pinned: false
                visible: vars.hidden > 0
                label: "+" + vars.hidden + " more"
                tint: Qt.rgba(1, 1, 1, 0.7)
                MouseArea {
                    id: moreHit
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: more.pinned = !more.pinned
                    onExited: more.pinned = false
                }
                NotchToolTip {
                    text: {
                        const all = []
                        for (let i = 0; i < vars.names.length; ++i) all.push(card.shownName(vars.names[i]))
                        return all.join("  ")
                    }
                    hovered: moreHit.containsMouse || more.pinned
                    delay: 150
                    maxWidth: 460
                }
            }
        }
    }
    Text {
        width: card.bodyWidth
        visible: card.hasReason
        text: card.hasReason ? card.grant.reason : ""
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.5); font.pixelSize: 9
        wrapMode: Text.Wrap; elide: Text.ElideRight; maximumLineCount: 3
    }
    Text {
        objectName: "envGrantMissing"
        width: card.bodyWidth
        visible: card.missingNames.length > 0
        text: {
            const names = []
            for (let i = 0; i < card.missingNames.length; ++i) names.push(card.shownName(card.missingNames[i]))
            return "\u26A0 " + names.join(", ") + " not in the vault yet — add "
                   + (card.missingNames.length === 1 ? "it" : "them") + " in ondrel or the agent stays blocked."
        }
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
    footer: RowLayout {
        width: card.contentWidth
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
