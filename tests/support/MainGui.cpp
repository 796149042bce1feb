#include "support/QmlWarningGuard.h"
#include "support/TestEnvironment.h"
#include "window/DarkAppearance.h"
#include "window/WebEngineSetup.h"

#include <QApplication>
#include <gmock/gmock.h>

int main(int argc, char** argv) {
    // Real windows under Xvfb when a display is there; offscreen otherwise (a developer's quick run).
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleMock(&argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ondrel"));
    WebEngineSetup::beforeApplication();
    QApplication app(argc, argv);
    TestEnvironment::setUpProcess();
    QmlWarningGuard::install();
    DarkAppearance::apply();
    return RUN_ALL_TESTS();
}
