import QtQuick
import QtWebEngine
import QtWebChannel
import Ondrel.Window

// The engine's web interface with its script bridge. One per open main window: it is made with
// the window's content and goes with it.
Item {
    id: root
    property url url
    property alias selectionTarget: coordinator.selectionTarget
    readonly property alias coordinator: coordinator

    onUrlChanged: coordinator.reloadIfChanged(url)

    WebViewCoordinator {
        id: coordinator
        objectName: "webViewCoordinator"
        onLoadRequested: (address) => web.url = address
        onScriptRequested: (script) => web.runJavaScript(script)
        onStopRequested: web.stop()
    }

    PageDialogs { id: dialogs }

    WebChannel { id: channel }

    WebEngineView {
        id: web
        objectName: "webEngineView"
        anchors.fill: parent
        backgroundColor: "#0A0B0D"
        webChannel: channel
        settings.errorPageEnabled: false

        onUrlChanged: coordinator.pageUrl = url
        onLoadingChanged: (info) => coordinator.loadingChanged(info)
        onRenderProcessTerminated: (status, exitCode) => coordinator.renderProcessTerminated()
        // Never a second web view: the address goes to the default browser.
        onNewWindowRequested: (request) => coordinator.openNewWindow(request.requestedUrl)
        // The main frame stays on the engine's origin; other addresses go to the browser.
        onNavigationRequested: (request) => {
            if (!coordinator.mayNavigate(request.url, request.isMainFrame))
                request.action = WebEngineNavigationRequest.IgnoreRequest
        }
        // The camera and the microphone, for the engine's own pages; nothing else.
        onFeaturePermissionRequested: (origin, feature) => {
            const media = feature === WebEngineView.MediaAudioCapture || feature === WebEngineView.MediaVideoCapture
                || feature === WebEngineView.MediaAudioVideoCapture
            grantFeaturePermission(origin, feature, media && coordinator.mayCaptureMedia(origin))
        }

        onJavaScriptDialogRequested: (request) => {
            request.accepted = true
            switch (request.type) {
            case JavaScriptDialogRequest.DialogTypeAlert:
                dialogs.alert(request.message, () => request.dialogAccept())
                break
            case JavaScriptDialogRequest.DialogTypeConfirm:
                dialogs.confirm(request.message, (ok) => ok ? request.dialogAccept() : request.dialogReject())
                break
            case JavaScriptDialogRequest.DialogTypeBeforeUnload:
                request.dialogAccept()
                break
            default: // text prompts are not offered
                request.dialogReject()
            }
        }
        onFileDialogRequested: (request) => {
            request.accepted = true
            dialogs.chooseFiles(request.mode, (files) => files.length > 0 ? request.dialogAccept(files) : request.dialogReject())
        }

        Component.onCompleted: {
            channel.registerObject(coordinator.bridgeName, coordinator.bridge)
            userScripts.insert(coordinator.userScript)
            coordinator.attach(root.url)
        }
    }
}
