#pragma once
#include <QString>

// A QML runtime error is a fault in the view, even when the test's own assertions hold: each
// TypeError, ReferenceError, call of a non-function, read of a missing property or binding loop
// that Qt reports while a test runs fails that test. Messages still reach the console.
namespace QmlWarningGuard {
void install();
// True for the messages the guard fails a test on.
bool isRuntimeError(const QString& message);
} // namespace QmlWarningGuard
