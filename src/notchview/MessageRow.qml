import QtQuick
import QtQuick.Layouts
import Ondrel.Notch 1.0

// The quick input's message row: the addressed agent's face, the growing text field with its
// reply chip, what travels with the message, and the voice, screenshot and send buttons. It sends
// through the controller and never talks to the engine itself.
RowLayout {
    id: row
    objectName: "messageRow"
    property Item view
    readonly property var state: view.state
    readonly property var model: view.model
    readonly property var controller: view.controller

    readonly property var agent: view.activeAgent
    readonly property string agentName: agent ? agent.displayName : ""
    readonly property bool hostOffline: agent ? agent.hostOffline === true : false
    readonly property bool brainPaused: agent ? model.brainPausedAgentIds.indexOf(agent.id) >= 0 : false
    readonly property bool inert: hostOffline || brainPaused
    readonly property bool replying: state.replyTo !== undefined
    readonly property var replyAgent: replying ? view.agentById(state.replyTo.agentId) : undefined
    readonly property string replyAgentName: replyAgent ? replyAgent.displayName : ""
    readonly property real chipRoom: NotchInputRules.replyChipWidth(replying, replyAgentName)
    readonly property real textInset: replying ? chipRoom + 17 : 13
    readonly property var conversation: { state.replyTo; return controller.replyConversationForQml() }
    readonly property bool canSend: view.hasContent && !inert
    readonly property color accent: view.activeAccent

    spacing: 6

    function focusField() { field.forceActiveFocus() }

    // One step back out of the input: the folder picker, the agent picker, then the input itself.
    function escapeInput() { view.escapeInput() }

    function exitReplyThen(action) {
        if (state.replyTo !== undefined) state.replyTo = undefined
        action()
    }

    // The controller says why when the message has nowhere to go; the draft then stays.
    function send() {
        const text = view.draft.trim()
        if (text.length === 0 && state.pendingShot === undefined && state.pendingFiles.length === 0) return
        if (controller.sendWithFx(text)) view.draft = ""
    }

    function askAgent() {
        controller.askAgentAboutConversation(view.draft)
        view.draft = ""
    }

    // The Ctrl key stands for the other platform's command key.
    function handleKey(event) {
        const command = (event.modifiers & Qt.ControlModifier) !== 0
        const shift = (event.modifiers & Qt.ShiftModifier) !== 0
        const digit = event.key >= Qt.Key_1 && event.key <= Qt.Key_9 ? event.key - Qt.Key_0 : 0
        if (event.key === Qt.Key_Escape) { escapeInput(); return true }
        if (command && event.key === Qt.Key_Period && replying) { state.replyTo = undefined; return true }
        if ((event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) && view.draft.length === 0) {
            exitReplyThen(() => model.cycleAgent(shift || event.key === Qt.Key_Backtab ? -1 : 1))
            return true
        }
        if (command && digit > 0) {
            const rows = view.agentRows
            if (rows.count >= digit) {
                const id = rows.idAt(digit - 1)
                exitReplyThen(() => { model.onTopId = id })
            }
            return true
        }
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            if (shift) insertLineFeed()
            else send()
            return true
        }
        return false
    }

    // The line feed goes where the caret is, in place of a selection, and the caret after it; the
    // draft follows the field.
    function insertLineFeed() {
        if (field.selectionStart !== field.selectionEnd) field.remove(field.selectionStart, field.selectionEnd)
        const at = field.cursorPosition
        field.insert(at, "\n")
        field.cursorPosition = at + 1
    }

    // Slot 1: the agent chip, with arrows to the neighbours while hovered.
    Item {
        objectName: "agentChip"
        Layout.alignment: Qt.AlignBottom
        Layout.preferredHeight: 32
        Layout.preferredWidth: chipRow.implicitWidth + (view.hoverFace ? 0 : 4)
        HoverHandler { onHoveredChanged: row.view.hoverFace = hovered }
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 1
            Chevron { symbol: "chevron.left"; shown: row.view.hoverFace; onClicked: row.exitReplyThen(() => row.model.cycleAgent(-1)) }
            Item {
                objectName: "agentFace"
                width: 22; height: 22
                anchors.verticalCenter: parent.verticalCenter
                AgentFaceView {
                    anchors.fill: parent
                    avatar: row.agent ? row.agent.avatar : undefined
                    busy: row.agent ? NotchInputRules.busy(row.agent.status) : false
                    animated: false
                }
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: -3
                    radius: 5
                    color: "transparent"
                    border.width: 1.5
                    border.color: row.replying ? row.accent : "transparent"
                }
                TapHandler { onTapped: row.state.showPicker = true }
                HoverHandler { id: faceHover }
                NotchToolTip { text: "Switch agent — tap to see all, or " + KeyNames.hot("A") + " to cycle"; hovered: faceHover.hovered }
            }
            Chevron { symbol: "chevron.right"; shown: row.view.hoverFace; onClicked: row.exitReplyThen(() => row.model.cycleAgent(1)) }
        }
    }

    // Slot 2: the text field, growing from one to seven lines.
    Rectangle {
        id: fieldBox
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignBottom
        Layout.preferredHeight: Math.max(32, Math.min(field.contentHeight, field.lineHeight * 7) + 14)
        radius: 16
        color: Qt.rgba(1, 1, 1, 0.13)

        Flickable {
            id: scroller
            anchors.fill: parent
            anchors.leftMargin: row.textInset
            anchors.rightMargin: 13
            anchors.topMargin: 7
            anchors.bottomMargin: 7
            contentWidth: width
            contentHeight: field.contentHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            function follow(caret) {
                if (caret.y < contentY) contentY = caret.y
                else if (caret.y + caret.height > contentY + height) contentY = caret.y + caret.height - height
            }
            TextEdit {
                id: field
                objectName: "messageField"
                width: scroller.width
                readonly property real lineHeight: Math.ceil(fontMetrics.height)
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                color: "white"
                selectionColor: Qt.rgba(row.accent.r, row.accent.g, row.accent.b, 0.45)
                cursorDelegate: Rectangle { width: 1.5; color: row.accent; visible: field.cursorVisible }
                font.pixelSize: 13
                enabled: !row.inert
                text: row.view.draft
                onTextChanged: if (text !== row.view.draft) row.view.draft = text
                onActiveFocusChanged: row.view.inputFocused = activeFocus
                onCursorRectangleChanged: scroller.follow(cursorRectangle)
                Keys.onPressed: (event) => { event.accepted = row.handleKey(event) }
                FontMetrics { id: fontMetrics; font: field.font }
            }
        }
        Text {
            objectName: "placeholder"
            visible: row.view.draft.length === 0
            x: row.textInset
            y: 7
            text: NotchInputRules.placeholder(row.inert, NotchInputRules.inertPlaceholder(row.agentName, row.hostOffline,
                                                                                          row.model.brainPausedResumeWhen),
                                              row.replying, row.agentName)
            textFormat: Text.PlainText
            color: row.inert ? Qt.rgba(0.5, 0.5, 0.5, 0.8) : Qt.rgba(1, 1, 1, 0.55)
            font.pixelSize: 13
            elide: Text.ElideRight
            width: fieldBox.width - row.textInset - 13
        }
        ReplyChip {
            visible: row.replying
            x: 5; y: 5.5
            accent: row.accent
            label: row.replying ? NotchInputRules.replyChipLabel(row.state.replyTo.channel, row.replyAgentName) : ""
            onClosed: row.state.replyTo = undefined
        }
        // The reason an offline model is paused.
        readonly property string tip: row.brainPaused && row.model.brainPausedReason !== undefined
                                      ? row.model.brainPausedReason : ""
        HoverHandler { id: fieldHover }
        NotchToolTip { text: fieldBox.tip; hovered: fieldHover.hovered }
    }

    // Slot 3: hand a channel thread to the agent instead of answering it yourself.
    CapsuleButton {
        objectName: "askAgentButton"
        visible: row.conversation !== undefined
        Layout.alignment: Qt.AlignBottom
        Layout.preferredHeight: 32
        accent: row.accent
        symbol: "sparkles"
        label: {
            const found = row.conversation !== undefined ? row.view.agentById(row.conversation.agentId) : undefined
            return "ask " + (found ? found.displayName : "agent")
        }
        enabled: row.view.draft.trim().length > 0
        tip: "Let the agent handle this thread instead of replying yourself — ↑ sends your own reply"
        onClicked: row.askAgent()
    }

    // Slot 4: the work folder.
    IconButton {
        objectName: "folderButton"
        symbol: "folder"
        glyphSize: 13
        glyphColor: NotchInputRules.folderColor(row.state.inputFolder)
        tip: NotchInputRules.folderTooltip(row.state.inputFolderLabel)
        onClicked: row.state.showFolderPick = !row.state.showFolderPick
    }

    // Slot 5: an ended (or live) meeting attached to the message.
    CapsuleButton {
        objectName: "meetingChip"
        visible: row.state.meetingEndedFor !== undefined
        Layout.alignment: Qt.AlignBottom
        Layout.preferredHeight: 32
        accent: row.accent
        symbol: "waveform"
        label: row.state.meetingAttachLive ? "live transcript" : "meeting transcript"
        closable: true
        closeOnly: true
        tip: "The meeting that just ended is attached — your command is sent with its transcript as context. ✕ detaches (the files stay saved)."
        onCloseClicked: {
            row.state.meetingEndedFor = undefined
            row.state.meetingEndedId = undefined
            row.state.meetingAttachLive = false
        }
    }

    // Slot 6: the staged screenshot, when it decodes as an image.
    Item {
        objectName: "shotThumbnail"
        visible: shot.decoded
        Layout.alignment: Qt.AlignBottom
        Layout.preferredWidth: 32
        Layout.preferredHeight: 32
        RoundedThumbnail {
            id: shot
            objectName: "shotImage"
            anchors.centerIn: parent
            width: 30; height: 30; radius: 7
            source: row.state.pendingShot
        }
        Rectangle {
            anchors.fill: shot
            radius: 7
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.2)
        }
        IconButton {
            objectName: "removeShot"
            x: parent.width - width / 2 - 1; y: -5
            width: 14; height: 14
            symbol: "xmark.circle.fill"
            glyphSize: 11
            onClicked: row.state.pendingShot = undefined
        }
    }

    // Slot 7: a voice message.
    IconButton {
        objectName: "micButton"
        symbol: "mic.fill"
        glyphColor: Qt.rgba(1, 1, 1, row.inert ? 0.25 : 0.6)
        enabled: !row.inert
        tip: "Voice message — hold " + KeyNames.hot("V") + " (or click; click again to send, " + KeyNames.backspace + " cancels)"
        onClicked: row.controller.toggleVoice()
    }

    // Slot 8: the dropped files, or else the screenshot button.
    CapsuleButton {
        objectName: "attachmentChip"
        visible: row.state.pendingFiles.length > 0
        Layout.alignment: Qt.AlignBottom
        Layout.preferredHeight: 32
        accent: row.accent
        symbol: "paperclip"
        label: String(row.state.pendingFiles.length)
        monospaced: true
        closable: hovered
        fillOpacity: hovered ? 0.26 : 0.16
        tip: "Attached: " + row.state.pendingFiles.map(f => f.name).join(", ") + " — click to remove"
        onClicked: row.state.pendingFiles = []
    }
    IconButton {
        objectName: "cameraButton"
        visible: row.state.pendingFiles.length === 0
        symbol: "camera"
        glyphSize: 14
        glyphColor: Qt.rgba(1, 1, 1, 0.6)
        onClicked: if (row.controller.captureScreenshot !== undefined) row.controller.captureScreenshot()
    }

    // Slot 9: send.
    Item {
        objectName: "sendButton"
        Layout.alignment: Qt.AlignBottom
        Layout.preferredWidth: 28
        Layout.preferredHeight: 32
        property bool active: row.canSend
        Rectangle {
            anchors.centerIn: parent
            width: 28; height: 28; radius: 14
            color: row.canSend ? row.accent : Qt.rgba(1, 1, 1, 0.14)
            Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.InOutQuad } }
            NotchGlyph {
                anchors.centerIn: parent
                width: 13; height: 13
                symbol: NotchInputRules.sendSymbol(row.hostOffline, row.brainPaused)
                color: row.canSend ? "black" : Qt.rgba(1, 1, 1, 0.5)
            }
        }
        TapHandler { enabled: row.canSend; onTapped: row.send() }
    }
}
