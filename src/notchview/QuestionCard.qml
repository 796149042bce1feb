import QtQuick
import QtQuick.Layouts
import Ondrel.Notch 1.0

// An agent's questions, one at a time: numbered options, an "Other…" row with a free-text field,
// a step counter for a card of several questions and, for multiple choice, a step button. Every
// action goes to the controller; question and option texts are agent output, drawn as plain text.
// Options beyond the card's height scroll inside it; the field keeps its caret in view.
DecisionCardFrame {
    id: card
    objectName: "questionCard"
    property Item view
    property var ask
    readonly property var state: view.state
    readonly property int step: state.askStep
    readonly property var question: step < ask.questions.length ? ask.questions[step] : undefined
    readonly property var options: question !== undefined ? question.options : []
    readonly property bool multi: question !== undefined && question.multi
    readonly property bool otherOpen: state.askOtherOpen
    // The current question's picks as plain numbers.
    readonly property var picks: {
        const all = state.askPicks
        const current = step < all.length ? all[step] : []
        const out = []
        for (let i = 0; i < current.length; ++i) out.push(Number(current[i]))
        return out
    }
    readonly property var agent: view.agentById(ask.agentId)
    readonly property color accent: view.accentOf(agent)
    spacing: 6

    function picked(index) { return picks.indexOf(index) >= 0 }
    function submitDraft() {
        view.controller.askSubmitCustom(view.askOtherDraft)
        view.askOtherDraft = ""
    }

    // Keys reach the controller's rules while the card shows.
    behind: KeyCatcher { anchors.fill: parent }

    header: RowLayout {
        width: card.contentWidth
        spacing: 8
        AgentFaceView {
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            avatar: card.agent ? card.agent.avatar : undefined
            busy: false
        }
        Text {
            id: questionText
            objectName: "askQuestion"
            Layout.fillWidth: true
            text: card.question !== undefined ? card.question.question : ""
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 13
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            HoverHandler { id: questionHover; enabled: questionText.truncated }
            NotchToolTip {
                text: questionText.truncated ? questionText.text : ""
                hovered: questionHover.hovered
                maxWidth: 520
            }
        }
        Text {
            id: counter
            objectName: "askCounter"
            visible: card.ask.questions.length >= 2
            text: (card.step + 1) + "/" + card.ask.questions.length
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.45)
            font.pixelSize: 9
            font.bold: true
            font.family: "monospace"
        }
        EscX { objectName: "askClose"; onClicked: card.view.controller.dismissAsk() }
    }

    // The free-text field: it grows with its lines up to the room the card has, then scrolls to
    // keep the caret in view.
    Row {
        id: otherRow
        visible: card.otherOpen
        width: card.bodyWidth
        spacing: 6
        Rectangle {
            id: fieldBox
            readonly property real lineHeight: fieldMetrics.lineSpacing
            width: otherRow.width - 30
            height: Math.max(lineHeight + 12, Math.min(field.contentHeight + 12, card.scroller.height))
            radius: 10
            color: Qt.rgba(1, 1, 1, 0.12)
            FontMetrics { id: fieldMetrics; font.pixelSize: 12 }
            Flickable {
                id: fieldView
                objectName: "askFieldView"
                x: 10
                y: 6
                width: parent.width - 20
                height: parent.height - 12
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
                    objectName: "askField"
                    width: fieldView.width
                    text: card.view.askOtherDraft
                    onTextChanged: if (card.view.askOtherDraft !== text) card.view.askOtherDraft = text
                    onCursorRectangleChanged: fieldView.follow(cursorRectangle)
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    color: "white"
                    font.pixelSize: 12
                    onActiveFocusChanged: card.view.askOtherFocused = activeFocus
                    Keys.onPressed: (event) => {
                        if (event.key === Qt.Key_Escape) {
                            event.accepted = true
                            if (card.options.length > 0) card.state.askOtherOpen = false
                            else card.view.controller.dismissAsk()
                        } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                   && !(event.modifiers & Qt.ShiftModifier)) {
                            event.accepted = true
                            card.submitDraft()
                        }
                    }
                }
            }
            Text {
                x: 10
                y: 6
                visible: card.view.askOtherDraft.length === 0
                text: "type your answer…"
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.45)
                font.pixelSize: 12
            }
        }
        Rectangle {
            id: sendButton
            objectName: "askSend"
            readonly property bool enabledNow: card.view.askOtherDraft.replace(/[ \t]/g, "").length > 0
            width: 24
            height: 24
            radius: 12
            color: card.accent
            opacity: enabledNow ? 1 : 0.4
            NotchGlyph { anchors.centerIn: parent; width: 11; height: 11; symbol: "arrow.up"; color: "black" }
            MouseArea { anchors.fill: parent; enabled: sendButton.enabledNow; onClicked: card.submitDraft() }
        }
        // The field takes the keyboard a moment after it comes up.
        function focusSoon() { if (visible) focusDelay.restart() }
        onVisibleChanged: focusSoon()
        Component.onCompleted: focusSoon()
        Timer { id: focusDelay; interval: 50; onTriggered: field.forceActiveFocus() }
    }

    Column {
        visible: !card.otherOpen
        width: card.bodyWidth
        spacing: 4
        Repeater {
            model: card.otherOpen ? [] : card.options
            delegate: OptionRow {
                objectName: "askOption" + (index + 1)
                width: card.bodyWidth
                number: index + 1
                label: modelData
                tip: modelData
                picked: card.picked(index)
                showCheck: card.multi && picked
                accent: card.accent
                onClicked: card.view.controller.askPick(index + 1)
            }
        }
        OptionRow {
            objectName: "askOtherRow"
            visible: card.options.length > 0 && !card.otherOpen
            width: card.bodyWidth
            number: card.options.length + 1
            label: "Other…"
            other: true
            accent: card.accent
            onClicked: card.view.controller.askPick(card.options.length + 1)
        }
    }

    footer: Item {
        visible: card.multi
        width: card.contentWidth
        height: visible ? stepButton.height : 0
        Rectangle {
            id: stepButton
            objectName: "askStepButton"
            readonly property bool enabledNow: card.picks.length > 0
            anchors.right: parent.right
            width: stepText.implicitWidth + 20
            height: stepText.implicitHeight + 8
            radius: height / 2
            color: card.accent
            opacity: enabledNow ? 1 : 0.4
            Text {
                id: stepText
                anchors.centerIn: parent
                text: card.step + 1 < card.ask.questions.length ? "next (" + KeyNames.enter + ")" : "answer (" + KeyNames.enter + ")"
                textFormat: Text.PlainText
                color: "black"
                font.pixelSize: 10
                font.weight: Font.DemiBold
            }
            MouseArea { anchors.fill: parent; enabled: stepButton.enabledNow; onClicked: card.view.controller.askAdvance() }
        }
    }
}
