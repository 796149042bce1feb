#include "window/WebEngineSetup.h"

#include <QtGlobal>
#include <QtWebEngineQuick>
#include <unistd.h>

namespace WebEngineSetup {

void beforeApplication() {
    // Chromium's sandbox refuses to start as root; users never run as root, a root test box does.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QtWebEngineQuick::initialize();
}

} // namespace WebEngineSetup
