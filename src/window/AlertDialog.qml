import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window

// A modal alert in warning style: a message, an informative text and a row of buttons, the first
// on the right. A destructive button is drawn red and is never the one Return picks.
Window {
    id: alert
    objectName: "alert"

    property string message: ""
    property string informativeText: ""
    property var buttons: []
    property int destructiveButton: -1
    signal chosen(int index)

    readonly property int cancelButton: buttons.indexOf("Cancel")

    title: "ondrel"
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: "#1e1f24"
    width: 440
    height: content.implicitHeight + 48
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height

    function choose(index) { alert.chosen(index) }

    Item {
        anchors.fill: parent
        focus: true
        Keys.onEscapePressed: alert.choose(alert.cancelButton)
        Keys.onReturnPressed: if (alert.destructiveButton !== 0) alert.choose(0)
        Keys.onEnterPressed: if (alert.destructiveButton !== 0) alert.choose(0)

        Column {
            id: content
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 24 }
            spacing: 14

            Row {
                spacing: 14
                width: parent.width

                Canvas {
                    id: sign
                    width: 40
                    height: 36
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        ctx.fillStyle = "#f2b630"
                        ctx.beginPath()
                        ctx.moveTo(width / 2, 1)
                        ctx.lineTo(width - 1, height - 1)
                        ctx.lineTo(1, height - 1)
                        ctx.closePath()
                        ctx.fill()
                        ctx.fillStyle = "#1e1f24"
                        ctx.fillRect(width / 2 - 2, 11, 4, 13)
                        ctx.fillRect(width / 2 - 2, 27, 4, 4)
                    }
                }

                Column {
                    width: parent.width - sign.width - parent.spacing
                    spacing: 8

                    Text {
                        textFormat: Text.PlainText
                        objectName: "message"
                        width: parent.width
                        text: alert.message
                        color: "#e8e8ea"
                        font.pixelSize: 15
                        font.bold: true
                        wrapMode: Text.Wrap
                    }
                    Text {
                        objectName: "informativeText"
                        width: parent.width
                        text: alert.informativeText
                        textFormat: Text.PlainText
                        color: "#b4b6bd"
                        font.pixelSize: 13
                        // Failure lines are long paths.
                        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        lineHeight: 1.15
                    }
                }
            }

            Row {
                anchors.right: parent.right
                layoutDirection: Qt.RightToLeft
                spacing: 8

                Repeater {
                    model: alert.buttons
                    delegate: Button {
                        id: button
                        required property int index
                        required property string modelData
                        readonly property bool destructive: index === alert.destructiveButton
                        readonly property bool isDefault: index === 0 && !destructive
                        objectName: "button" + index
                        text: modelData
                        focusPolicy: Qt.NoFocus
                        onClicked: alert.choose(index)
                        contentItem: Text {
                            textFormat: Text.PlainText
                            text: button.text
                            color: button.destructive ? "#ffffff" : "#e8e8ea"
                            font.pixelSize: 13
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Rectangle {
                            implicitWidth: 84
                            implicitHeight: 30
                            radius: 6
                            color: button.destructive ? (button.down ? "#a8322b" : "#d2433a")
                                 : button.isDefault ? (button.down ? "#5f45d6" : "#7c5cff")
                                 : (button.down ? "#3a3b42" : "#2e2f36")
                            border.color: "#44464e"
                            border.width: button.destructive || button.isDefault ? 0 : 1
                        }
                    }
                }
            }
        }
    }
}
