import QtQuick
import QtQuick.Controls.Basic

// A tooltip that shows its text as written: tooltips here carry engine names, which must never
// turn into markup (or make the app fetch an image they name).
ToolTip {
    id: tip
    delay: 600
    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.palette.toolTipText
    }
}
