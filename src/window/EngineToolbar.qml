import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel.Window

// The main window's toolbar: feature request, then the local engine's dot, word and controls.
Rectangle {
    id: bar
    property alias engine: model.engine
    property alias settings: model.settings
    property alias agents: model.agents
    readonly property alias model: model
    signal menuBarWindowRequested()

    readonly property color primary: "#E6E9EC"
    readonly property color secondary: Qt.rgba(0.92, 0.92, 0.96, 0.55)
    readonly property real captionSize: 10

    implicitHeight: 38
    color: "#17181C"

    EngineToolbarModel {
        id: model
        objectName: "engineToolbar"
        onMenuBarWindowRequested: bar.menuBarWindowRequested()
    }

    Rectangle { // the hairline under the toolbar
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: "#0A0B0D"
    }

    RowLayout {
        anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
        spacing: 6

        GlyphButton { // offered only where the desktop shows no tray item
            objectName: "menuBarWindowButton"
            visible: !model.trayAvailable
            symbol: "menubar.rectangle"
            tooltip: "Open the ondrel menu"
            onClicked: model.openMenuBarWindow()
        }

        AbstractButton {
            id: featureButton
            objectName: "featureRequestButton"
            hoverEnabled: true
            focusPolicy: Qt.NoFocus
            leftPadding: 6
            rightPadding: 6
            topPadding: 4
            bottomPadding: 4
            Accessible.name: "Request a feature"
            background: Rectangle {
                radius: 6
                color: bar.primary
                opacity: featureButton.pressed ? 0.16 : featureButton.hovered ? 0.08 : 0
            }
            contentItem: Row {
                spacing: 5
                Glyph { anchors.verticalCenter: parent.verticalCenter; symbol: "lightbulb"; color: bar.primary }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Request a feature"
                    color: bar.primary
                    font.pointSize: bar.captionSize
                }
            }
            PlainToolTip {
                objectName: "toolTip"
                visible: featureButton.hovered
                text: "Suggest something ondrel should do"
            }
            onClicked: model.requestFeature()
        }

        Rectangle { // divider between the feature request and the engine group
            Layout.preferredWidth: 1
            Layout.preferredHeight: 16
            color: Qt.rgba(1, 1, 1, 0.14)
        }

        RowLayout {
            objectName: "engineGroup"
            spacing: 8
            Layout.leftMargin: 8
            Layout.rightMargin: 6

            Rectangle {
                id: dot
                objectName: "statusDot"
                implicitWidth: 8
                implicitHeight: 8
                radius: 4
                color: model.up ? "#30D158" : model.starting ? "#FFD60A" : bar.secondary
                // While starting the dot swings between full and 0.35 opacity, 0.7 s each way
                // (ease in and out), in a few steps a second: see SteppedClock.
                SteppedClock {
                    id: pulseClock
                    objectName: "pulseClock"
                    periodMs: 1400
                    running: model.starting
                }
                readonly property real pulse: {
                    const half = pulseClock.phase < 0.5
                    const t = half ? pulseClock.phase * 2 : pulseClock.phase * 2 - 1
                    const eased = t < 0.5 ? 2 * t * t : 1 - Math.pow(-2 * t + 2, 2) / 2
                    return half ? 1 - 0.65 * eased : 0.35 + 0.65 * eased
                }
                opacity: model.starting ? pulse : 1
            }

            Text {
                textFormat: Text.PlainText
                objectName: "statusWord"
                text: model.statusWord
                color: bar.primary
                font.family: "DejaVu Sans Mono"
                font.pointSize: bar.captionSize
            }

            Row {
                spacing: 0
                GlyphButton {
                    objectName: "startStopButton"
                    symbol: model.running ? "stop.fill" : "play.fill"
                    tooltip: model.running ? "Stop the engine" : "Start the engine"
                    onClicked: model.toggleEngine()
                }
                GlyphButton {
                    objectName: "recordMeetingButton"
                    symbol: "record.circle"
                    tooltip: "Record a meeting for the agent open in the window"
                    onClicked: model.recordMeeting()
                }
                GlyphButton {
                    objectName: "settingsButton"
                    symbol: "gearshape"
                    tooltip: "Settings — network, secrets, power, logs"
                    onClicked: model.openSettings()
                }
            }
        }
    }
}
