import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel.Notch 1.0

// The "waiting for you" list of parked items: a tap brings one back, its cross lets it go. More
// rows than the list's height scroll, with a bar that says so.
Item {
    id: stack
    objectName: "stickyStack"
    property Item view
    property var items: []
    width: 460

    Rectangle { anchors.fill: parent; radius: 16; color: Qt.rgba(0, 0, 0, 0.95) }
    Column {
        id: column
        x: 10; y: 10
        width: parent.width - 20
        spacing: 5
        RowLayout {
            id: header
            width: parent.width
            spacing: 6
            Text { text: "WAITING FOR YOU"; textFormat: Text.PlainText; color: Qt.rgba(1, 1, 1, 0.4); font.pixelSize: 9; font.weight: Font.DemiBold }
            Text {
                objectName: "stickyCount"
                text: String(stack.items.length)
                textFormat: Text.PlainText
                color: Qt.rgba(1, 0.84, 0, 0.8); font.pixelSize: 9; font.bold: true; font.family: "monospace"
            }
            Item { Layout.fillWidth: true }
            Text { text: "tap to open · ✕ to let go"; textFormat: Text.PlainText; color: Qt.rgba(1, 1, 1, 0.3); font.pixelSize: 8 }
        }
        Flickable {
            id: list
            objectName: "stickyList"
            readonly property bool overflows: contentHeight > height + 0.5
            width: parent.width
            height: Math.max(0, stack.height - 20 - header.height - column.spacing)
            contentHeight: rows.implicitHeight
            clip: true
            interactive: overflows
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                objectName: "stickyScrollBar"
                policy: list.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }
            Column {
                id: rows
                width: list.width - (list.overflows ? 12 : 0)
                spacing: 4
                Repeater {
                    model: stack.items
                    Rectangle {
                        id: row
                        required property var modelData
                        required property int index
                        readonly property bool isApproval: modelData.approval !== undefined && modelData.approval !== null
                        readonly property var agent: stack.view.agentById(modelData.agentId)
                        objectName: "stickyRow" + index
                        width: rows.width
                        height: 27
                        radius: 10
                        color: Qt.rgba(1, 1, 1, 0.06)
                        MouseArea { anchors.fill: parent; onClicked: stack.view.controller.expandSticky(row.modelData.id) }
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 8; anchors.rightMargin: 8
                            spacing: 7
                            AgentFaceView { Layout.preferredWidth: 16; Layout.preferredHeight: 16; avatar: row.agent ? row.agent.avatar : undefined }
                            NotchGlyph {
                                Layout.preferredWidth: 10; Layout.preferredHeight: 10
                                symbol: row.isApproval ? "paperplane.circle.fill" : "at"
                                color: row.isApproval ? Qt.rgba(0.27, 0.88, 1, 0.8) : Qt.rgba(1, 0.84, 0, 0.8)
                            }
                            Text {
                                text: row.isApproval ? (row.agent ? row.agent.displayName : "agent") + " " + row.modelData.text : row.modelData.text
                                textFormat: Text.PlainText
                                color: Qt.rgba(1, 1, 1, 0.85); font.pixelSize: 11
                                elide: Text.ElideRight; maximumLineCount: 1
                                Layout.fillWidth: true
                            }
                            NotchGlyph { Layout.preferredWidth: 8; Layout.preferredHeight: 8; symbol: "arrow.up.left.and.arrow.down.right"; color: Qt.rgba(1, 1, 1, 0.35) }
                            Item {
                                objectName: "stickyClose" + row.index
                                Layout.preferredWidth: 18; Layout.preferredHeight: 18
                                NotchGlyph { anchors.centerIn: parent; width: 9; height: 9; symbol: "xmark"; color: Qt.rgba(1, 1, 1, 0.5) }
                                MouseArea { anchors.fill: parent; onClicked: stack.view.controller.closeSticky(row.modelData.id) }
                            }
                        }
                    }
                }
            }
        }
    }
}
