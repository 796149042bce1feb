import QtQuick
import QtQuick.Controls.Basic

// A tooltip for the notch's controls, shown below them since the notch sits at the top edge. Its
// text is shown as written: tooltips here carry engine names, which must never turn into markup.
// An empty text shows nothing.
ToolTip {
    id: tip
    property bool hovered: false
    // Wide enough for a whole question or list of names; the panel is 560 wide.
    property real maxWidth: 300
    objectName: "notchToolTip"
    visible: hovered && text.length > 0
    delay: 600
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? parent.height + 4 : 0
    width: Math.min(implicitWidth, maxWidth)
    margins: 4
    padding: 6
    font.pixelSize: 11
    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        font: tip.font
        wrapMode: Text.Wrap
        color: Qt.rgba(1, 1, 1, 0.92)
    }
    background: Rectangle {
        radius: 7
        color: Qt.rgba(0.11, 0.11, 0.12, 0.96)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.14)
    }
}
