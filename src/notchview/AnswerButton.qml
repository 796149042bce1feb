import QtQuick

// A card's answer: "primary" a green capsule with black text, "secondary" the pink outline of a
// refusal, "quiet" a white outline, "busy" a grey capsule that takes no clicks.
Rectangle {
    id: button
    property string label
    property string kind: "primary"
    property real sideInset: kind === "primary" || kind === "busy" ? 12 : 10
    property string tooltip: ""
    signal clicked()

    readonly property color refusal: Qt.rgba(1, 0.42, 0.62, 1)
    implicitWidth: word.implicitWidth + 2 * sideInset
    implicitHeight: word.implicitHeight + 8
    radius: height / 2
    color: kind === "primary" ? "#34C759" : kind === "busy" ? Qt.rgba(1, 1, 1, 0.5) : "transparent"
    border.width: kind === "secondary" || kind === "quiet" ? 1 : 0
    border.color: kind === "secondary" ? Qt.rgba(1, 0.42, 0.62, 0.6) : Qt.rgba(1, 1, 1, 0.25)

    Text {
        id: word
        anchors.centerIn: parent
        text: button.label
        textFormat: Text.PlainText
        font.pixelSize: 10
        font.weight: Font.DemiBold
        color: button.kind === "secondary" ? button.refusal : button.kind === "quiet" ? Qt.rgba(1, 1, 1, 0.6) : "black"
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.kind !== "busy"
        hoverEnabled: button.tooltip.length > 0
        onClicked: button.clicked()
    }
    NotchToolTip { text: button.tooltip; hovered: area.containsMouse }
}
