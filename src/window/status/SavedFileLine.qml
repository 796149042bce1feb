import QtQuick
import Ondrel.Window

// "Saved as <file name><tail>" while a diagnostics report was written; absent otherwise.
CoverSelectableText {
    property var location: null
    property string tail
    readonly property string name: StatusActions.fileName(location)
    visible: name.length > 0
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    text: name.length > 0 ? "Saved as " + name + tail : ""
    color: Cover.inkDim
    font.pixelSize: Cover.caption
    horizontalAlignment: TextEdit.AlignHCenter
}
