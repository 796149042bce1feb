import QtQuick
import Ondrel.Window

// The main window's whole content: the toolbar, and under it the engine's web interface edge to
// edge on the near-black ground, with at most one status screen laid over it for a local engine
// that is not ready.
Item {
    id: root
    readonly property color ground: "#0A0B0D"
    readonly property int minimumContentWidth: 380
    readonly property int minimumContentHeight: 480
    readonly property alias toolbarHeight: toolbar.height

    Component.onCompleted: mainWindowHost.contentCompleted()

    EngineToolbar {
        id: toolbar
        objectName: "toolbar"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        engine: engineController
        settings: appSettings
        agents: agentsModel
        onMenuBarWindowRequested: mainWindowHost.requestMenuBarWindow()
    }

    Item {
        id: content
        objectName: "content"
        anchors { left: parent.left; right: parent.right; top: toolbar.bottom; bottom: parent.bottom }

        Rectangle { anchors.fill: parent; color: root.ground }

        // The web engine's start is the slowest part of the window's, so the view is made as soon
        // as the scene graph has taken in the content's first frame: the toolbar and any status
        // screen are drawn without waiting for it.
        Loader {
            id: webLoader
            objectName: "webViewLoader"
            anchors.fill: parent
            active: mainWindowHost.contentFrameShown
            sourceComponent: Component {
                WebView {
                    objectName: "webView"
                    url: appSettings.currentURL
                    selectionTarget: agentsModel
                }
            }
        }

        StatusScreenChoice {
            id: choice
            objectName: "statusScreenChoice"
            settings: appSettings
            engine: engineController
        }

        StatusOverlay {
            id: overlay
            objectName: "statusOverlay"
            anchors.fill: parent
            engine: engineController
            settings: appSettings
            choice: choice
        }
    }
}
