import QtQuick
import QtQuick.Controls.Basic

// The default push button of the app's small windows: a dark rounded chip with its title.
Button {
    id: button
    property int pixelSize: 11
    font.pixelSize: pixelSize
    topPadding: 3
    bottomPadding: 3
    leftPadding: 10
    rightPadding: 10
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    contentItem: Text {
        textFormat: Text.PlainText
        text: button.text
        font: button.font
        color: "#E6E9EC"
        opacity: button.enabled ? 1 : 0.4
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitHeight: 20
        radius: 5
        color: button.pressed ? "#4A4C55" : button.hovered && button.enabled ? "#3A3C44" : "#2E3036"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.10)
    }
}
