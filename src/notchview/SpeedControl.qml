import QtQuick

// The teleprompter's speed: a gauge that opens, while the pointer is over it, into four dots
// between a tortoise and a hare. A tap between the dots is taken here and goes no further.
Item {
    id: control
    objectName: "speedControl"
    property color accent: "#32D2F5"
    property int current: 1
    signal picked(int speed)
    readonly property bool hovering: hover.containsMouse
    implicitWidth: row.implicitWidth
    implicitHeight: Math.max(row.implicitHeight, 20)
    width: implicitWidth
    height: implicitHeight

    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        // Consumes taps that miss the dots, so they never expand the pill.
        onClicked: {}
    }
    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        NotchGlyph {
            objectName: "speedGauge"
            visible: !control.hovering
            anchors.verticalCenter: parent.verticalCenter
            width: 12; height: 12
            symbol: "gauge.with.needle"
            color: Qt.rgba(1, 1, 1, 0.5)
        }
        NotchGlyph {
            visible: control.hovering
            anchors.verticalCenter: parent.verticalCenter
            width: 9; height: 9
            symbol: "tortoise.fill"
            color: Qt.rgba(1, 1, 1, 0.45)
        }
        Rectangle {
            id: track
            visible: control.hovering
            anchors.verticalCenter: parent.verticalCenter
            width: dots.implicitWidth + 18
            height: dots.implicitHeight + 10
            radius: height / 2
            color: Qt.rgba(1, 1, 1, 0.12)
            Row {
                id: dots
                anchors.centerIn: parent
                spacing: 9
                Repeater {
                    model: 4
                    Item {
                        objectName: "speedDot" + index
                        readonly property bool selected: index === control.current
                        width: 9; height: 9
                        Rectangle {
                            anchors.centerIn: parent
                            width: parent.selected ? 9 : 6
                            height: width
                            radius: width / 2
                            color: parent.selected ? control.accent : Qt.rgba(1, 1, 1, 0.28)
                            border.width: 1
                            border.color: parent.selected ? "transparent" : Qt.rgba(1, 1, 1, 0.15)
                            Behavior on width { SpringAnimation { spring: NotchMotion.speed.spring; damping: NotchMotion.speed.damping; epsilon: 0.05 } }
                        }
                        // A dot answers within 5 points around it.
                        MouseArea {
                            anchors.fill: parent
                            anchors.margins: -5
                            onClicked: control.picked(index)
                        }
                    }
                }
            }
        }
        NotchGlyph {
            visible: control.hovering
            anchors.verticalCenter: parent.verticalCenter
            width: 9; height: 9
            symbol: "hare.fill"
            color: Qt.rgba(1, 1, 1, 0.45)
        }
    }
}
