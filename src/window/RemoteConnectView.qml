import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel.Window

// The form that pairs the app with an engine on another machine, or, once paired, names it and
// offers the way back to the local engine. A fresh form starts at "http://" with no code.
ColumnLayout {
    id: form
    property AppSettings settings: appSettings
    readonly property alias pairing: pairing
    readonly property color primary: "#E6E9EC"
    readonly property color secondary: Qt.rgba(0.92, 0.92, 0.96, 0.6)
    readonly property color red: "#FF453A"
    readonly property string mono: "DejaVu Sans Mono"
    spacing: 6

    RemotePairing {
        id: pairing
        settings: form.settings
    }

    // Connected.
    Text {
        textFormat: Text.PlainText
        objectName: "connectedText"
        visible: form.settings.isRemote
        text: "Connected to " + form.settings.remoteURLString
        color: form.primary
        font.family: form.mono
        font.pixelSize: 11
        elide: Text.ElideMiddle
        Layout.fillWidth: true
    }
    AbstractButton {
        objectName: "disconnectButton"
        visible: form.settings.isRemote
        hoverEnabled: true
        contentItem: Text {
            textFormat: Text.PlainText
            text: "Disconnect (use local engine)"
            color: "#0A84FF"
            opacity: parent.pressed ? 0.6 : 1
            font.pixelSize: 11
        }
        onClicked: pairing.disconnectRemote()
    }

    // Not connected.
    component FormField: TextField {
        visible: !form.settings.isRemote
        Layout.fillWidth: true
        font.family: form.mono
        font.pixelSize: 11
        color: form.primary
        placeholderTextColor: Qt.rgba(0.92, 0.92, 0.96, 0.35)
        leftPadding: 6
        rightPadding: 6
        topPadding: 4
        bottomPadding: 4
        background: Rectangle {
            radius: 5
            color: "#111215"
            border.width: 1
            border.color: parent.activeFocus ? "#0A84FF" : Qt.rgba(1, 1, 1, 0.18)
        }
    }
    FormField {
        objectName: "addressField"
        text: pairing.url
        placeholderText: "http://studio.local:4600"
        onTextEdited: pairing.url = text
    }
    FormField {
        objectName: "codeField"
        text: pairing.code
        placeholderText: "8-digit pairing code"
        onTextEdited: pairing.code = text
    }
    Text {
        textFormat: Text.PlainText
        objectName: "clearTextNote"
        visible: !form.settings.isRemote && pairing.sendsInTheClear
        text: "Plain http: the code and the token cross the network unencrypted."
        color: form.secondary
        font.pixelSize: 10
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
    Text {
        textFormat: Text.PlainText
        objectName: "statusLine"
        visible: !form.settings.isRemote
        text: pairing.statusText
        color: pairing.failed ? form.red : form.secondary
        font.pixelSize: 10
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
    PushButton {
        objectName: "pairButton"
        visible: !form.settings.isRemote
        text: pairing.waiting ? "Waiting…" : "Pair"
        enabled: pairing.canPair
        onClicked: pairing.pair()
    }
}
