import QtQuick
import QtQuick.Controls.Basic
import Ondrel.Window

// The tail of the engine's log in a scrolling panel on Cover.panel; `placeholder` stands in for
// an empty or unreadable log. `refresh()` reads it again (off the GUI thread).
Item {
    id: panel
    property var engine
    property alias lines: tail.lines
    property int maximumWidth: 520
    property int maximumHeight: 200
    property string placeholder
    readonly property alias tail: tail
    readonly property string shownText: tail.text.length > 0 || !tail.ready ? tail.text : placeholder
    function refresh() { tail.refresh() }

    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    width: Math.min(maximumWidth, parent ? parent.width : maximumWidth)
    implicitHeight: maximumHeight

    LogTail { id: tail; engine: panel.engine }
    // Read again whenever it comes into view and whenever the supervisor has news.
    Component.onCompleted: if (visible) tail.refresh()
    onVisibleChanged: if (visible) tail.refresh()
    Connections {
        target: panel.visible ? panel.engine : null
        function onLastLogLineChanged() { tail.refresh() }
    }

    Rectangle { anchors.fill: parent; radius: 8; color: Cover.panel }

    ScrollView {
        id: scroll
        anchors.fill: parent
        clip: true
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        TextEdit {
            objectName: "logText"
            width: scroll.availableWidth
            padding: 8
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            text: panel.shownText
            color: Cover.inkDim
            font.pixelSize: 10
            font.family: Cover.monospace
            selectionColor: Cover.accent
            selectedTextColor: Cover.accentText
        }
    }
}
