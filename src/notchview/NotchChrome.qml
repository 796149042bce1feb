import QtQuick
import Ondrel.Notch 1.0

// The black band joined to a camera housing: collapsed it is the notch made wider, in input mode
// it grows to 474 and holds the input row under the housing. Its wings' contents come from the
// presence work; the frame, its shape and its taps are here.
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

    Loader {
        id: inputRow
        active: chrome.inputMode
        height: item ? item.height : 0
        sourceComponent: InputCapsule { view: chrome.view }
        anchors.top: parent.top
        anchors.topMargin: chrome.state.notchH
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 11
        anchors.rightMargin: 11
    }
}
