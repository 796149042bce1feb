import QtQuick
import QtQuick.Layouts

// A plain button of one symbol in a 24-point frame, 32 points high in the row.
Item {
    id: button
    property string symbol
    property real glyphSize: 12
    property color glyphColor: "white"
    property string tip
    signal clicked()
    Layout.alignment: Qt.AlignBottom
    Layout.preferredWidth: 24
    Layout.preferredHeight: 32
    implicitWidth: 24
    implicitHeight: 32
    NotchGlyph {
        anchors.centerIn: parent
        width: button.glyphSize; height: button.glyphSize
        symbol: button.symbol
        color: button.glyphColor
    }
    HoverHandler { id: hover }
    NotchToolTip { text: button.tip; hovered: hover.hovered }
    TapHandler { enabled: button.enabled; onTapped: button.clicked() }
}
