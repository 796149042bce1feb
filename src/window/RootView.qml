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

        property bool lastLoadFailed: false
        onLoadingChanged: (info) => {
            if (info.status === WebEngineView.LoadFailedStatus) lastLoadFailed = true
            else if (info.status === WebEngineView.LoadSucceededStatus) lastLoadFailed = false
        }
    }

    // The page may have been asked for before the local engine answered: load it again once it does.
    Connections {
        target: engineController
        function onHealthyChanged() {
            if (engineController.healthy && web.lastLoadFailed) web.reload()
        }
    }
}
