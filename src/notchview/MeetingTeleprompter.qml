import QtQuick
import QtQuick.Controls.Basic
import Ondrel.Notch 1.0

// The live meeting under the notch: the recording state and clock, the transcript following its
// newest line, a grip to resize it, and pause/resume, reply and stop. It keeps no state of its own.
Item {
    id: prompter
    objectName: "meetingTeleprompter"
    property Item view
    readonly property var state: view.state
    readonly property var controller: view.controller
    readonly property var host: state.meetingHostAgent !== undefined ? view.agentById(state.meetingHostAgent) : undefined
    readonly property bool inert: state.meetingHostAgent !== undefined && view.model
                                  && view.model.brainPausedAgentIds.indexOf(state.meetingHostAgent) >= 0

    width: 460
    height: column.implicitHeight

    component SymbolButton: Item {
        id: symbolButton
        property string symbol
        property real size: 10
        property string tip
        signal clicked()
        implicitWidth: size + 6
        implicitHeight: size + 6
        NotchGlyph {
            anchors.centerIn: parent
            width: symbolButton.size
            height: symbolButton.size
            symbol: symbolButton.symbol
            color: Qt.rgba(1, 1, 1, 0.5)
        }
        MouseArea { id: symbolArea; anchors.fill: parent; hoverEnabled: true; onClicked: symbolButton.clicked() }
        NotchToolTip { text: symbolButton.tip; hovered: symbolArea.containsMouse }
    }
    component CapsuleButton: Rectangle {
        id: capsule
        property string title
        property string symbol
        property color textColor: "white"
        property real hPad: 11
        property string tip
        property bool enabled: true
        signal clicked()
        implicitWidth: label.implicitWidth + 2 * hPad
        implicitHeight: label.implicitHeight + 10
        radius: height / 2
        Row {
            id: label
            anchors.centerIn: parent
            spacing: 4
            NotchGlyph {
                width: 10
                height: 10
                anchors.verticalCenter: parent.verticalCenter
                symbol: capsule.symbol
                color: capsule.textColor
            }
            Text {
                text: capsule.title
                textFormat: Text.PlainText
                color: capsule.textColor
                font.pixelSize: 10
                font.weight: Font.DemiBold
            }
        }
        MouseArea {
            id: capsuleArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: if (capsule.enabled) capsule.clicked()
        }
        NotchToolTip { text: capsule.tip; hovered: capsuleArea.containsMouse }
    }

    component LineRow: Row {
        id: row
        property string time
        property string line
        property bool interim: false
        spacing: 6
        Text {
            visible: row.time !== ""
            text: row.time
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, row.interim ? 0.18 : 0.28)
            font.pixelSize: 9
            font.family: "monospace"
            topPadding: 2
        }
        Text {
            width: row.width - (row.time !== "" ? x : 0)
            text: row.interim ? row.line + " …" : row.line
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Qt.rgba(1, 1, 1, row.interim ? 0.45 : 0.85)
            font.pixelSize: 11
            font.italic: row.interim
        }
    }

    CardShadow { cornerRadius: 18; blur: 8; strength: 0.4; dy: 3 }
    Rectangle {
        id: background
        anchors.fill: parent
        radius: 18
        color: Qt.rgba(0, 0, 0, 0.96)
    }

    Column {
        id: column
        x: 12
        width: parent.width - 24
        topPadding: 12
        bottomPadding: 12
        spacing: 8

        Row {
            id: header
            objectName: "meetingHeader"
            width: parent.width
            spacing: 7
            RecordingDot { anchors.verticalCenter: parent.verticalCenter; paused: prompter.state.meetingPaused }
            Text {
                objectName: "meetingStateLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: prompter.state.meetingPaused ? "meeting paused" : "recording meeting"
                color: "white"
                font.pixelSize: 11
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "meetingClock"
                anchors.verticalCenter: parent.verticalCenter
                text: prompter.state.meetingElapsed
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.55)
                font.pixelSize: 10
                font.weight: Font.Medium
                font.family: "monospace"
            }
            Text {
                objectName: "meetingHostName"
                anchors.verticalCenter: parent.verticalCenter
                visible: prompter.host !== undefined
                text: prompter.host ? "· " + prompter.host.displayName : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                width: Math.min(implicitWidth, 160)
                color: Qt.rgba(1, 1, 1, 0.5)
                font.pixelSize: 10
            }
            Item {
                height: 1
                width: Math.max(0, header.width - x - folderButton.width - collapseButton.width - 2 * header.spacing)
            }
            SymbolButton {
                id: folderButton
                objectName: "meetingFolderButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: "arrow.down.circle"
                tip: "Open the meeting folder — audio segments + the transcript file"
                onClicked: prompter.controller.revealMeetingFolder()
            }
            SymbolButton {
                id: collapseButton
                objectName: "meetingCollapseButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: "chevron.up"
                size: 9
                onClicked: prompter.controller.toggleMeeting()
            }
        }

        // Rows are made only for the lines in view and reused as lines come and go: a new line is one
        // row more, never the whole transcript built again. The interim line is the footer.
        ListView {
            id: transcript
            objectName: "meetingTranscript"
            width: parent.width
            height: prompter.state.meetingHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            highlightFollowsCurrentItem: false
            ScrollIndicator.vertical: ScrollIndicator { }
            model: prompter.state.meetingLines
            reuseItems: true
            spacing: 5
            delegate: LineRow {
                objectName: "meetingLineRow"
                width: transcript.rowWidth
                time: model.time
                line: model.text
            }
            readonly property real rowWidth: width - 6
            readonly property bool hasInterim: prompter.state.meetingInterim !== undefined

            header: Item {
                width: transcript.rowWidth
                height: 2 + (placeholder.visible ? placeholder.implicitHeight : 0)
                Text {
                    id: placeholder
                    objectName: "meetingPlaceholder"
                    y: 2
                    visible: transcript.count === 0 && !transcript.hasInterim
                    text: "listening… speech appears here as it's transcribed"
                    color: Qt.rgba(1, 1, 1, 0.4)
                    font.pixelSize: 10
                    font.italic: true
                }
            }
            footer: Item {
                width: transcript.rowWidth
                height: (interimRow.visible ? interimRow.y + interimRow.height : 0) + 2
                LineRow {
                    id: interimRow
                    objectName: "meetingInterimRow"
                    y: transcript.count > 0 ? 5 : 0
                    width: parent.width
                    visible: transcript.hasInterim
                    interim: true
                    time: transcript.hasInterim ? prompter.state.meetingInterim.time : ""
                    line: transcript.hasInterim ? prompter.state.meetingInterim.text : ""
                }
            }

            // The glide to the newest line: 0.2 s, easing out, in steps of a twentieth of a second.
            // Each step redraws the whole transcript, and lines that come faster than a glide lasts
            // keep it stepping all along; a line's short move looks no smoother in more steps.
            Timer {
                id: follow
                interval: 50
                repeat: true
                triggeredOnStart: true
                property real from
                property real to
                property double startedAt
                function glide(from, to) {
                    stop()
                    follow.from = from
                    follow.to = to
                    startedAt = Date.now()
                    start()
                }
                onTriggered: {
                    const t = Math.min(1, (Date.now() - startedAt) / 200)
                    transcript.contentY = from + (to - from) * (1 - (1 - t) * (1 - t))
                    if (t >= 1) stop()
                }
            }
            // The view's exact end with the rows laid out, found by going there and coming back.
            function endY() {
                const from = contentY
                positionViewAtEnd()
                const end = contentY
                contentY = from
                return end
            }
            function followLine() {
                follow.stop()
                const end = endY()
                if (Math.abs(end - contentY) < 0.5) return
                follow.glide(contentY, end)
            }
            function followNow() {
                follow.stop()
                positionViewAtEnd()
            }
            Connections {
                target: prompter.controller
                // A counter of appended lines, not their number: that stops changing at the cap.
                function onMeetingLineAppended() { Qt.callLater(transcript.followLine) }
            }
            Connections {
                target: prompter.state
                function onMeetingInterimChanged() { if (transcript.hasInterim) Qt.callLater(transcript.followNow) }
            }
            Component.onCompleted: Qt.callLater(followNow)
        }
        Item {
            id: grip
            objectName: "meetingGrip"
            width: parent.width
            height: 8
            Rectangle {
                anchors.centerIn: parent
                width: 34
                height: 4
                radius: 2
                color: Qt.rgba(1, 1, 1, 0.22)
            }
            MouseArea {
                id: gripArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.SizeVerCursor
                property real startY: 0
                property bool dragging: false
                onPressed: (mouse) => { startY = mapToGlobal(mouse.x, mouse.y).y; dragging = false }
                onPositionChanged: (mouse) => {
                    if (!pressed) return
                    const translation = mapToGlobal(mouse.x, mouse.y).y - startY
                    if (!dragging && Math.abs(translation) < 2) return
                    dragging = true
                    prompter.controller.dragMeetingGrip(translation)
                }
                onReleased: { if (dragging) prompter.controller.endMeetingGripDrag(); dragging = false }
                onCanceled: { if (dragging) prompter.controller.endMeetingGripDrag(); dragging = false }
            }
            NotchToolTip { text: "Drag to resize the transcript"; hovered: gripArea.containsMouse && !gripArea.pressed }
        }

        Row {
            id: controls
            width: parent.width
            spacing: 8
            CapsuleButton {
                id: pauseButton
                objectName: "meetingPauseButton"
                title: prompter.state.meetingPaused ? "Resume" : "Pause"
                symbol: prompter.state.meetingPaused ? "play.fill" : "pause.fill"
                color: Qt.rgba(1, 1, 1, 0.14)
                onClicked: prompter.controller.controlMeeting(prompter.state.meetingPaused ? "resume" : "pause")
            }
            CapsuleButton {
                id: replyButton
                objectName: "meetingReplyButton"
                enabled: !prompter.inert
                title: prompter.inert ? "Reply paused" : "Reply"
                symbol: prompter.inert ? "hourglass" : "arrowshape.turn.up.left.fill"
                textColor: prompter.inert ? Qt.rgba(1, 1, 1, 0.4) : "white"
                color: Qt.rgba(1, 1, 1, prompter.inert ? 0.07 : 0.14)
                tip: !prompter.inert ? "Send a command to the agent with the transcript so far — the recording keeps going"
                     : (prompter.view.model.brainPausedReason !== undefined && prompter.view.model.brainPausedReason !== ""
                        ? prompter.view.model.brainPausedReason : "this agent's offline model is paused for the recording")
                onClicked: prompter.controller.replyToLiveMeeting()
            }
            Item {
                height: 1
                width: Math.max(0, controls.width - pauseButton.width - replyButton.width - stopButton.width - 3 * controls.spacing)
            }
            CapsuleButton {
                id: stopButton
                objectName: "meetingStopButton"
                title: "Stop"
                symbol: "stop.fill"
                textColor: "black"
                hPad: 12
                color: Qt.rgba(1, 0.42, 0.42, 1)
                onClicked: prompter.controller.controlMeeting("stop")
            }
        }
    }
}
