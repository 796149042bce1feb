#include "window/QmlAlertPresenter.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Searches the drawn tree: a Repeater's delegates are not QObject children of anything found.
QQuickItem* findItem(QQuickItem* from, const QString& name) {
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}
QQuickItem* item(QQuickWindow* window, const QString& name) { return findItem(window->contentItem(), name); }

QPoint centreOf(QQuickItem* target) {
    QQuickTest::qWaitForPolish(target->window());
    return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
}

// Runs `act` on the alert once it is on screen, from inside the presenter's wait.
void whenShown(QmlAlertPresenter& presenter, std::function<void(QQuickWindow*)> act) {
    QObject::connect(&presenter, &QmlAlertPresenter::shown, &presenter, [act](QQuickWindow* alert) {
        QTimer::singleShot(0, alert, [alert, act] {
            if (!QTest::qWaitForWindowExposed(alert, 5000)) ADD_FAILURE() << "alert never shown";
            QTest::qWait(50); // one frame drawn
            act(alert);
            // A step that failed to answer must not leave the test waiting for ever.
            QTimer::singleShot(5000, alert, [alert] { alert->close(); });
        });
    }, Qt::SingleShotConnection);
}

// Keys reach the alert only while it is the active window. Other test programs' windows on the same
// display (no window manager) take the focus when they start, so it is asked for again when lost.
void press(QQuickWindow* alert, Qt::Key key) {
    for (int attempt = 0; attempt < 10 && !alert->isActive(); ++attempt) {
        alert->requestActivate();
        if (QTest::qWaitForWindowActive(alert, 1000)) break;
    }
    EXPECT_TRUE(alert->isActive());
    QTest::keyClick(alert, key);
}

// With ONDREL_SCREENSHOTS set, each alert is saved there to be looked at.
void keepScreenshot(QQuickWindow* alert, const QString& name) {
    const QString dir = qEnvironmentVariable("ONDREL_SCREENSHOTS");
    if (!dir.isEmpty()) alert->grabWindow().save(QDir(dir).filePath(name + ".png"));
}

} // namespace

TEST(QmlAlertPresenter, ConfirmationShowsItsTextsAndAnswersTheClickedButton) {
    QmlAlertPresenter presenter;
    QString message, informative;
    QColor destructiveColour;
    whenShown(presenter, [&](QQuickWindow* alert) {
        ASSERT_TRUE(item(alert, "message") && item(alert, "informativeText"));
        message = item(alert, "message")->property("text").toString();
        informative = item(alert, "informativeText")->property("text").toString();
        QQuickItem* uninstall = item(alert, "button0");
        QQuickItem* cancel = item(alert, "button1");
        ASSERT_TRUE(uninstall && cancel);
        EXPECT_EQ(uninstall->property("text").toString(), "Uninstall & Move to Trash");
        // The first button on the right, the destructive one drawn red.
        EXPECT_GT(centreOf(uninstall).x(), centreOf(cancel).x());
        destructiveColour = alert->grabWindow().pixelColor(centreOf(uninstall) + QPoint(0, 9));
        keepScreenshot(alert, "uninstall-confirm");
        QTest::mouseClick(alert, Qt::LeftButton, {}, centreOf(cancel));
    });
    const int choice = presenter.confirm("Uninstall ondrel?", "Removes the app, its settings, caches, keychain items "
                                         "and the login item. Your agents' data in the ondrel folder of your home "
                                         "folder is kept.",
                                         {"Uninstall & Move to Trash", "Cancel"}, 0);
    EXPECT_EQ(choice, 1);
    EXPECT_EQ(message, "Uninstall ondrel?");
    EXPECT_TRUE(informative.startsWith("Removes the app"));
    EXPECT_GT(destructiveColour.red(), 150);
    EXPECT_LT(destructiveColour.green(), 110);
    EXPECT_EQ(presenter.window(), nullptr); // closed again
}

TEST(QmlAlertPresenter, KeysNeverPickTheDestructiveButton) {
    QmlAlertPresenter presenter;
    whenShown(presenter, [](QQuickWindow* alert) {
        press(alert, Qt::Key_Return); // the destructive first button is not the default
        QTest::qWait(50);
        EXPECT_TRUE(alert->isVisible());
        press(alert, Qt::Key_Escape);
    });
    EXPECT_EQ(presenter.confirm("Uninstall ondrel?", "text", {"Uninstall & Move to Trash", "Cancel"}, 0), 1);

    whenShown(presenter, [](QQuickWindow* alert) { press(alert, Qt::Key_Return); });
    EXPECT_EQ(presenter.confirm("Plain", "text", {"Go", "Cancel"}), 0);

    whenShown(presenter, [](QQuickWindow* alert) { alert->close(); });
    EXPECT_EQ(presenter.confirm("Closed", "text", {"Go", "Cancel"}), -1);
}

TEST(QmlAlertPresenter, ResultAlertShowsEveryLineAndOneOkButton) {
    QmlAlertPresenter presenter;
    const QString text = "Some items couldn't be removed:\n\n/home/u/.cache/ondrel: Operation not permitted\n"
                         "keychain items (locked)\n\nThe app was left in place. You can retry or remove these manually.";
    QString shown;
    bool secondButton = true;
    whenShown(presenter, [&](QQuickWindow* alert) {
        ASSERT_TRUE(item(alert, "informativeText"));
        shown = item(alert, "informativeText")->property("text").toString();
        secondButton = item(alert, "button1") != nullptr;
        QQuickItem* ok = item(alert, "button0");
        ASSERT_TRUE(ok);
        EXPECT_EQ(ok->property("text").toString(), "OK");
        keepScreenshot(alert, "uninstall-failed");
        QTest::mouseClick(alert, Qt::LeftButton, {}, centreOf(ok));
    });
    presenter.inform("Uninstall didn't fully complete", text);
    EXPECT_EQ(shown, text);
    EXPECT_FALSE(secondButton);
}
