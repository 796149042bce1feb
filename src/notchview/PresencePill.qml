import QtQuick
import Ondrel.Notch 1.0
import "NotchText.js" as NotchText

// The front item's pill: a mention (badge, face, highlighted text, close cross) or a reply's peek
// pill (face, one line, chevron or play mark). A reply opens or starts on hover or tap; a mention
// acts only on a tap.
Item {
    id: pill
    objectName: "presencePill"
    property Item view
    property var item
    property bool longReply: false
    readonly property bool mention: item !== undefined && item.kind === PresenceItem.Kind.mention
    readonly property bool health: item !== undefined && item.notice !== undefined
    readonly property color orange: "#FF9F0A"
    readonly property color yellow: "#FFD60A"
    readonly property color accent: health ? orange : view.accentFor(item)

    function activate() {
        if (pill.mention) {
            if (pill.health) pill.view.controller.openHealthFix()
            else pill.view.controller.expandPresence()
        } else if (pill.longReply) {
            pill.view.controller.expandPresence()
        }
        else pill.view.controller.startTeleIfNeeded()
    }

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 3
        anchors.bottomMargin: -3
        radius: 20
        color: Qt.rgba(0, 0, 0, 0.35)
    }
    Rectangle {
        anchors.fill: parent
        radius: 20
        color: Qt.rgba(0, 0, 0, 0.95)
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: !pill.mention
        onEntered: if (!pill.mention) pill.activate()
        onClicked: pill.activate()
    }

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        x: 12
        width: parent.width - 24
        spacing: 8

        Rectangle {
            visible: pill.mention
            width: 24
            height: 24
            radius: 12
            anchors.verticalCenter: parent.verticalCenter
            color: Qt.rgba(pill.accent.r, pill.accent.g, pill.accent.b, 0.22)
            Text {
                anchors.centerIn: parent
                text: pill.health ? "⚠︎" : "@"
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.bold: true
                color: pill.accent
            }
        }
        AgentFaceView {
            width: 20
            height: 20
            anchors.verticalCenter: parent.verticalCenter
            readonly property var agent: pill.view.agentFor(pill.item)
            avatar: agent ? agent.avatar : undefined
            busy: false
            animated: true
        }
        Text {
            objectName: "presenceText"
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - x - trailing.width - 8
            readonly property string plain: pill.item ? pill.item.text : ""
            // Only a mention marks its term, and then through the escaping builder.
            text: pill.mention ? NotchText.highlighted(plain, pill.item.highlight, pill.yellow) : plain
            textFormat: pill.mention ? Text.StyledText : Text.PlainText
            color: pill.mention ? "white" : Qt.rgba(1, 1, 1, 0.9)
            font.pixelSize: 12
            elide: Text.ElideRight
            maximumLineCount: 1
            wrapMode: Text.NoWrap
        }
    }
    Item {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: pill.mention ? close.width : mark.width
        height: 20
        NotchGlyph {
            id: mark
            objectName: "presenceMark"
            visible: !pill.mention
            anchors.centerIn: parent
            width: 10
            height: 10
            symbol: pill.longReply ? "chevron.down" : "play.fill"
            color: Qt.rgba(1, 1, 1, 0.5)
        }
        EscX {
            id: close
            objectName: "escX"
            visible: pill.mention
            anchors.centerIn: parent
            size: 10
            hit: 20
            onClicked: pill.view.controller.dismissPresence()
        }
    }
}
