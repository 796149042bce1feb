import QtQuick
import Ondrel.Notch 1.0
import "FilesBoxTitle.js" as FilesBoxTitle

// The files box while collapsed: the agent, a paperclip and the title on one line. The pointer
// entering it, or a click, opens the card; the cross dismisses the box.
Item {
    id: pill
    objectName: "filesBoxPill"
    property Item view
    property var box
    readonly property var agent: box !== undefined ? view.agentById(box.agentId) : undefined

    width: 340

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: Qt.rgba(0, 0, 0, 0.95)
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onEntered: pill.view.controller.expandFilesBox()
        onClicked: pill.view.controller.expandFilesBox()
    }
    Row {
        id: row
        x: 12
        width: parent.width - 24
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        AgentFaceView {
            width: 18
            height: 18
            anchors.verticalCenter: parent.verticalCenter
            avatar: pill.agent ? pill.agent.avatar : undefined
            busy: false
        }
        NotchGlyph {
            width: 10; height: 10
            anchors.verticalCenter: parent.verticalCenter
            symbol: "paperclip"
            color: Qt.rgba(1, 1, 1, 0.65)
        }
        Text {
            objectName: "filesBoxPillTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 18 - 10 - 9 - 18 - 4 * row.spacing
            text: FilesBoxTitle.title(pill.box, pill.agent)
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.9)
            font.pixelSize: 11
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        NotchGlyph {
            width: 9; height: 9
            anchors.verticalCenter: parent.verticalCenter
            symbol: "chevron.down"
            color: Qt.rgba(1, 1, 1, 0.45)
        }
        Item {
            objectName: "filesBoxPillClose"
            width: 18
            height: 18
            anchors.verticalCenter: parent.verticalCenter
            NotchGlyph { anchors.centerIn: parent; width: 9; height: 9; symbol: "xmark"; color: Qt.rgba(1, 1, 1, 0.55) }
            MouseArea { anchors.fill: parent; onClicked: pill.view.controller.dismissFilesBox() }
        }
    }
}
