import QtQuick
import Ondrel.Notch 1.0

// One file of the files card: its thumbnail (images only), a folder symbol, or the icon of its
// type, with the name below. The thumbnail is asked for once, made off the GUI thread, and lives
// as long as the tile. A click picks the file, a double click opens it.
Column {
    id: cell
    property Item view
    property var item
    property bool selected: false
    property string thumb: ""
    readonly property string iconName: item !== undefined && !item.isFolder ? view.controller.fileIconName(item.name) : ""
    signal clicked()
    signal doubleClicked()

    width: 64
    spacing: 3

    Component.onCompleted: if (item !== undefined && item.isImage && !item.isFolder && thumb === "") view.controller.loadFileThumb(item.id)
    Connections {
        target: cell.view.controller
        function onFileThumbReady(itemId, url) { if (cell.item !== undefined && itemId === cell.item.id && cell.thumb === "") cell.thumb = url }
    }

    Item {
        width: 64
        height: 46
        Rectangle {
            id: tile
            anchors.fill: parent
            radius: 7
            color: Qt.rgba(1, 1, 1, 0.06)
            clip: true
            Image {
                objectName: "fileThumb"
                anchors.fill: parent
                visible: cell.thumb !== ""
                source: cell.thumb
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
            }
            NotchGlyph {
                visible: cell.thumb === "" && cell.item !== undefined && cell.item.isFolder
                anchors.centerIn: parent
                width: 20; height: 20
                symbol: "folder.fill"
                color: Qt.rgba(0x32 / 255, 0xD2 / 255, 0xF5 / 255, 0.8)
            }
            Image {
                id: typeIcon
                visible: cell.thumb === "" && cell.iconName !== "" && status === Image.Ready
                anchors.fill: parent
                anchors.margins: 8
                source: cell.iconName !== "" ? "image://fileicon/" + cell.iconName : ""
                sourceSize: Qt.size(60, 60)
                fillMode: Image.PreserveAspectFit
            }
            NotchGlyph {
                visible: cell.thumb === "" && cell.item !== undefined && !cell.item.isFolder && !typeIcon.visible
                anchors.centerIn: parent
                width: 22; height: 22
                symbol: "doc"
                color: Qt.rgba(1, 1, 1, 0.55)
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 7
            color: "transparent"
            border.width: cell.selected ? 2 : 1
            border.color: cell.selected ? cell.view.cyan : Qt.rgba(1, 1, 1, 0.15)
        }
        Rectangle {
            objectName: "fileCheck"
            visible: cell.selected
            width: 13; height: 13
            radius: 6.5
            color: "black"
            x: parent.width - width + 4
            y: -4
            NotchGlyph { anchors.centerIn: parent; width: 11; height: 11; symbol: "checkmark.circle.fill"; color: cell.view.cyan }
        }
        MouseArea {
            id: hit
            anchors.fill: parent
            hoverEnabled: true
            onClicked: cell.clicked()
            onDoubleClicked: cell.doubleClicked()
        }
        NotchToolTip {
            text: cell.item !== undefined ? cell.item.name : ""
            hovered: hit.containsMouse
        }
    }
    Text {
        width: 64
        text: cell.item !== undefined ? cell.item.name : ""
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.6)
        font.pixelSize: 8
        elide: Text.ElideMiddle
        maximumLineCount: 1
        horizontalAlignment: Text.AlignHCenter
    }
}
