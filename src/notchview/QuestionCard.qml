import QtQuick
import Ondrel.Notch 1.0

// An agent's questions, one at a time: numbered options, an "Other…" row with a free-text field,
// step dots for a card of several questions and, for multiple choice, a step button. Every
// action goes to the controller; question and option texts are agent output, drawn as plain text.
Item {
    id: card
    objectName: "questionCard"
    property Item view
    readonly property var state: view.state
    readonly property var ask: state.ask
    readonly property int step: state.askStep
    readonly property var question: ask !== undefined && step < ask.questions.length ? ask.questions[step] : undefined
    readonly property var options: question !== undefined ? question.options : []
    readonly property bool multi: question !== undefined && question.multi
    // The current question's picks as plain numbers.
    readonly property var picks: {
        const all = state.askPicks
        const current = step < all.length ? all[step] : []
        const out = []
        for (let i = 0; i < current.length; ++i) out.push(Number(current[i]))
        return out
    }
    readonly property var agent: ask !== undefined ? view.agentById(ask.agentId) : undefined
    readonly property color accent: view.accentOf(agent)

    function picked(index) { return picks.indexOf(index) >= 0 }
    function submitDraft() {
        view.controller.askSubmitCustom(view.askOtherDraft)
        view.askOtherDraft = ""
    }

    width: 470
    height: column.implicitHeight + 20

    // Keys reach the controller's rules while the card shows.
    KeyCatcher { anchors.fill: parent }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Qt.rgba(0, 0, 0, 0.96)
    }

    Column {
        id: column
        x: 12
        y: 10
        width: parent.width - 24
        spacing: 6

        Row {
            id: header
            width: parent.width
            spacing: 8
            AgentFaceView {
                width: 18
                height: 18
                anchors.verticalCenter: parent.verticalCenter
                avatar: card.agent ? card.agent.avatar : undefined
                busy: false
            }
            Text {
                objectName: "askQuestion"
                anchors.verticalCenter: parent.verticalCenter
                width: header.width - 26 - 8 - (counter.visible ? counter.width + 8 : 0) - 20
                text: card.question !== undefined ? card.question.question : ""
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 13
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Text {
                id: counter
                objectName: "askCounter"
                visible: card.ask !== undefined && card.ask.questions.length >= 2
                anchors.verticalCenter: parent.verticalCenter
                text: card.ask !== undefined ? (card.step + 1) + "/" + card.ask.questions.length : ""
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.45)
                font.pixelSize: 9
                font.bold: true
                font.family: "monospace"
            }
            Item {
                objectName: "askClose"
                width: 20
                height: 20
                anchors.verticalCenter: parent.verticalCenter
                NotchGlyph { anchors.centerIn: parent; width: 10; height: 10; symbol: "xmark"; color: Qt.rgba(1, 1, 1, 0.5) }
                MouseArea { anchors.fill: parent; onClicked: card.view.controller.dismissAsk() }
            }
        }

        Row {
            id: otherRow
            visible: card.state.askOtherOpen
            width: parent.width
            spacing: 6
            Rectangle {
                width: otherRow.width - 30
                height: Math.min(Math.max(field.contentHeight, field.font.pixelSize * 1.3), field.font.pixelSize * 1.3 * 4) + 12
                radius: 10
                color: Qt.rgba(1, 1, 1, 0.12)
                anchors.verticalCenter: parent.verticalCenter
                clip: true
                TextEdit {
                    id: field
                    objectName: "askField"
                    x: 10
                    y: 6
                    width: parent.width - 20
                    text: card.view.askOtherDraft
                    onTextChanged: if (card.view.askOtherDraft !== text) card.view.askOtherDraft = text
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
                anchors.verticalCenter: parent.verticalCenter
                color: card.accent
                opacity: enabledNow ? 1 : 0.4
                NotchGlyph { anchors.centerIn: parent; width: 11; height: 11; symbol: "arrow.up"; color: "black" }
                MouseArea { anchors.fill: parent; enabled: sendButton.enabledNow; onClicked: card.submitDraft() }
            }
            // The field takes the keyboard a moment after it comes up.
            onVisibleChanged: if (visible) focusDelay.restart()
            Component.onCompleted: if (visible) focusDelay.restart()
            Timer { id: focusDelay; interval: 50; onTriggered: field.forceActiveFocus() }
        }

        Repeater {
            model: card.state.askOtherOpen ? [] : card.options
            delegate: OptionRow {
                objectName: "askOption" + (index + 1)
                width: column.width
                number: index + 1
                label: modelData
                picked: card.picked(index)
                showCheck: card.multi && picked
                accent: card.accent
                onClicked: card.view.controller.askPick(index + 1)
            }
        }
        OptionRow {
            objectName: "askOtherRow"
            visible: card.options.length > 0 && !card.state.askOtherOpen
            width: column.width
            number: card.options.length + 1
            label: "Other…"
            other: true
            accent: card.accent
            onClicked: card.view.controller.askPick(card.options.length + 1)
        }

        Item {
            visible: card.multi
            width: parent.width
            height: stepButton.height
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
                    text: card.ask !== undefined && card.step + 1 < card.ask.questions.length ? "next (" + KeyNames.enter + ")" : "answer (" + KeyNames.enter + ")"
                    textFormat: Text.PlainText
                    color: "black"
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                }
                MouseArea { anchors.fill: parent; enabled: stepButton.enabledNow; onClicked: card.view.controller.askAdvance() }
            }
        }
    }
}
