import QtQuick

// The frame of the decision cards: a black rounded card with the rows stacked inside it.
Item {
    id: frame
    default property alias rows: column.data
    property real spacing: 8
    width: 470
    implicitHeight: column.implicitHeight + 20
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Qt.rgba(0, 0, 0, 0.96)
    }
    Column {
        id: column
        x: 12
        y: 10
        width: parent.width - 24
        spacing: frame.spacing
    }
}
