import QtQuick

// The supervisor's latest line, verbatim and selectable; absent (taking no space) while empty.
// `boxed` sets it on Cover.panel with 10 of padding.
Item {
    id: line
    property string text
    property int textSize: Cover.caption2
    property color color: Cover.dimmed(Cover.inkDim, 0.7)
    property int maximumLineCount: 0
    property int maximumWidth: 460
    property bool boxed: false
    property bool centred: true
    readonly property int inset: boxed ? 10 : 0
    readonly property alias shown: line.visible
    readonly property alias textItem: body.textItem

    visible: text.length > 0
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    width: boxed ? Math.min(maximumWidth, parent ? parent.width : maximumWidth)
                 : Math.min(body.implicitWidth, maximumWidth, parent ? parent.width : maximumWidth)
    implicitHeight: body.height + 2 * inset

    Rectangle {
        anchors.fill: parent
        visible: line.boxed
        radius: 8
        color: Cover.panel
    }
    CoverSelectableText {
        id: body
        x: line.inset
        y: line.inset
        width: line.width - 2 * line.inset
        maximumWidth: line.maximumWidth
        text: line.text
        color: line.color
        font.pixelSize: line.textSize
        font.family: Cover.monospace
        maximumLineCount: line.maximumLineCount
        horizontalAlignment: line.centred ? TextEdit.AlignHCenter : TextEdit.AlignLeft
    }
}
