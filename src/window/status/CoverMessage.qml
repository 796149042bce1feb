import QtQuick

// The explanatory texts of a screen, each already formatted (CoverText): callout, Cover.inkDim,
// lines centred, no wider than `maximumWidth`.
Column {
    id: message
    property var texts: []
    property int maximumWidth: 460
    property int textSize: Cover.callout
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    width: Math.min(maximumWidth, parent ? parent.width : maximumWidth)
    spacing: 10

    Repeater {
        model: message.texts
        Text {
            required property string modelData
            width: message.width
            text: modelData
            textFormat: Text.StyledText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            color: Cover.inkDim
            font.pixelSize: message.textSize
        }
    }
}
