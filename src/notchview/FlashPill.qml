import QtQuick
import Ondrel.Notch 1.0

// The one-line transient message: the top-input agent's face, the text, the offline mark and the
// agent's roster badge with its parked count. A tap opens the quick input.
Item {
    id: pill
    objectName: "flashPill"
    property Item view
    readonly property var state: view.state
    readonly property var topAgent: view.model ? view.model.onTopAgent : undefined
    readonly property int parkedCount: {
        if (!topAgent || state.flashBadge === undefined) return 0
        let n = 0
        for (const item of state.sticky) if (item.agentId === topAgent.id) ++n
        return n
    }

    width: { state.flash; state.flashBadge; state.flashOffline; state.sticky; topAgent; return view.controller.flashPillWidth() }
    height: 40

    CardShadow { cornerRadius: 20; blur: 6; strength: 0.3; dy: 2 }
    Rectangle {
        id: background
        anchors.fill: parent
        radius: 20
        color: Qt.rgba(0, 0, 0, 0.95)
    }

    Row {
        anchors.centerIn: parent
        width: parent.width - 24
        spacing: 8
        clip: true

        AgentFaceView {
            width: 20
            height: 20
            anchors.verticalCenter: parent.verticalCenter
            avatar: pill.topAgent ? pill.topAgent.avatar : undefined
            busy: false
            animated: true
            opacity: pill.state.flashOffline ? 0.45 : 1
        }
        Text {
            objectName: "flashText"
            anchors.verticalCenter: parent.verticalCenter
            text: pill.state.flash !== undefined ? pill.state.flash : ""
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.85)
            font.pixelSize: 11
            elide: Text.ElideRight
            maximumLineCount: 1
            width: Math.min(implicitWidth, parent.width - 28 - (badge.visible ? badge.width + 8 : 0)
                                           - (parked.visible ? parked.width + 8 : 0) - (offline.visible ? offline.width + 8 : 0))
        }
        // The offline mark: a globe struck through.
        Item {
            id: offline
            visible: pill.state.flashOffline
            anchors.verticalCenter: parent.verticalCenter
            width: 13
            height: 13
            NotchGlyph { anchors.centerIn: parent; width: 11; height: 11; symbol: "globe"; color: Qt.rgba(1, 0.35, 0.35, 1) }
            NotchGlyph { anchors.fill: parent; symbol: "line.diagonal"; color: Qt.rgba(1, 0.35, 0.35, 1) }
        }
        Rectangle {
            id: badge
            visible: pill.state.flashBadge !== undefined
            anchors.verticalCenter: parent.verticalCenter
            width: badgeText.implicitWidth + 8
            height: badgeText.implicitHeight + 3
            radius: 4
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.18)
            Text {
                id: badgeText
                anchors.centerIn: parent
                text: pill.state.flashBadge !== undefined ? pill.state.flashBadge : ""
                textFormat: Text.PlainText
                font.pixelSize: 9
                font.weight: Font.DemiBold
                font.family: "monospace"
                color: Qt.rgba(1, 1, 1, 0.35)
            }
        }
        Rectangle {
            id: parked
            visible: pill.parkedCount > 0
            anchors.verticalCenter: parent.verticalCenter
            width: parkedText.implicitWidth + 8
            height: parkedText.implicitHeight + 3
            radius: 4
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(1, 0.84, 0.04, 0.35)
            Text {
                id: parkedText
                anchors.centerIn: parent
                text: String(pill.parkedCount)
                textFormat: Text.PlainText
                font.pixelSize: 9
                font.weight: Font.DemiBold
                font.family: "monospace"
                color: Qt.rgba(1, 0.84, 0.04, 0.75)
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: pill.view.controller.setMode(Notch.NotchMode.input)
    }
}
