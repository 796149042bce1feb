import QtQuick
import QtQuick.Controls.Basic

// A status-screen button: "prominent" (filled with the accent), "bordered" (the default button),
// "plain" (text only) or "link" (accent text). With `symbol` the label leads with that glyph.
AbstractButton {
    id: button
    property string kind: "bordered"
    property string symbol
    property color symbolColor: foreground
    property bool large: false
    property int textSize: Cover.callout
    property int textWeight: Font.Normal
    property color foreground: kind === "prominent" ? Cover.accentText
                             : kind === "link" ? Cover.accent
                             : kind === "plain" ? Cover.inkDim : Cover.ink
    readonly property bool framed: kind === "prominent" || kind === "bordered"

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Accessible.name: text
    leftPadding: framed ? (large ? 16 : 11) : 0
    rightPadding: leftPadding
    topPadding: framed ? (large ? 8 : 4) : 1
    bottomPadding: topPadding

    background: Rectangle {
        visible: button.framed
        radius: button.large ? 8 : 6
        color: button.kind === "prominent" ? Cover.accent : Qt.rgba(1, 1, 1, 0.1)
        border.width: button.kind === "bordered" ? 1 : 0
        border.color: Qt.rgba(1, 1, 1, 0.08)
        Rectangle { // pressed and hovered shading
            anchors.fill: parent
            radius: parent.radius
            color: button.pressed ? Qt.rgba(0, 0, 0, 0.22) : Qt.rgba(1, 1, 1, 0.06)
            visible: button.pressed || button.hovered
        }
    }

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: Math.max(row.implicitHeight, button.large ? 20 : 16)
        opacity: !button.framed && button.pressed ? 0.6 : 1
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            StatusGlyph {
                visible: button.symbol.length > 0
                anchors.verticalCenter: parent.verticalCenter
                symbol: button.symbol
                size: Math.round(button.textSize * 1.2)
                weight: 1.9
                color: button.symbolColor
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                textFormat: Text.PlainText
                color: button.foreground
                font.pixelSize: button.textSize
                font.weight: button.textWeight
                font.underline: button.kind === "link" && button.hovered
            }
        }
    }
}
