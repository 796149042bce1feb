import QtQuick

// The row of a screen's buttons, centred, 10 apart.
Row {
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    spacing: 10
}
