import QtQuick
import QtQuick.Controls.Basic
import Ondrel.Window

// Covers the window while no compatible Node was found: where to get it, the Homebrew command to
// copy, a recheck, and pairing with an engine on another machine instead.
Rectangle {
    id: view
    objectName: "NodeRequiredView"
    property var engine
    property var settings
    property string brewCommand
    property bool copied: false
    property bool showRemote: false
    property int copiedMs: 1600
    readonly property string downloadAddress: "https://nodejs.org/en/download"
    readonly property string remoteFormUrl: "qrc:/qml/window/RemoteConnectView.qml"
    color: Cover.void_

    function copy(text) {
        StatusActions.copyText(text)
        copied = true
        copyReset.createObject(view) // each Copy its own reset; none cancels another
    }
    function open(address) { StatusActions.openAddress(address) }

    Component {
        id: copyReset
        Timer {
            interval: view.copiedMs
            running: true
            onTriggered: {
                view.copied = false
                destroy()
            }
        }
    }

    MouseArea { // nothing reaches the covered page
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: (wheel) => wheel.accepted = true
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        contentHeight: card.height + 80
        ScrollBar.vertical.policy: ScrollBar.AsNeeded
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        Item {
            width: scroll.availableWidth
            height: card.height + 80

            Repeater { // the card's shadow: black at 22 %, blurred about 30, 12 down
                model: 6
                Rectangle {
                    required property int index
                    readonly property real spread: (index + 1) * 5
                    x: card.x - spread / 2
                    y: card.y + 12 - spread / 2
                    width: card.width + spread
                    height: card.height + spread
                    radius: 22 + spread / 2
                    color: Qt.rgba(0, 0, 0, 0.22 / 6)
                }
            }

            Rectangle {
                id: card
                objectName: "card"
                x: (parent.width - width) / 2
                y: 40
                width: Math.min(460, parent.width - 24)
                height: sections.implicitHeight + 68
                radius: 22
                color: Cover.windowBackground
                border.width: 1
                border.color: Qt.rgba(Cover.primary.r, Cover.primary.g, Cover.primary.b, 0.08)

                Column {
                    id: sections
                    x: 34
                    y: 34
                    width: parent.width - 68
                    spacing: 26

                    Column { // hero
                        objectName: "hero"
                        width: parent.width
                        spacing: 16
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 76
                            height: 76
                            radius: 20
                            gradient: Gradient {
                                GradientStop { position: 0; color: Qt.rgba(Cover.accent.r, Cover.accent.g, Cover.accent.b, 0.2) }
                                GradientStop { position: 1; color: Qt.rgba(Cover.accent.r, Cover.accent.g, Cover.accent.b, 0.11) }
                            }
                            StatusGlyph {
                                anchors.centerIn: parent
                                symbol: "cpu.fill"
                                size: 34
                                weight: 1.9
                                color: Cover.accent
                            }
                        }
                        Column {
                            width: parent.width
                            spacing: 8
                            Text {
                                width: parent.width
                                text: "Install Node.js to unlock ondrel"
                                textFormat: Text.PlainText
                                wrapMode: Text.WordWrap
                                horizontalAlignment: Text.AlignHCenter
                                color: Cover.primary
                                font.pixelSize: Cover.title2
                                font.weight: Font.DemiBold
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: Math.min(380, parent.width)
                                text: "ondrel runs its engine right here on your computer using Node.js. Install it once \u2014 then every feature of the app (chat, agents, tools, the terminal, and more) is available."
                                textFormat: Text.PlainText
                                wrapMode: Text.WordWrap
                                horizontalAlignment: Text.AlignHCenter
                                color: Cover.secondary
                                font.pixelSize: Cover.callout
                            }
                        }
                    }

                    Column { // install section
                        objectName: "installSection"
                        width: parent.width
                        spacing: 12
                        CoverButton {
                            objectName: "downloadButton"
                            width: parent.width
                            kind: "prominent"
                            large: true
                            textWeight: Font.Medium
                            text: "Download Node.js (v20 or newer)"
                            symbol: "arrow.down.circle.fill"
                            onClicked: view.open(view.downloadAddress)
                        }
                        Rectangle { // command box
                            objectName: "commandBox"
                            width: parent.width
                            height: commandRow.height + 20
                            radius: 10
                            color: Qt.rgba(Cover.primary.r, Cover.primary.g, Cover.primary.b, 0.05)
                            border.width: 1
                            border.color: Qt.rgba(Cover.primary.r, Cover.primary.g, Cover.primary.b, 0.08)
                            Item {
                                id: commandRow
                                x: 12
                                y: 10
                                width: parent.width - 24
                                height: Math.max(command.height, copyButton.implicitHeight)
                                StatusGlyph {
                                    id: terminalGlyph
                                    anchors.verticalCenter: parent.verticalCenter
                                    symbol: "terminal"
                                    size: Cover.caption + 2
                                    color: Cover.secondary
                                }
                                TextEdit {
                                    id: command
                                    objectName: "brewCommandText"
                                    anchors.verticalCenter: parent.verticalCenter
                                    x: terminalGlyph.width + 8
                                    width: Math.max(0, copyButton.x - 8 - x)
                                    text: view.brewCommand
                                    readOnly: true
                                    selectByMouse: true
                                    textFormat: TextEdit.PlainText
                                    wrapMode: TextEdit.Wrap
                                    color: Cover.primary
                                    font.pixelSize: Cover.callout
                                    font.family: Cover.monospace
                                    selectionColor: Cover.accent
                                    selectedTextColor: Cover.accentText
                                }
                                CoverButton {
                                    id: copyButton
                                    objectName: "copyButton"
                                    anchors.verticalCenter: parent.verticalCenter
                                    anchors.right: parent.right
                                    kind: "plain"
                                    textSize: Cover.caption
                                    textWeight: Font.Medium
                                    text: view.copied ? "Copied" : "Copy"
                                    symbol: view.copied ? "checkmark" : "doc.on.doc"
                                    foreground: view.copied ? Cover.green : Cover.accent
                                    onClicked: view.copy(view.brewCommand)
                                }
                            }
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: Math.min(implicitWidth, parent.width)
                            text: "Already have Homebrew? Paste this into a terminal instead."
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            horizontalAlignment: Text.AlignHCenter
                            color: Cover.tertiary
                            font.pixelSize: Cover.caption2
                        }
                    }

                    Column { // recheck section
                        objectName: "recheckSection"
                        width: parent.width
                        spacing: 6
                        CoverButton {
                            objectName: "recheckButton"
                            width: parent.width
                            large: true
                            text: "I've installed Node \u2014 check again"
                            symbol: "arrow.clockwise"
                            onClicked: if (view.engine) view.engine.recheck()
                        }
                        Text {
                            objectName: "lastLogLine"
                            width: parent.width
                            visible: text.length > 0
                            text: view.engine ? view.engine.lastLogLine : ""
                            textFormat: Text.PlainText
                            // The whole hint, over as many lines as it takes: cut, it loses its advice.
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                            color: Cover.tertiary
                            font.pixelSize: Cover.caption2
                        }
                    }

                    Column { // remote section
                        objectName: "remoteSection"
                        width: parent.width
                        spacing: 12
                        Item {
                            width: parent.width
                            height: orWord.height
                            Rectangle { // divider
                                anchors.verticalCenter: parent.verticalCenter
                                width: (parent.width - orWord.width) / 2 - 10
                                height: 1
                                color: Qt.rgba(Cover.primary.r, Cover.primary.g, Cover.primary.b, 0.1)
                            }
                            Text {
                                id: orWord
                                textFormat: Text.PlainText
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: "or"
                                color: Cover.secondary
                                font.pixelSize: Cover.caption
                            }
                            Rectangle { // divider
                                anchors.verticalCenter: parent.verticalCenter
                                anchors.right: parent.right
                                width: (parent.width - orWord.width) / 2 - 10
                                height: 1
                                color: Qt.rgba(Cover.primary.r, Cover.primary.g, Cover.primary.b, 0.1)
                            }
                        }
                        CoverButton {
                            objectName: "remoteLinkButton"
                            anchors.horizontalCenter: parent.horizontalCenter
                            visible: !view.showRemote
                            kind: "link"
                            text: "Connect to ondrel running on another machine"
                            onClicked: view.showRemote = true
                        }
                        Rectangle {
                            objectName: "remoteBox"
                            width: parent.width
                            visible: view.showRemote
                            opacity: view.showRemote ? 1 : 0
                            Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                            height: remoteColumn.implicitHeight + 28
                            radius: 12
                            color: Qt.rgba(Cover.primary.r, Cover.primary.g, Cover.primary.b, 0.04)
                            Column {
                                id: remoteColumn
                                x: 14
                                y: 14
                                width: parent.width - 28
                                spacing: 8
                                Text {
                                    text: "Connect to a ondrel engine on another machine"
                                    textFormat: Text.PlainText
                                    color: Cover.primary
                                    font.pixelSize: Cover.callout
                                    font.weight: Font.Medium
                                }
                                Loader { // the pairing form, where the app carries it
                                    objectName: "remoteForm"
                                    width: parent.width
                                    active: view.showRemote && StatusActions.hasResource(view.remoteFormUrl)
                                    source: active ? view.remoteFormUrl : ""
                                    onLoaded: if (item && item.hasOwnProperty("settings")) item.settings = Qt.binding(() => view.settings)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
