#include "window/WebEngineSetup.h"

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>
#include <QtWebEngineQuick>
#include <unistd.h>

namespace {

QtMessageHandler forwarded = nullptr;
bool sandboxDisabledHere = false;

// Qt WebEngine 6.4 registers three of its types for QML in a way Qt itself warns about at every
// start; nothing of ours can mend or use that, so the console is spared it.
bool isWebEngineRegistrationNoise(const QString& message) {
    static const QString tail =
        QStringLiteral(" is neither a QObject, nor default- and copy-constructible. You should not use it as a QML type.");
    if (!message.endsWith(tail)) return false;
    const QString type = message.chopped(tail.size());
    return type == QLatin1String("QWebEngineCertificateError") || type == QLatin1String("QWebEngineFullScreenRequest") ||
           type == QLatin1String("QWebEngineLoadingInfo");
}

void withoutWebEngineNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && isWebEngineRegistrationNoise(message)) return;
    if (type == QtInfoMsg && sandboxDisabledHere && message == QLatin1String("Sandboxing disabled by user.")) return;
    forwarded(type, context, message);
}

} // namespace

namespace WebEngineSetup {

void beforeApplication() {
    // Chromium's sandbox refuses to start as root; users never run as root, a root test box does.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        sandboxDisabledHere = true;
    }
    // The web engine's description of its set-up at every start, for its developers; QT_LOGGING_RULES
    // brings it back.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    if (!forwarded) forwarded = qInstallMessageHandler(withoutWebEngineNoise);
    QtWebEngineQuick::initialize();
}

} // namespace WebEngineSetup
