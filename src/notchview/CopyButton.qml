import QtQuick
import Ondrel.Notch 1.0

// Copies the reply as plain text; a check mark stands in for the copy glyph for 1.2 s after.
Item {
    id: copy
    objectName: "copyButton"
    property string text
    property bool copied: false
    property real size: 11
    width: size + 4
    height: size + 4

    TextEdit {
        id: carrier
        visible: false
        textFormat: TextEdit.PlainText
    }
    Timer {
        id: reset
        interval: 1200
        onTriggered: copy.copied = false
    }
    NotchGlyph {
        anchors.centerIn: parent
        width: copy.size
        height: copy.size
        symbol: copy.copied ? "checkmark" : "doc.on.doc"
        color: copy.copied ? "#30D158" : Qt.rgba(1, 1, 1, 0.55)
    }
    MouseArea {
        anchors.fill: parent
        onClicked: {
            carrier.text = copy.text
            carrier.selectAll()
            carrier.copy()
            copy.copied = true
            // The first reset keeps its time; a second click within it schedules none of its own.
            if (!reset.running) reset.start()
        }
    }
}
