/*
 * Checks which QML messages count as runtime errors, and that such a message fails the test during
 * which it arrives. The classification is asked directly with sample lines, while the failures are
 * provoked by building small faulty QML objects and caught with gtest-spi, so the probing test
 * itself passes.
 */
#include "support/QmlWarningGuard.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Makes an object from QML text and returns it, so the engine's warnings arrive inside the test.
void makeFromQml(const char* text) {
    // One engine serves every probe and lives until the program ends.
    static QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(text, QUrl("qrc:/guard-probe.qml"));
    // Creating the object evaluates its bindings and runs onCompleted, so the warnings are raised
    // before this function returns and deletes the object.
    std::unique_ptr<QObject> made(component.create());
}
} // namespace

TEST(QmlWarningGuard, NamesTheRuntimeErrorsAndNothingElse) {
    struct Case {
        const char* message;
        bool error;
    } cases[] = {
        {"qrc:/Card.qml:12: TypeError: Property 'dismissPairing' of object NotchController(0x1) is not a function", true},
        {"qrc:/Card.qml:3: ReferenceError: agentName is not defined", true},
        {"qrc:/Card.qml:9: TypeError: Cannot read property 'id' of null", true},
        {"qrc:/Card.qml:4:5: QML Item: Binding loop detected for property \"height\"", true},
        {"qrc:/Card.qml:4: Unable to assign [undefined] to QString", false},
        {"[ondrel-notch] fullscreen=NO", false},
    };
    for (const Case& c : cases) EXPECT_EQ(QmlWarningGuard::isRuntimeError(c.message), c.error) << c.message;
}

TEST(QmlWarningGuard, ACallOfAMissingFunctionFailsTheTestThatMadeIt) {
    // The root Item has no parent, so the call on null raises a TypeError.
    EXPECT_NONFATAL_FAILURE(makeFromQml("import QtQuick\nItem { Component.onCompleted: parent.dismiss() }"),
                            "QML runtime error");
    // Each size is the other plus one, so the two bindings can never settle.
    EXPECT_NONFATAL_FAILURE(
        makeFromQml("import QtQuick\nItem { width: height + 1; height: width + 1 }"), "Binding loop detected");
}
