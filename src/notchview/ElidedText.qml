import QtQuick

// One line of engine text, drawn as written and cut with an ellipsis when it is too long for its
// width; a line that was cut shows the whole of it on hover.
Text {
    id: line
    property real tipWidth: 460
    textFormat: Text.PlainText
    elide: Text.ElideRight
    maximumLineCount: 1
    HoverHandler { id: hover; enabled: line.truncated }
    NotchToolTip { text: line.truncated ? line.text : ""; hovered: hover.hovered; maxWidth: line.tipWidth }
}
