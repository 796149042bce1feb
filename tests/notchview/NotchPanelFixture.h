#pragma once
#include "agents/MenuAgentsModel.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"
#include "notchview/NotchPanelHost.h"
#include "app/AppNotifications.h"
#include "support/TestSettings.h"
#include "../notch/StoredDefaults.h"

#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QQmlEngine>
#include <QRasterWindow>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

// A window of the test's own under the overlay: it counts the presses that reach it.
class WindowBeneath : public QRasterWindow {
public:
    int presses = 0;
    QColor fill = QColor(200, 40, 40);
    explicit WindowBeneath(const QRect& geometry) {
        setFlags(Qt::FramelessWindowHint | Qt::Tool);
        setGeometry(geometry);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(0, 0), size()), fill);
    }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// Counts the presses that reach a window, whichever of its items takes them.
class PressCounter : public QObject {
public:
    int presses = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) ++presses;
        return false;
    }
};

// A controller of its own with its real panel under the test's X display. The roster is
// process-wide: each case leaves it empty.
class NotchPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        NotchController::setPanelFactory([this](NotchController& controller, AppSettings* settings) {
            auto made = std::make_unique<NotchPanelHost>(qml, controller, settings, MenuAgentsModel::shared());
            host = made.get();
            return made;
        });
        controller = std::make_unique<NotchController>(defaults.get());
    }
    void TearDown() override {
        controller.reset();
        NotchController::setPanelFactory({});
        NotchController::setNotchInfoSource({});
        MenuAgentsModel::shared()->setAgents({});
    }

    void start() {
        controller->start(store.settings.get());
        ASSERT_NE(host, nullptr);
    }
    NotchState& state() { return *controller->state(); }
    QWindow* panel() { return host->window(); }

    // Waits until the panel shows with the given content size (the top padding added on a screen
    // without a notch) and its shape has followed.
    bool waitShownWith(const QSizeF& size) {
        const bool shown = QTest::qWaitFor([&] {
            const qreal pad = state().hasNotch() ? 0 : state().topPad();
            return panel()->isExposed() && controller->contentSize() == QSizeF(size.width(), size.height() + pad) &&
                   host->inputRect().height() > 0;
        }, 5000);
        if (!shown) {
            ADD_FAILURE() << "content " << controller->contentSize().width() << " x " << controller->contentSize().height()
                          << ", exposed " << panel()->isExposed() << ", shape height " << host->inputRect().height()
                          << ", full screen " << controller->fullscreenActive();
        }
        return shown;
    }

    // The screen as the X server shows it (composited), through a program of its own.
    static QImage grabScreen(const QRect& area) {
        QProcess import;
        import.start("import", {"-window", "root", "-crop",
                                QString("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()),
                                "png:-"});
        import.waitForFinished(15000);
        return QImage::fromData(import.readAllStandardOutput(), "PNG");
    }
    static void saveShot(const QImage& image, const QString& name) {
        const QString dir = qEnvironmentVariable("ONDREL_NOTCH_SCREENSHOTS");
        if (!dir.isEmpty()) image.save(dir + "/" + name + ".png");
    }
    // A real click through the X server, as a user's would come.
    static void xClick(const QPoint& at, int button = 1) {
        QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click",
                                      QString::number(button)});
    }

    StoredDefaults defaults{QJsonObject{}};
    TestSettings store;
    QQmlEngine qml;
    std::unique_ptr<NotchController> controller;
    NotchPanelHost* host = nullptr;
};
