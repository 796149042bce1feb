import QtQuick
import QtQuick.Window

// The main window "main". Its content exists only while it is shown, so closing the window
// frees the web view and reopening builds it afresh.
Window {
    id: mainWindow
    objectName: "main"
    width: 1040
    height: 720
    minimumWidth: 380
    minimumHeight: 480
    visible: false
    title: "ondrel"
    color: "#141518"

    Loader {
        id: content
        anchors.fill: parent
        active: mainWindow.visible
        source: "qrc:/qml/window/RootView.qml"
    }
}
