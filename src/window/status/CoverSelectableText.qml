import QtQuick

// Verbatim text the user can select and copy, wrapped to `width`; with `maximumLineCount` the
// lines after it are cut off.
Item {
    id: box
    property alias text: edit.text
    property alias color: edit.color
    property alias font: edit.font
    property alias horizontalAlignment: edit.horizontalAlignment
    property int maximumLineCount: 0
    property int maximumWidth: 100000
    readonly property alias textItem: edit
    readonly property real lineHeight: edit.lineCount > 0 ? edit.contentHeight / edit.lineCount : edit.font.pixelSize
    readonly property real naturalWidth: measure.advanceWidth + 2

    TextMetrics { id: measure; font: edit.font; text: edit.text }

    implicitWidth: Math.min(naturalWidth, maximumWidth)
    implicitHeight: maximumLineCount > 0 ? Math.min(edit.contentHeight, Math.ceil(lineHeight * maximumLineCount))
                                         : edit.contentHeight
    width: Math.min(implicitWidth, parent ? parent.width : implicitWidth)
    height: implicitHeight
    clip: maximumLineCount > 0

    TextEdit {
        id: edit
        width: box.width
        readOnly: true
        selectByMouse: true
        persistentSelection: false
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        selectionColor: Cover.accent
        selectedTextColor: Cover.accentText
    }
}
