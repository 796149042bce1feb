import QtQuick
import QtQuick.Controls.Basic
import Ondrel.Notch 1.0

// Which brain an agent runs on, shown for a moment when the engine kind changes: a coloured name
// for the terminal agents, an outlined "API" for a direct model.
Item {
    id: badge
    objectName: "engineBadge"
    property string kind
    readonly property var look: NotchChromeRules.engineBadge(kind)
    readonly property bool api: look.api
    implicitWidth: api ? apiText.implicitWidth + 8 : row.implicitWidth
    implicitHeight: api ? apiText.implicitHeight + 3 : row.implicitHeight

    Row {
        id: row
        visible: !badge.api
        anchors.centerIn: parent
        spacing: 3
        Text {
            visible: badge.look.symbol === "✳"
            anchors.verticalCenter: parent.verticalCenter
            text: "✳"
            textFormat: Text.PlainText
            font.pixelSize: 10
            font.weight: Font.Black
            color: badge.look.color
        }
        NotchGlyph {
            visible: badge.look.symbol !== "✳" && badge.look.symbol !== ""
            anchors.verticalCenter: parent.verticalCenter
            width: 9
            height: 9
            symbol: badge.look.symbol
            color: badge.look.color
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: badge.look.label
            textFormat: Text.PlainText
            font.pixelSize: 9 // 8.5 rounded: pixel sizes are whole
            font.weight: Font.DemiBold
            color: badge.look.color
        }
    }
    Rectangle {
        visible: badge.api
        anchors.fill: parent
        radius: height / 2
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.35)
        Text {
            id: apiText
            anchors.centerIn: parent
            text: "API"
            textFormat: Text.PlainText
            font.pixelSize: 8
            font.bold: true
            font.family: "monospace"
            color: badge.look.color
        }
    }
    HoverHandler { id: hover }
    NotchToolTip { text: badge.look.tip; hovered: hover.hovered }
}
