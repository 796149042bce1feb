import QtQuick
import QtQuick.Window
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel.Window
import "qrc:/qml/notchview"

// The tray window: the agents, the engine, pairing requests, meeting capture, the LAN address,
// the login and quick-input switches, the remote engine, diagnostics, uninstall and quit.
// `menuBar` (MenuBarContentModel) holds its rules; it reads `agentsModel`, `engineController`
// and `appSettings` and calls them.
Window {
    id: root
    objectName: "menuBarWindow"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    title: "ondrel"
    width: 300
    height: Math.min(column.implicitHeight + 28, maxHeight)
    property real maxHeight: 900
    property real maxAgentListHeight: 480
    color: "#1C1D21"

    property bool showConnect: false

    readonly property color primary: "#E6E9EC"
    readonly property color secondary: Qt.rgba(0.92, 0.92, 0.96, 0.6)
    readonly property color cyan: "#64D2FF"
    readonly property color green: "#30D158"
    readonly property color red: "#FF453A"
    readonly property color tint: "#9D8CFF"
    readonly property string mono: "DejaVu Sans Mono"
    readonly property int caption: 11
    readonly property int caption2: 10

    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Qt.rgba(1, 1, 1, 0.12)
    }

    // A borderless button: its label, dimmed while pressed.
    component PlainButton: AbstractButton {
        id: plain
        property string symbol
        property color foreground: root.primary
        property int pixelSize: root.caption
        property string tooltip
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        Accessible.name: text
        contentItem: Row {
            spacing: 5
            opacity: plain.pressed ? 0.55 : plain.hovered ? 0.85 : 1
            Glyph {
                visible: plain.symbol.length > 0
                anchors.verticalCenter: parent.verticalCenter
                width: plain.pixelSize + 2
                height: plain.pixelSize + 2
                symbol: plain.symbol
                color: plain.foreground
            }
            Text {
                textFormat: Text.PlainText
                visible: plain.text.length > 0
                anchors.verticalCenter: parent.verticalCenter
                text: plain.text
                color: plain.foreground
                font.pixelSize: plain.pixelSize
            }
        }
        PlainToolTip {
            objectName: "toolTip"
            visible: plain.hovered && plain.tooltip.length > 0
            text: plain.tooltip
        }
    }

    component Caption: Text {
        textFormat: Text.PlainText
        color: root.secondary
        font.pixelSize: root.caption
    }


    component Switch: CheckBox {
        id: box
        property string tooltip
        font.pixelSize: root.caption
        padding: 0
        spacing: 6
        indicator: Rectangle {
            implicitWidth: 13
            implicitHeight: 13
            y: (box.height - height) / 2
            radius: 3
            color: box.checked ? "#7C5CFF" : "#111215"
            border.width: 1
            border.color: box.checked ? "#7C5CFF" : Qt.rgba(1, 1, 1, 0.3)
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                visible: box.checked
                text: "✓"
                color: "white"
                font.pixelSize: 10
                font.bold: true
            }
        }
        contentItem: Text {
            textFormat: Text.PlainText
            leftPadding: box.indicator.width + box.spacing
            text: box.text
            font: box.font
            color: root.primary
            verticalAlignment: Text.AlignVCenter
        }
        PlainToolTip {
            objectName: "toolTip"
            visible: box.hovered && box.tooltip.length > 0
            text: box.tooltip
        }
    }

    Rectangle { // the window's edge
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.14)
        z: 1
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 28
        interactive: contentHeight > height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            x: 16
            y: 14
            width: root.width - 32
            spacing: 10

            // 1. The agents.
            Caption {
                objectName: "emptyRoster"
                visible: menuBar.rows.count === 0 && text.length > 0
                text: menuBar.emptyRosterText
            }
            Caption {
                objectName: "rosterProblem"
                visible: text.length > 0
                Layout.fillWidth: true
                Layout.maximumWidth: column.width
                wrapMode: Text.WordWrap
                text: menuBar.rosterProblem
            }
            // Rows are made only for what is in view, so a roster of thousands costs what a dozen does;
            // past a screenful the list scrolls on its own.
            ListView {
                id: agentList
                objectName: "agentList"
                visible: count > 0
                Layout.fillWidth: true
                implicitHeight: Math.min(contentHeight, root.maxAgentListHeight)
                interactive: contentHeight > height
                clip: interactive
                boundsBehavior: Flickable.StopAtBounds
                spacing: 10
                model: menuBar.rows
                delegate: AgentRow { width: agentList.width }
            }

            Divider {}

            // 3. The engine.
            RowLayout {
                objectName: "engineRow"
                Layout.fillWidth: true
                Rectangle {
                    objectName: "engineDot"
                    implicitWidth: 8
                    implicitHeight: 8
                    radius: 4
                    color: menuBar.engineRowColor
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "engineText"
                    text: menuBar.engineRowText
                    color: root.primary
                    font.pixelSize: root.caption
                }
                Item { Layout.fillWidth: true }
                PushButton {
                    objectName: "engineButton"
                    visible: menuBar.showsEngineButton
                    text: menuBar.engineButtonTitle
                    onClicked: menuBar.toggleEngine()
                }
            }

            // 4. Devices waiting to pair.
            Divider { visible: menuBar.pending.length > 0 }
            Repeater {
                model: menuBar.pending
                delegate: PairingCard {}
            }

            Divider {}

            // 6. Meeting capture.
            PlainButton {
                objectName: "recordMeetingButton"
                text: "Record meeting…"
                symbol: "record.circle"
                onClicked: menuBar.recordMeeting()
            }

            // 7. The LAN block, for the local engine only.
            ColumnLayout {
                objectName: "lanBlock"
                visible: menuBar.showsLanBlock
                spacing: 4
                Layout.fillWidth: true
                Caption {
                    visible: agentsModel.lanEnabled
                    text: "This computer's address"
                }
                Repeater {
                    model: agentsModel.lanEnabled ? menuBar.lanAddresses : []
                    delegate: TextEdit {
                        objectName: "lanAddress"
                        required property string modelData
                        text: modelData
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        color: root.primary
                        selectionColor: "#7C5CFF"
                        font.family: root.mono
                        font.pixelSize: root.caption
                        wrapMode: TextEdit.WrapAnywhere
                        Layout.maximumWidth: column.width
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "tlsNote"
                    visible: agentsModel.lanEnabled && agentsModel.requireTls
                    text: "Encryption required — the plain http address is refused."
                    color: root.secondary
                    font.pixelSize: root.caption2
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                PlainButton {
                    objectName: "lanOffButton"
                    visible: !agentsModel.lanEnabled
                    text: "LAN access is off — turn on…"
                    symbol: "wifi.slash"
                    onClicked: menuBar.openLanSettings()
                }
            }

            // 8–10. The switches and the shortcut table.
            Switch {
                objectName: "openAtLoginToggle"
                text: "Open at login"
                checked: menuBar.openAtLogin
                onToggled: {
                    menuBar.openAtLogin = checked
                    checked = Qt.binding(() => menuBar.openAtLogin)
                }
            }
            Switch {
                objectName: "hotkeyToggle"
                text: KeyNames.hot("Space") + " quick input"
                tooltip: "Enables the whole " + KeyNames.layer + " layer: Space input · R reply · A agent · O open · . dismiss · 1…9 agents"
                checked: agentsModel.hotkeyEnabled
                onToggled: {
                    agentsModel.setHotkeyEnabled(checked, appSettings)
                    checked = Qt.binding(() => agentsModel.hotkeyEnabled)
                }
            }
            ColumnLayout {
                id: disclosure
                objectName: "shortcutsDisclosure"
                visible: agentsModel.hotkeyEnabled
                property bool expanded: false
                spacing: 2
                PlainButton {
                    objectName: "shortcutsButton"
                    text: "keyboard shortcuts"
                    symbol: disclosure.expanded ? "chevron.down" : "chevron.right"
                    foreground: root.secondary
                    pixelSize: root.caption2
                    onClicked: disclosure.expanded = !disclosure.expanded
                }
                Column {
                    objectName: "shortcutsTable"
                    visible: disclosure.expanded
                    topPadding: 2
                    spacing: 3
                    Repeater {
                        model: menuBar.shortcuts
                        delegate: Row {
                            required property var modelData
                            spacing: 6
                            // Key names are spelled out: a pair of them takes two lines.
                            Text {
                                textFormat: Text.PlainText
                                width: 112
                                text: modelData.keys
                                color: root.cyan
                                font.family: root.mono
                                font.pixelSize: 9
                                font.weight: Font.DemiBold
                                wrapMode: Text.WordWrap
                            }
                            Text {
                                textFormat: Text.PlainText
                                width: column.width - 118
                                text: modelData.description
                                color: root.secondary
                                font.pixelSize: 9
                                wrapMode: Text.WordWrap
                            }
                        }
                    }
                }
            }

            Divider {}

            // 12–13. The remote engine.
            PlainButton {
                objectName: "remoteButton"
                text: {
                    appSettings.isRemote // read here so the title follows the settings
                    return menuBar.remoteButtonTitle(root.showConnect)
                }
                foreground: root.tint
                onClicked: root.showConnect = !root.showConnect
            }
            Loader {
                objectName: "remoteConnectLoader"
                active: root.showConnect
                visible: active
                Layout.fillWidth: true
                sourceComponent: RemoteConnectView { objectName: "remoteConnectView"; settings: appSettings }
            }

            Divider {}

            // 15–16. Diagnostics, uninstall and quit.
            PlainButton {
                objectName: "exportDiagnosticsButton"
                text: "Export diagnostics…"
                onClicked: if (typeof diagnostics !== "undefined" && diagnostics) diagnostics.exportReport()
            }
            RowLayout {
                Layout.fillWidth: true
                PlainButton {
                    objectName: "uninstallButton"
                    text: "Uninstall ondrel…"
                    foreground: root.red
                    onClicked: if (typeof uninstaller !== "undefined" && uninstaller) uninstaller.confirmAndRun(engineController)
                }
                Item { Layout.fillWidth: true }
                PushButton {
                    objectName: "quitButton"
                    pixelSize: 12
                    text: "Quit ondrel"
                    onClicked: menuBar.quit()
                }
            }
        }
    }

    // One agent: face, name, mark, pin, status dot and status word.
    component AgentRow: Item {
        id: agentRow
        objectName: "agentRow"
        required property string agentId
        required property string displayName
        required property string status
        required property var avatar
        required property string mark
        required property bool busy
        required property color statusColor
        required property bool topRow
        readonly property bool pinShown: topRow || menuBar.hoveredAgent === agentId
        implicitHeight: agentLine.implicitHeight

        HoverHandler { onHoveredChanged: menuBar.hoverRow(agentRow.agentId, hovered) }

        RowLayout {
            id: agentLine
            anchors.fill: parent
            spacing: 7

            PlainButton {
                objectName: "faceButton"
                tooltip: "Open " + agentRow.displayName + " in the app"
                implicitWidth: 20
                implicitHeight: 20
                contentItem: Rectangle {
                    radius: 5
                    color: "black"
                    AgentFaceView {
                        anchors.fill: parent
                        anchors.margins: 2.5
                        avatar: agentRow.avatar
                        busy: agentRow.busy
                        animated: false
                    }
                }
                onClicked: menuBar.openAgent(agentRow.agentId)
            }
            PlainButton {
                objectName: "nameButton"
                contentItem: Text {
                    text: agentRow.displayName
                    textFormat: Text.PlainText
                    color: root.primary
                    font.family: root.mono
                    font.pixelSize: root.caption
                    elide: Text.ElideRight
                }
                Layout.maximumWidth: 130
                onClicked: menuBar.openAgent(agentRow.agentId)
            }
            PlainButton {
                objectName: "attentionMark"
                visible: agentRow.mark === "attention"
                symbol: "exclamationmark.circle.fill"
                foreground: root.red
                pixelSize: 10
                tooltip: agentRow.displayName + " needs your attention — click to open"
                onClicked: menuBar.openAgent(agentRow.agentId)
            }
            PlainButton {
                objectName: "unreadMark"
                visible: agentRow.mark === "unread"
                tooltip: agentRow.displayName + " has unread activity — click to open"
                contentItem: Item {
                    implicitWidth: 6
                    implicitHeight: 6
                    Rectangle { anchors.fill: parent; radius: 3; color: root.cyan }
                }
                onClicked: menuBar.openAgent(agentRow.agentId)
            }
            Item { Layout.fillWidth: true }
            PlainButton {
                objectName: "pinButton"
                visible: agentRow.pinShown
                symbol: agentRow.topRow ? "pin.fill" : "pin"
                foreground: agentRow.topRow ? root.cyan : root.secondary
                pixelSize: 10
                tooltip: agentRow.topRow ? "Default for the " + KeyNames.hot("Space") + " input"
                                         : "Pin " + agentRow.displayName + " as the top-input default"
                onClicked: menuBar.pin(agentRow.agentId)
            }
            Rectangle {
                objectName: "statusDot"
                implicitWidth: 6
                implicitHeight: 6
                radius: 3
                color: agentRow.statusColor
            }
            Text {
                textFormat: Text.PlainText
                objectName: "statusText"
                text: agentRow.status
                color: root.secondary
                font.family: root.mono
                font.pixelSize: 9
            }
        }
    }

    // A device asking to pair with the local engine.
    component PairingCard: Rectangle {
        id: card
        objectName: "pairingCard"
        required property var modelData
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 12
        radius: 6
        color: Qt.rgba(0.92, 0.92, 0.96, 0.06)

        ColumnLayout {
            id: cardColumn
            x: 6
            y: 6
            width: card.width - 12
            spacing: 4
            RowLayout {
                spacing: 6
                Layout.fillWidth: true
                Glyph { implicitWidth: 12; implicitHeight: 12; symbol: "iphone.gen3"; color: root.primary }
                Text {
                    textFormat: Text.PlainText
                    text: card.modelData.name
                    color: root.primary
                    font.family: root.mono
                    font.pixelSize: root.caption
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "sasText"
                    visible: card.modelData.sas !== undefined
                    text: card.modelData.sas !== undefined ? card.modelData.sas : ""
                    color: root.green
                    font.family: root.mono
                    font.pixelSize: root.caption
                    font.bold: true
                }
            }
            Text {
                textFormat: Text.PlainText
                text: "wants to connect · " + card.modelData.ip
                color: root.secondary
                font.pixelSize: 9
            }
            Text {
                textFormat: Text.PlainText
                text: "accept only if the code matches the device"
                color: root.secondary
                font.pixelSize: 9
            }
            RowLayout {
                PushButton {
                    objectName: "acceptButton"
                    text: "Accept"
                    onClicked: agentsModel.decidePair(card.modelData.id, true, appSettings)
                }
                PushButton {
                    objectName: "rejectButton"
                    text: "Reject"
                    onClicked: agentsModel.decidePair(card.modelData.id, false, appSettings)
                }
                Item { Layout.fillWidth: true }
            }
        }
    }
}
