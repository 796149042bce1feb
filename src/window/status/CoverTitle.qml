import QtQuick

// The screen's title under its icon: title 2, semibold, in Cover.ink.
Text {
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    width: Math.min(implicitWidth, parent ? parent.width : implicitWidth)
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    horizontalAlignment: Text.AlignHCenter
    color: Cover.ink
    font.pixelSize: Cover.title2
    font.weight: Font.DemiBold
}
