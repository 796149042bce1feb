/*
 * Hooks into Qt's message output and turns QML runtime errors into failures of the running
 * googletest test, then passes each message on to the handler installed before.
 */
#include "support/QmlWarningGuard.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <gtest/gtest.h>

namespace {
QtMessageHandler previousHandler = nullptr;

void guard(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg && QmlWarningGuard::isRuntimeError(message)
        && ::testing::UnitTest::GetInstance()->current_test_info() != nullptr)
        ADD_FAILURE() << "QML runtime error: " << message.toStdString();
    if (previousHandler) previousHandler(type, context, message);
}
} // namespace

namespace QmlWarningGuard {

bool isRuntimeError(const QString& message) {
    static const QStringList marks = {"TypeError", "ReferenceError", "is not a function",
                                      "Cannot read property", "Binding loop detected"};
    for (const QString& mark : marks)
        if (message.contains(mark)) return true;
    return false;
}

// Call it once per process: a second call would store guard() as its own previous handler, and the
// next message would recurse without end.
void install() { previousHandler = qInstallMessageHandler(guard); }

} // namespace QmlWarningGuard
