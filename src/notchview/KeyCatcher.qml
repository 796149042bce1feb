import QtQuick

// Keeps the keyboard inside the notch panel while a card that answers keys is on screen, so
// esc, return and the arrows reach the controller's key rules. An all but invisible field behind
// the card: what is typed into it is never shown and never read.
TextInput {
    id: catcher
    objectName: "keyCatcher"
    opacity: 0.01
    color: "transparent"
    selectionColor: "transparent"
    cursorVisible: false
    cursorDelegate: Item {}

    // Each update asks for the focus on the next turn, and only when the field does not have it.
    function claim() { if (!activeFocus) claimLater.restart() }
    Timer {
        id: claimLater
        interval: 0
        onTriggered: if (catcher.visible && catcher.Window.window && !catcher.activeFocus) catcher.forceActiveFocus()
    }
    Component.onCompleted: claim()
    onVisibleChanged: if (visible) claim()
}
