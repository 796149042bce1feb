import QtQuick
import QtQuick.Controls.Basic
import Ondrel.Notch 1.0
import "FilesBoxTitle.js" as FilesBoxTitle

// The files box opened: the agent and title with the reveal and close controls, a grid of file
// tiles to pick from, a reply field with voice and send, and a hint. File names and the note are
// engine text, drawn as plain text. Every action goes to the controller.
Item {
    id: card
    objectName: "filesBoxCard"
    property Item view
    property var box
    readonly property var items: box !== undefined ? box.items : []
    readonly property var selected: box !== undefined ? box.selected : []
    readonly property int pickedCount: selected.length
    readonly property var agent: box !== undefined ? view.agentById(box.agentId) : undefined
    readonly property color accent: view.accentOf(agent)
    readonly property int rows: Math.min(Math.ceil(items.length / 6), 3)

    function send() {
        view.controller.sendFilesBoxReply(view.filesDraft)
        view.filesDraft = ""
    }

    width: 470

    KeyCatcher { anchors.fill: parent }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Qt.rgba(0, 0, 0, 0.96)
    }

    Column {
        id: column
        x: 12
        y: 10
        width: parent.width - 24
        spacing: 8

        Row {
            id: header
            width: parent.width
            height: 22
            spacing: 8
            AgentFaceView {
                width: 18
                height: 18
                anchors.verticalCenter: parent.verticalCenter
                avatar: card.agent ? card.agent.avatar : undefined
                busy: false
            }
            Text {
                objectName: "filesBoxTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: header.width - 18 - 22 - close.width - 3 * header.spacing
                text: FilesBoxTitle.title(card.box, card.agent)
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 12
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Item {
                id: reveal
                objectName: "filesBoxReveal"
                readonly property string tip: card.pickedCount === 0 ? "Show in the file manager"
                                                                      : "Show the " + card.pickedCount + " selected in the file manager"
                width: 22
                height: 22
                anchors.verticalCenter: parent.verticalCenter
                NotchGlyph { anchors.centerIn: parent; width: 11; height: 11; symbol: "folder"; color: Qt.rgba(1, 1, 1, 0.65) }
                MouseArea { id: revealHit; anchors.fill: parent; hoverEnabled: true; onClicked: card.view.controller.revealFilesBoxInFinder() }
                NotchToolTip { text: reveal.tip; hovered: revealHit.containsMouse }
            }
            EscX {
                id: close
                objectName: "filesBoxClose"
                anchors.verticalCenter: parent.verticalCenter
                size: 10
                hit: 20
                onClicked: card.view.controller.dismissFilesBox()
            }
        }

        GridView {
            id: grid
            objectName: "filesBoxGrid"
            width: 6 * 74
            height: Math.min(176, Math.max(1, card.rows) * cellHeight - 10)
            cellWidth: 74
            cellHeight: 70
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: card.items
            ScrollBar.vertical: ScrollBar { policy: grid.contentHeight - 10 > grid.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
            delegate: FileThumbCell {
                objectName: "fileTile" + index
                view: card.view
                item: modelData
                selected: card.selected.indexOf(modelData.id) >= 0
                onClicked: card.view.controller.toggleFileSelection(modelData.id)
                // The double click's first click picked the tile: opening leaves the pick as it was.
                onDoubleClicked: {
                    card.view.controller.toggleFileSelection(modelData.id)
                    card.view.controller.openFilesBoxItem(modelData.id)
                }
            }
        }

        Row {
            id: replyRow
            width: parent.width
            spacing: 6
            Rectangle {
                id: fieldBox
                readonly property int lines: Math.max(1, Math.min(field.lineCount, 4))
                width: replyRow.width - 2 * 24 - 2 * replyRow.spacing
                height: 28 + (lines - 1) * 16
                radius: 10
                color: Qt.rgba(1, 1, 1, 0.12)
                anchors.verticalCenter: parent.verticalCenter
                clip: true
                onLinesChanged: card.view.controller.setFilesFieldLines(lines)
                Component.onCompleted: card.view.controller.setFilesFieldLines(lines)
                TextEdit {
                    id: field
                    objectName: "filesBoxField"
                    x: 10
                    // Past four lines the field keeps its last lines in view.
                    y: 6 - Math.max(0, contentHeight - (fieldBox.height - 12))
                    width: parent.width - 20
                    text: card.view.filesDraft
                    onTextChanged: if (card.view.filesDraft !== text) card.view.filesDraft = text
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    color: "white"
                    font.pixelSize: 12
                    Keys.onPressed: (event) => {
                        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !(event.modifiers & Qt.ShiftModifier)) {
                            event.accepted = true
                            card.send()
                        }
                    }
                }
                Text {
                    objectName: "filesBoxPlaceholder"
                    x: 10
                    y: 6
                    width: parent.width - 20
                    visible: card.view.filesDraft.length === 0
                    text: card.pickedCount === 0 ? "reply — attaches all " + card.items.length + "…"
                                                 : "reply — attaches the " + card.pickedCount + " selected…"
                    textFormat: Text.PlainText
                    color: Qt.rgba(1, 1, 1, 0.45)
                    font.pixelSize: 12
                    elide: Text.ElideRight
                }
            }
            Item {
                objectName: "filesBoxVoice"
                width: 24
                height: 24
                anchors.verticalCenter: parent.verticalCenter
                NotchGlyph { anchors.centerIn: parent; width: 11; height: 11; symbol: "mic.fill"; color: Qt.rgba(1, 1, 1, 0.65) }
                MouseArea { id: voiceHit; anchors.fill: parent; hoverEnabled: true; onClicked: card.view.controller.startFilesBoxVoiceReply() }
                NotchToolTip { text: "Voice reply — sends with the files attached"; hovered: voiceHit.containsMouse }
            }
            Rectangle {
                objectName: "filesBoxSend"
                width: 24
                height: 24
                radius: 12
                anchors.verticalCenter: parent.verticalCenter
                color: card.accent
                NotchGlyph { anchors.centerIn: parent; width: 11; height: 11; symbol: "arrow.up"; color: "black" }
                MouseArea { anchors.fill: parent; onClicked: card.send() }
            }
        }

        Text {
            id: hint
            objectName: "filesBoxHint"
            text: card.pickedCount === 0 ? "click files to pick a subset, or reply to send all"
                                         : card.pickedCount + " of " + card.items.length + " selected — click files to toggle"
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.4)
            font.pixelSize: 9
        }
    }
}
