import QtQuick
import QtWebEngine

// The main window's content: the engine's web interface at the settings' current address.
Item {
    id: root

    WebEngineView {
        id: web
        objectName: "webView"
        anchors.fill: parent
        backgroundColor: "#141518"
        url: appSettings.currentURL
    }
}
