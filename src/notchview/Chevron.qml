import QtQuick

// The small arrow beside the agent face; it fades in and out with the hover.
Item {
    id: chevron
    property string symbol
    property bool shown: false
    signal clicked()
    width: shown ? 14 : 0
    height: 14
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    opacity: shown ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
    NotchGlyph {
        anchors.centerIn: parent
        width: 8; height: 8
        symbol: chevron.symbol
        color: Qt.rgba(1, 1, 1, 0.55)
    }
    TapHandler { onTapped: chevron.clicked() }
}
