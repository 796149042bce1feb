import QtQuick
import QtQuick.Window

// The main window "main". Its content exists only while it is shown, so closing the window
// frees the web view and reopening builds it afresh.
Window {
    id: mainWindow
    objectName: "main"
    // The content under the toolbar is never smaller than 380 × 480.
    readonly property int toolbarHeight: 38
    width: 1040
    height: 720
    minimumWidth: 380
    minimumHeight: 480 + toolbarHeight
    visible: false
    title: "ondrel"
    color: "#0A0B0D"

    Loader {
        id: content
        anchors.fill: parent
        active: mainWindow.visible
        source: "qrc:/qml/window/RootView.qml"
    }
}
