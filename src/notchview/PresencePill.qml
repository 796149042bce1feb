import QtQuick
import QtQuick.Layouts
import Ondrel.Notch 1.0
import "NotchText.js" as NotchText

// The front item's pill: a mention (badge, face, highlighted text, reply, close cross) or a reply's
// peek pill (face, one line, reply, chevron or play mark). A reply opens or starts on hover or tap;
// a mention acts only on a tap.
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

    CardShadow { cornerRadius: 20; blur: 7; strength: 0.35; dy: 3 }
    Rectangle {
        anchors.fill: parent
        radius: 20
        color: Qt.rgba(0, 0, 0, 0.95)
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: !pill.mention
        // A pill that appears under the pointer acts once the scene has settled, not while its
        // own visibility is being worked out.
        onEntered: if (!pill.mention) Qt.callLater(pill.activate)
        onClicked: pill.activate()
    }

    RowLayout {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        x: 12
        width: parent.width - 24
        spacing: 8

        Rectangle {
            visible: pill.mention
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            radius: 12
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
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            readonly property var agent: pill.view.agentFor(pill.item)
            avatar: agent ? agent.avatar : undefined
            busy: false
            animated: true
        }
        Text {
            objectName: "presenceText"
            Layout.fillWidth: true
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
        Row {
            objectName: "replyGroup"
            // A reply answers in its session; a mention (but not a health notice) with meeting context.
            visible: pill.mention ? !pill.health : pill.item !== undefined && pill.item.sessionId !== undefined
            spacing: 4
            ReplyButton {
                objectName: "replyButton"
                anchors.verticalCenter: parent.verticalCenter
                accent: pill.view.accentFor(pill.item)
                tip: pill.mention ? "Reply with meeting context (" + KeyNames.hot("R") + ")" : "Reply — continue this session (" + KeyNames.hot("R") + ")"
                onClicked: pill.view.controller.startReply()
            }
            Text {
                visible: pill.mention
                anchors.verticalCenter: parent.verticalCenter
                text: KeyNames.hot("R")
                textFormat: Text.PlainText
                font.pixelSize: 8
                font.weight: Font.DemiBold
                color: Qt.rgba(1, 1, 1, 0.35)
            }
        }
        Item {
            Layout.preferredWidth: pill.mention ? close.implicitWidth : mark.width
            Layout.preferredHeight: 20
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
}
