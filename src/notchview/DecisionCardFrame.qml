import QtQuick
import QtQuick.Controls.Basic

// The frame of the decision cards: a black rounded card at the height the content size gives it,
// its header rows on top, its answer rows at the bottom and the rest between them, scrolling
// inside the card, with a bar that shows it, when they are taller than the room left.
Item {
    id: frame
    default property alias rows: body.data
    property alias header: headerRows.data
    property alias footer: footerRows.data
    // What lies behind the card's drawing, filling it: the question card's key catcher.
    property alias behind: behindRows.data
    property real spacing: 8
    readonly property real contentWidth: width - 24
    readonly property alias scroller: scroller
    // The width of the rows between header and answers: less the scroll bar while they scroll.
    readonly property real bodyWidth: body.width
    width: 470

    Item {
        id: behindRows
        anchors.fill: parent
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Qt.rgba(0, 0, 0, 0.96)
    }
    Column {
        id: headerRows
        x: 12
        y: 10
        width: frame.contentWidth
        spacing: frame.spacing
    }
    Flickable {
        id: scroller
        objectName: frame.objectName + "Scroll"
        readonly property bool overflows: contentHeight > height + 0.5
        x: 12
        y: headerRows.y + headerRows.height + (headerRows.height > 0 ? frame.spacing : 0)
        width: frame.contentWidth
        height: Math.max(0, footerRows.y - (footerRows.height > 0 ? frame.spacing : 0) - y)
        contentWidth: width
        contentHeight: body.implicitHeight
        clip: overflows
        interactive: overflows
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            objectName: frame.objectName + "ScrollBar"
            policy: scroller.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
        Column {
            id: body
            width: scroller.width - (scroller.overflows ? 12 : 0)
            spacing: frame.spacing
        }
    }
    Column {
        id: footerRows
        x: 12
        y: frame.height - 10 - height
        width: frame.contentWidth
        spacing: frame.spacing
    }
}
