import QtQuick

// The skeleton every status screen but the Node-required one uses: a centred column with the
// screen's spacing and padding, in the middle of a ground of Cover.void_ that fills the window
// and keeps pointer input from the web interface beneath. A window too short for the content
// lets it scroll.
Rectangle {
    id: screen
    property int spacing: 16
    property int padding: 32
    default property alias content: column.data
    readonly property alias column: column
    color: Cover.void_

    MouseArea { // nothing reaches the covered page
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: (wheel) => wheel.accepted = true
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 2 * screen.padding)
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            x: screen.padding
            width: Math.max(0, flick.width - 2 * screen.padding)
            y: (flick.contentHeight - implicitHeight) / 2
            spacing: screen.spacing
        }
    }
}
