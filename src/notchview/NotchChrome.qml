import QtQuick
import QtQuick.Controls.Basic
import Ondrel.Notch 1.0

// The black band joined to a camera housing: collapsed it is the notch made wider, with the top
// agent's face and marks in the left wing and one status item and the health mark in the right;
// in input mode it grows to 474 and holds the input row under the housing. It only draws state;
// every tap goes to the controller.
Item {
    id: chrome
    objectName: "notchChrome"
    property Item view
    readonly property var state: view.state
    readonly property bool inputMode: view.inputMode

    // The same rule as the controller's content size, so both agree.
    readonly property real extraWidth: {
        state.engineFlash; state.healthCount; state.wing; state.mode; state.hasNotch; view.model.onTopAgent
        return view.controller.activityExtraWidth()
    }
    readonly property var topAgent: view.model ? view.model.onTopAgent : undefined
    readonly property bool hasTop: topAgent !== undefined && topAgent !== null
    readonly property bool busy: state.thinking || (hasTop && NotchInputRules.busy(topAgent.status))
    readonly property real faceSize: NotchChromeRules.faceSize(state.notchH)
    readonly property bool offline: hasTop && topAgent.hostOffline === true
    readonly property var activity: hasTop ? state.wing[topAgent.id] : undefined
    readonly property bool hasActivity: activity !== undefined && NotchChromeRules.hasActivityFor(activity)
    readonly property bool recording: hasTop && state.meetingAgents.indexOf(topAgent.id) >= 0
    readonly property bool engineFlashOn: state.engineFlash !== undefined
    readonly property string rightItem: NotchChromeRules.rightWingItem(engineFlashOn, recording, state.wingFlash,
                                                                       hasActivity, hasTop)

    width: inputMode ? 474 : (state.wingsOut ? 84 : 0) + state.notchW + extraWidth + 18
    height: inputMode ? state.notchH + inputRow.height + 2 : state.notchH
    Behavior on width { SpringAnimation { spring: chrome.view.motion.spring; damping: chrome.view.motion.damping; epsilon: 0.25 } }
    Behavior on height { SpringAnimation { spring: chrome.view.motion.spring; damping: chrome.view.motion.damping; epsilon: 0.25 } }

    NotchFlexShape {
        id: outline
        anchors.fill: parent
        topFillet: 9
        bottomR: 13
    }

    MouseArea {
        anchors.fill: parent
        onClicked: if (!chrome.inputMode) chrome.view.controller.setMode(Notch.NotchMode.input)
    }

    // The input row is made once, ahead of its first opening, and kept: opening it only shows it.
    Timer { running: true; interval: 0; onTriggered: inputRow.made = true }
    Loader {
        id: inputRow
        property bool made: false
        active: chrome.inputMode || made
        visible: chrome.inputMode
        height: item && visible ? item.height : 0
        sourceComponent: InputCapsule { view: chrome.view }
        anchors.top: parent.top
        anchors.topMargin: chrome.state.notchH
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 11
        anchors.rightMargin: 11
    }

    // The wings, collapsed only: faded out while the wings are in.
    Item {
        id: wings
        objectName: "chromeWings"
        visible: !chrome.inputMode
        anchors.fill: parent
        opacity: chrome.state.wingsOut ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 250 } }

        Row {
            id: leftWing
            anchors.verticalCenter: parent.verticalCenter
            x: (42 - chrome.faceSize) * 0.5 + 7
            spacing: 0

            Item {
                width: chrome.faceSize
                height: chrome.faceSize
                anchors.verticalCenter: parent.verticalCenter
                Loader {
                    anchors.fill: parent
                    // A new busy face each time the agent turns busy: its flicker starts anew.
                    sourceComponent: chrome.busy ? busyFace : restingFace
                }
                Rectangle {
                    objectName: "attentionDot"
                    visible: chrome.hasTop && chrome.topAgent.needsAttention === true && !chrome.busy
                    width: 5
                    height: 5
                    radius: 2.5
                    color: "#FF453A"
                    x: parent.width - width / 2 + 3
                    y: -4
                }
            }
            Item {
                objectName: "offlineGlobe"
                opacity: chrome.offline ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 200 } }
                readonly property real size: Math.max(chrome.faceSize - 8, 8)
                width: chrome.offline ? size + 4 : 0
                height: size + 2
                anchors.verticalCenter: parent.verticalCenter
                OfflineGlobe { x: 3; size: parent.size; anchors.verticalCenter: parent.verticalCenter }
                HoverHandler { id: globeHover }
                NotchToolTip { text: NotchChromeRules.offlineTip(chrome.topAgent); hovered: globeHover.hovered }
            }
            Item {
                objectName: "stickyCount"
                readonly property bool on: chrome.state.sticky.length > 0
                opacity: on ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 200 } }
                width: on ? 4 + capsule.width : 0
                height: capsule.height
                anchors.verticalCenter: parent.verticalCenter
                Rectangle {
                    id: capsule
                    x: 4
                    width: count.implicitWidth + 7
                    height: count.implicitHeight + 2
                    radius: height / 2
                    color: "transparent"
                    border.width: 0.5
                    border.color: Qt.rgba(1, 0.84, 0.04, 0.4)
                    Text {
                        id: count
                        anchors.centerIn: parent
                        text: String(chrome.state.sticky.length)
                        textFormat: Text.PlainText
                        font.pixelSize: 8
                        font.bold: true
                        font.family: "monospace"
                        color: Qt.rgba(1, 0.84, 0.04, 0.85)
                    }
                }
                MouseArea { anchors.fill: parent; onClicked: chrome.view.controller.setMode(Notch.NotchMode.input) }
                HoverHandler { id: stickyHover }
                NotchToolTip { text: NotchChromeRules.stickyTip(chrome.state.sticky.length); hovered: stickyHover.hovered }
            }
        }

        Row {
            id: rightWing
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            anchors.rightMargin: 13
            spacing: 0
            Loader {
                id: rightItem
                objectName: "rightWingItem"
                anchors.verticalCenter: parent.verticalCenter
                property string kind: chrome.rightItem
                sourceComponent: kind === "engine" ? engineItem
                               : kind === "recording" ? recordingItem
                               : kind === "activity" ? activityItem
                               : kind === "record" ? recordItem : null
                onLoaded: { item.scale = 0.85; item.opacity = 0; popIn.restart() }
                ParallelAnimation {
                    id: popIn
                    NumberAnimation { target: rightItem.item; property: "scale"; to: 1; duration: 220; easing.type: Easing.OutCubic }
                    NumberAnimation { target: rightItem.item; property: "opacity"; to: 1; duration: 220 }
                }
            }
            Item {
                objectName: "healthTriangle"
                readonly property bool on: chrome.state.healthCount >= 1
                opacity: on ? 1 : 0
                scale: on ? 1 : 0.85
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 220 } }
                Behavior on scale { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
                width: on ? 8 + 11 : 0
                height: 11
                anchors.verticalCenter: parent.verticalCenter
                NotchGlyph { x: 8; width: 11; height: 11; symbol: "exclamationmark.triangle.fill"; color: "#FFD60A" }
                MouseArea { anchors.fill: parent; onClicked: chrome.view.controller.openHealthFix() }
                HoverHandler { id: healthHover }
                NotchToolTip { text: NotchChromeRules.healthTip(chrome.state.healthTitle); hovered: healthHover.hovered }
            }
        }
    }

    // Input mode: the reply mark and the engine flash beside the housing, over the band.
    Item {
        objectName: "inputOverlay"
        visible: chrome.inputMode
        x: 21
        width: parent.width - 42
        height: chrome.state.notchH
        Row {
            objectName: "chromeReplyMark"
            opacity: chrome.state.replyTo !== undefined ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            NotchGlyph { width: 9; height: 9; anchors.verticalCenter: parent.verticalCenter; symbol: "arrowshape.turn.up.left.fill"; color: chrome.view.activeAccent }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "reply"
                textFormat: Text.PlainText
                font.pixelSize: 9
                font.weight: Font.DemiBold
                color: chrome.view.activeAccent
            }
        }
        EngineBadge {
            opacity: chrome.engineFlashOn ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            kind: chrome.engineFlashOn ? chrome.state.engineFlash : ""
        }
    }

    Component {
        id: busyFace
        BusyNoiseFace { palette: NotchChromeRules.paletteFor(chrome.topAgent) }
    }
    Component {
        id: restingFace
        AgentFaceView {
            avatar: chrome.hasTop ? chrome.topAgent.avatar : undefined
            busy: false
            animated: true
            opacity: chrome.offline ? 0.5 : 1
        }
    }
    Component {
        id: engineItem
        EngineBadge { kind: chrome.engineFlashOn ? chrome.state.engineFlash : "" }
    }
    Component {
        id: recordingItem
        Item {
            objectName: "recordingControl"
            width: 26
            height: 26
            RecordingDot {
                anchors.centerIn: parent
                paused: chrome.state.meetingPaused && chrome.state.meetingHostAgent === chrome.topAgent.id
            }
            MouseArea { anchors.fill: parent; onClicked: chrome.view.controller.toggleMeeting() }
            HoverHandler { id: recordingHover }
            NotchToolTip { text: "Meeting recording — tap for the live transcript & controls"; hovered: recordingHover.hovered }
        }
    }
    Component {
        id: activityItem
        WingIndicator { activity: chrome.activity }
    }
    Component {
        id: recordItem
        Item {
            objectName: "recordButton"
            width: 26
            height: 26
            NotchGlyph { anchors.centerIn: parent; width: 12; height: 12; symbol: "record.circle"; color: Qt.rgba(1, 1, 1, 0.32) }
            MouseArea { anchors.fill: parent; onClicked: chrome.view.controller.startMeetingCapture() }
            HoverHandler { id: recordHover }
            NotchToolTip { text: "Record a meeting for this agent"; hovered: recordHover.hovered }
        }
    }
}
