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
#include <QQuickItem>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QScreen>
#include <QTest>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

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

    // Items made by loaders and repeaters are found through the item tree: their object parent is
    // not the item they sit in. What the replies layer is taking away counts as gone.
    static QQuickItem* findInTree(QQuickItem* from, const QString& name) {
        if (!from) return nullptr;
        if (from->objectName() == name) return from;
        if (from->objectName() == QLatin1String("leavingSlot")) return nullptr;
        for (QQuickItem* child : from->childItems())
            if (QQuickItem* found = findInTree(child, name)) return found;
        return nullptr;
    }
    QQuickItem* item(const QString& name) {
        auto* window = qobject_cast<QQuickWindow*>(panel());
        return window ? findInTree(window->contentItem(), name) : nullptr;
    }
    // The replies layer shows what it shows where it stays: nothing is coming in or going out.
    bool layerAtRest() {
        QQuickItem* layer = item(QStringLiteral("repliesLayer"));
        const QVariant atRest = layer ? layer->property("atRest") : QVariant();
        return !atRest.isValid() || atRest.toBool();
    }
    // Waits for the item to be laid out in the shown panel, at rest inside its click shape: a
    // click there reaches the item.
    QQuickItem* onScreen(const QString& name) {
        QQuickItem* target = nullptr;
        const bool ready = QTest::qWaitFor([&] {
            target = item(name);
            return target && target->isVisible() && target->width() > 0 && panel()->isExposed() && layerAtRest() &&
                   QRectF(host->inputRect()).contains(target->mapRectToScene(target->boundingRect()));
        }, 5000);
        if (!ready) {
            ADD_FAILURE() << "no " << name.toStdString() << " on screen: found " << (target != nullptr) << ", visible "
                          << (target && target->isVisible()) << ", exposed " << panel()->isExposed()
                          << ", shape height " << host->inputRect().height();
            return nullptr;
        }
        return target;
    }
    // Clicks the item's middle through the X server.
    bool clickItem(const QString& name) {
        QQuickItem* target = onScreen(name);
        if (!target) return false;
        xClick(target->mapToGlobal(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        return true;
    }

    // Waits for a frame of the panel drawn after this call, so a grab cannot show an older scene.
    // The counter is shared: a threaded renderer may still be in the slot after the disconnect.
    bool waitForFreshFrame() {
        auto* window = qobject_cast<QQuickWindow*>(panel());
        if (!window) return false;
        const auto swapped = std::make_shared<std::atomic<int>>(0);
        const QMetaObject::Connection counting = QObject::connect(
            window, &QQuickWindow::frameSwapped, window, [swapped] { ++*swapped; }, Qt::DirectConnection);
        window->update();
        const bool drawn = QTest::qWaitFor([&] { return swapped->load() > 0; }, 5000);
        QObject::disconnect(counting);
        return drawn;
    }
    // The area as the X server shows it once a frame of the panel's present scene is drawn;
    // `ready` says whether a grab shows what is awaited (a part drawn a moment later, say).
    QImage screenOnceDrawn(const QRect& area, const std::function<bool(const QImage&)>& ready = {}) {
        EXPECT_TRUE(waitForFreshFrame()) << "the panel drew no frame";
        QImage shot;
        const bool shows = QTest::qWaitFor([&] {
            QTest::qWait(100); // the compositor's copy follows the swap
            shot = grabScreen(area);
            return !shot.isNull() && (!ready || ready(shot));
        }, 8000);
        EXPECT_TRUE(shows) << "the screen never showed the awaited picture";
        return shot;
    }

    StoredDefaults defaults{QJsonObject{}};
    TestSettings store;
    QQmlEngine qml;
    std::unique_ptr<NotchController> controller;
    NotchPanelHost* host = nullptr;
};
