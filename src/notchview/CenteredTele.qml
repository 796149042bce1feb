import QtQuick

// The teleprompter's word strip: the current word always sits at the centre; the words already
// passed run leftwards from it, 6 points apart, and fade out over the left 28 % of their box.
Item {
    id: tele
    objectName: "centeredTele"
    property var previous: []
    property string current: ""
    // The current word's width as last laid out.
    readonly property real activeW: currentText.implicitWidth
    readonly property real earlierW: Math.max(width * 0.5 - activeW * 0.5 - 6, 0)
    clip: true

    Item {
        id: earlierBox
        objectName: "teleEarlier"
        width: tele.earlierW
        height: tele.height
        clip: true
        Row {
            id: earlierRow
            anchors.verticalCenter: parent.verticalCenter
            x: earlierBox.width - width
            spacing: 5
            Repeater {
                model: tele.previous
                Text {
                    text: modelData
                    textFormat: Text.PlainText
                    color: Qt.rgba(1, 1, 1, 0.5)
                    font.pixelSize: 13
                    wrapMode: Text.NoWrap
                    // The left 28 % of the box fades the words out, by where each word's middle is.
                    readonly property real middle: earlierRow.x + x + width / 2
                    readonly property real fadeW: earlierBox.width * 0.28
                    opacity: fadeW > 0 ? Math.max(0, Math.min(1, middle / fadeW)) : 1
                }
            }
            Behavior on x { NumberAnimation { duration: 300; easing.type: Easing.OutQuad } }
        }
    }
    Text {
        id: currentText
        objectName: "teleCurrent"
        anchors.centerIn: parent
        text: tele.current
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 13
        font.weight: Font.DemiBold
        wrapMode: Text.NoWrap
    }
}
