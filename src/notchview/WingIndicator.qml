import QtQuick
import QtQuick.Controls.Basic
import Ondrel.Notch 1.0

// The right wing's activity: running sub-agents, else the task list's progress, else the running
// tool calls.
Row {
    id: indicator
    objectName: "wingIndicator"
    property var activity
    readonly property var shown: NotchChromeRules.indicatorFor(activity)
    readonly property string kind: shown.kind
    readonly property color tint: kind === "subs" ? "#64D2FF"
                                : kind === "todos" && shown.complete ? "#30D158" : Qt.rgba(1, 1, 1, 0.8)
    spacing: 2

    NotchGlyph {
        visible: indicator.kind === "subs" || indicator.kind === "tools"
        anchors.verticalCenter: parent.verticalCenter
        width: 9
        height: 9
        symbol: indicator.kind === "subs" ? "person.2.fill" : "wrench.and.screwdriver.fill"
        color: indicator.tint
    }
    Text {
        objectName: "wingCount"
        visible: text.length > 0
        anchors.verticalCenter: parent.verticalCenter
        text: indicator.shown.text || ""
        textFormat: Text.PlainText
        font.pixelSize: 9 // 8.5 rounded
        font.bold: true
        font.family: "monospace"
        color: indicator.tint
    }
    HoverHandler { id: hover }
    NotchToolTip { text: indicator.shown.tip || ""; hovered: hover.hovered && indicator.kind !== "" }
}
