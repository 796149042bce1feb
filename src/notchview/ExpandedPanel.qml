import QtQuick
import QtQuick.Controls.Basic
import Ondrel.Notch 1.0

// The opened front item: its agent and controls above the rendered, selectable, scrolling text,
// and for a reply the copy, reply, voice-reply and open actions. A hidden plain copy of the text
// measures the height the controller sizes the panel by.
Item {
    id: panel
    objectName: "expandedPanel"
    property Item view
    property var item
    readonly property bool mention: item !== undefined && item.kind === PresenceItem.Kind.mention
    readonly property bool notice: item !== undefined && item.notice !== undefined
    readonly property var agent: view.agentFor(item)
    readonly property color accent: view.accentFor(item)
    readonly property color mentionAccent: notice ? "#FF9F0A" : accent
    // Counts the finished renderings: a first look without path links is replaced once they are checked.
    property int renderings: 0
    // The field is given a rendering only when it differs: the same rich text set again, after
    // another reply's rendering finished, would lay the whole document out anew.
    readonly property string html: {
        panel.renderings
        return panel.item ? panel.view.controller.replyHtml(panel.item.text, panel.accent) : ""
    }
    Connections {
        target: panel.view.controller
        function onReplyRendered() { ++panel.renderings }
    }

    Text {
        id: measure
        visible: false
        width: 444
        text: panel.item ? panel.item.text : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 13 // 12.5 rounded: pixel sizes are whole
        onImplicitHeightChanged: Qt.callLater(() => panel.view.controller.setExpandedHeight(measure.implicitHeight + 94))
        Component.onCompleted: Qt.callLater(() => panel.view.controller.setExpandedHeight(measure.implicitHeight + 94))
    }
    // Keys reach the controller's rules while the panel is open.
    KeyCatcher { anchors.fill: parent }
    Rectangle {
        anchors.fill: parent
        radius: 20
        color: Qt.rgba(0, 0, 0, 0.96)
    }

    Row {
        id: header
        x: 13
        y: 11
        width: parent.width - 26
        height: 20
        spacing: 8
        AgentFaceView {
            width: 20
            height: 20
            avatar: panel.agent ? panel.agent.avatar : undefined
            busy: false
            animated: true
        }
        Text {
            objectName: "expandedName"
            anchors.verticalCenter: parent.verticalCenter
            // A long name gives way to the controls on the right.
            width: Math.min(implicitWidth, headerControls.x - header.x - 28 - (mentionMark.visible ? mentionMark.width + 8 : 0) - 8)
            text: panel.agent ? panel.agent.displayName : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: "white"
        }
        Text {
            id: mentionMark
            visible: panel.mention
            anchors.verticalCenter: parent.verticalCenter
            text: panel.notice ? "⚠︎" : "@"
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.bold: true
            color: panel.mentionAccent
        }
    }
    Row {
        id: headerControls
        anchors.right: parent.right
        anchors.rightMargin: 13
        y: 11
        height: 22
        spacing: 8
        SpeedControl {
            id: speed
            objectName: "expandedSpeedControl"
            visible: !panel.mention
            anchors.verticalCenter: parent.verticalCenter
            accent: panel.accent
            current: panel.view.state.teleSpeed
            onPicked: (picked) => panel.view.controller.setTeleSpeed(picked)
            NotchToolTip { text: "Teleprompter speed — slow to fast"; hovered: speed.hovering }
        }
        Text {
            objectName: "fixButton"
            visible: panel.notice
            anchors.verticalCenter: parent.verticalCenter
            text: "fix"
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: panel.mentionAccent
            MouseArea { anchors.fill: parent; onClicked: panel.view.controller.openHealthFix() }
        }
        ReplyButton {
            objectName: "mentionReplyButton"
            visible: panel.mention && !panel.notice
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            glyphSize: 10
            glyphOpacity: 1
            accent: panel.accent
            tip: panel.item !== undefined && panel.item.channel !== undefined && panel.item.channel.length > 0
                 ? "Reply on " + panel.item.channel + " (" + KeyNames.hot("R") + ") — ↑ sends as you, or hand it to the agent"
                 : "Reply with meeting context (" + KeyNames.hot("R") + ")"
            onClicked: panel.view.controller.startReply()
        }
        Text {
            objectName: "openButton"
            visible: panel.mention && !panel.notice
            anchors.verticalCenter: parent.verticalCenter
            text: "open"
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: panel.accent
            MouseArea { anchors.fill: parent; onClicked: panel.view.controller.openPresenceSession() }
        }
        EscX {
            anchors.verticalCenter: parent.verticalCenter
            size: 11
            hit: 22
            onClicked: panel.view.controller.dismissPresence()
        }
    }

    Flickable {
        id: body
        anchors.top: header.bottom
        anchors.topMargin: 7
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 4
        clip: true
        contentWidth: width
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator { objectName: "expandedScrollIndicator" }

        Column {
            id: column
            x: 13
            width: body.width - 26
            TextEdit {
                id: replyText
                objectName: "replyText"
                width: parent.width
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.RichText
                text: panel.html
                font.pixelSize: 13 // 12.5 rounded: pixel sizes are whole
                color: Qt.rgba(1, 1, 1, 0.92)
                selectionColor: panel.accent
                onLinkActivated: (link) => panel.view.openLink(link)
            }
            Item {
                visible: !panel.mention
                width: parent.width
                height: 10 + actions.height + 12
                ReplyActions {
                    id: actions
                    y: 10
                    view: panel.view
                    item: panel.item
                    size: 11
                }
            }
            Item { visible: panel.mention; width: 1; height: 12 }
        }
    }
}
