import QtQuick

// Stands in for a status screen until the screens themselves are built.
Rectangle {
    property string title
    property var engine
    property var settings
    color: "#0A0B0D"
    Text {
        anchors.centerIn: parent
        text: parent.title
        color: "#E6E9EC"
        font.pointSize: 15
    }
}
