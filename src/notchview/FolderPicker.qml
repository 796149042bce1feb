import QtQuick
import QtQuick.Controls.Basic
import Ondrel.Notch 1.0

// The work-folder picker that replaces the message row: a search field over the agent's folders
// and remote locations. The choice goes to the notch state; the controller sends it.
Column {
    id: picker
    objectName: "folderPicker"
    property Item view
    readonly property var state: view.state
    readonly property var rows: NotchInputRules.folderRowsFor(view.folderQuery, state.folderOptions)
    spacing: 4

    function selectFolder(row) {
        const id = row.id
        state.inputFolder = id === undefined || id === null ? undefined : id
        state.inputFolderLabel = id === undefined || id === null ? "" : row.label
        closeFolderPick()
    }
    // The capsule gives the keyboard back to the message field whenever the picker closes.
    function closeFolderPick() {
        state.showFolderPick = false
        view.folderQuery = ""
    }
    function handleKey(event) {
        if (event.key === Qt.Key_Escape) { closeFolderPick(); return true }
        if (event.key === Qt.Key_Down || event.key === Qt.Key_Up) {
            view.folderHighlight = NotchInputRules.folderHighlightAfter(view.folderHighlight,
                                                                        event.key === Qt.Key_Down ? 1 : -1, rows.length)
            return true
        }
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            if (view.folderHighlight >= 0 && view.folderHighlight < rows.length) selectFolder(rows[view.folderHighlight])
            return true
        }
        return false
    }
    // Each time the picker shows, the search starts empty and takes the keyboard.
    function opened() {
        view.folderQuery = ""
        view.folderHighlight = 0
        searchFocus.restart()
    }
    onVisibleChanged: if (visible) opened()
    Component.onCompleted: if (visible) opened()
    Timer { id: searchFocus; interval: 50; onTriggered: search.forceActiveFocus() }
    Connections {
        target: picker.view
        function onFolderQueryChanged() { picker.view.folderHighlight = 0 }
        function onFolderHighlightChanged() {
            if (picker.view.folderHighlight >= 0 && picker.view.folderHighlight < list.count)
                list.positionViewAtIndex(picker.view.folderHighlight, ListView.Contain)
        }
    }

    Row {
        leftPadding: 12; rightPadding: 12; topPadding: 7; bottomPadding: 3
        spacing: 8
        width: picker.width
        NotchGlyph { width: 12; height: 12; anchors.verticalCenter: parent.verticalCenter; symbol: "folder"; color: Qt.rgba(1, 1, 1, 0.6) }
        TextInput {
            id: search
            objectName: "folderSearch"
            width: picker.width - 24 - 12 - 9 - 16
            anchors.verticalCenter: parent.verticalCenter
            color: "white"
            selectionColor: picker.view.activeAccent
            font.pixelSize: 13
            text: picker.view.folderQuery
            onTextEdited: picker.view.folderQuery = text
            onActiveFocusChanged: picker.view.folderSearchFocused = activeFocus
            Keys.onPressed: (event) => { event.accepted = picker.handleKey(event) }
            Text {
                visible: picker.view.folderQuery.length === 0
                text: "search folders…"
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.45)
                font.pixelSize: 13
            }
        }
        NotchGlyph {
            objectName: "folderPickClose"
            width: 9; height: 9
            anchors.verticalCenter: parent.verticalCenter
            symbol: "xmark"
            color: Qt.rgba(1, 1, 1, 0.55)
            TapHandler { onTapped: picker.closeFolderPick() }
        }
    }
    ListView {
        id: list
        objectName: "folderList"
        width: picker.width
        height: Math.min(contentHeight, 158)
        clip: true
        spacing: 1
        model: picker.rows
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator { objectName: "folderScrollIndicator" }
        // Rows for what is in view only, reused as the search narrows the list.
        reuseItems: true
        delegate: Item {
            id: entry
            required property var modelData
            required property int index
            readonly property bool highlighted: index === picker.view.folderHighlight
            readonly property bool hasId: modelData.id !== undefined && modelData.id !== null
            objectName: "folderRow_" + index
            width: list.width
            height: content.implicitHeight + 10
            Rectangle {
                anchors.fill: parent
                anchors.leftMargin: 4
                anchors.rightMargin: 4
                radius: 10
                color: entry.highlighted ? Qt.rgba(1, 1, 1, 0.13) : "transparent"
            }
            Row {
                id: content
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 7
                Text {
                    visible: entry.modelData.remote
                    text: "⇅"
                    textFormat: Text.PlainText
                    font.pixelSize: 11; font.bold: true
                    color: Qt.rgba(0.22, 0.82, 1.0, 1)
                }
                Text {
                    text: entry.modelData.label
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    width: Math.min(implicitWidth, list.width - 80)
                    color: entry.modelData.remote ? Qt.rgba(0.22, 0.82, 1.0, 1)
                                                  : Qt.rgba(1, 1, 1, entry.hasId ? 0.9 : 0.6)
                }
            }
            NotchGlyph {
                visible: entry.hasId && picker.state.inputFolder !== undefined && picker.state.inputFolder === entry.modelData.id
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                width: 9; height: 9
                symbol: "checkmark"
                color: picker.view.activeAccent
            }
            HoverHandler { id: rowHover; onHoveredChanged: if (hovered) picker.view.folderHighlight = entry.index }
            NotchToolTip {
                text: entry.modelData.remote ? "Remote location — the agent runs here, the work lands on that server"
                                             : "Workspace folder"
                hovered: rowHover.hovered
            }
            TapHandler { onTapped: picker.selectFolder(entry.modelData) }
        }
    }
    Text {
        visible: picker.rows.length < 2 && picker.view.folderQuery.length > 0
        leftPadding: 12; rightPadding: 12; topPadding: 5; bottomPadding: 5
        text: "no matching folder"
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: Qt.rgba(1, 1, 1, 0.45)
    }
    Item { width: 1; height: 2 }
}
