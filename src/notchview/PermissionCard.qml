import QtQuick
import QtQuick.Layouts
import Ondrel.Notch 1.0

// What a feature needs that the desktop withholds: an icon, a title, one sentence, the button to
// the settings, "not now" and the close cross. Every control goes to the controller.
DecisionCardFrame {
    id: card
    objectName: "permissionCard"
    property Item view
    property int permission: Notch.NotchPermission.microphone
    // Linux has no per-program privacy panes: each sentence names what the desktop has instead.
    readonly property var texts: permission === Notch.NotchPermission.screenRecording ? {
        icon: "camera.badge.ellipsis", title: "Screen Recording permission needed",
        sentence: "To attach screenshots, allow ondrel to take them when the desktop asks, then tap the camera again."
    } : permission === Notch.NotchPermission.accessibility ? {
        icon: "keyboard.badge.ellipsis", title: "Accessibility permission (optional)",
        sentence: "With Accessibility enabled, " + KeyNames.hot("Space") + " won't pop the input while you're typing in another app's text field."
    } : {
        icon: "mic.slash.fill", title: "Microphone permission needed",
        sentence: "To send voice messages, choose a working microphone for ondrel in the sound settings, then hold " + KeyNames.hot("V") + " again."
    }

    RowLayout {
        width: card.bodyWidth
        spacing: 10
        Item {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            NotchGlyph { anchors.centerIn: parent; width: 16; height: 16; symbol: card.texts.icon; color: "#FFD60A" }
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            spacing: 3
            Text {
                objectName: "permissionTitle"
                text: card.texts.title
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "permissionSentence"
                Layout.fillWidth: true
                text: card.texts.sentence
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 11
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.topMargin: 4
                spacing: 10
                Rectangle {
                    objectName: "permissionOpen"
                    Layout.preferredWidth: openLabel.implicitWidth + 20
                    Layout.preferredHeight: openLabel.implicitHeight + 8
                    radius: height / 2
                    color: "#FFD60A"
                    Text {
                        id: openLabel
                        anchors.centerIn: parent
                        text: "Open Settings"
                        textFormat: Text.PlainText
                        color: "black"
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                    }
                    MouseArea { anchors.fill: parent; onClicked: card.view.controller.openPermissionSettings() }
                }
                Text {
                    objectName: "permissionNotNow"
                    text: "not now"
                    textFormat: Text.PlainText
                    color: Qt.rgba(1, 1, 1, 0.55)
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    MouseArea { anchors.fill: parent; anchors.margins: -4; onClicked: card.view.controller.dismissPermission() }
                }
            }
        }
        EscX {
            objectName: "permissionClose"
            Layout.alignment: Qt.AlignTop
            size: 10
            hit: 20
            onClicked: card.view.controller.dismissPermission()
        }
    }
}
