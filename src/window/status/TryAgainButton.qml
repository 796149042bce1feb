import QtQuick

// Clears the supervisor's failure flags and runs its start sequence again.
CoverButton {
    property var engine
    objectName: "tryAgainButton"
    kind: "prominent"
    text: "Try again"
    symbol: "arrow.clockwise"
    onClicked: if (engine) engine.recheck()
}
