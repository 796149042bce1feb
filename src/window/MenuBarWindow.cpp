/*
 * Keeps one tray popup window, made from QML on first need, and decides when it opens and closes
 * and where it sits. The opening calls meet in open(), which stores the anchor and the icon
 * rectangle, tells the model, positions the window and then shows it. Because the anchor is
 * stored, place() can run again when the content's height changes.
 */
#include "window/MenuBarWindow.h"
#include "agents/MenuAgentsModel.h"
#include "agents/MenuBarContentModel.h"
#include "app/AppSettings.h"
#include "app/EngineController.h"
#include "window/MainWindow.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QScreen>
#include <algorithm>

namespace {

constexpr int kGap = 4;
// A click on the icon that took the focus from the open window only closed it.
constexpr qint64 kClickAfterFocusLossMs = 300;

// The inner std::max keeps the upper bound from falling below the lower one, which std::clamp
// requires; a window larger than the area is therefore pinned to the left or top edge. With an
// area 1280 wide from x 0 and a window 300 wide, x stays within 4 to 976.
QPoint keptInside(QPoint corner, const QSize& size, const QRect& available) {
    corner.setX(std::clamp(corner.x(), available.left() + kGap, std::max(available.left() + kGap, available.right() + 1 - kGap - size.width())));
    corner.setY(std::clamp(corner.y(), available.top(), std::max(available.top(), available.bottom() + 1 - size.height())));
    return corner;
}

QRect availableAround(const QRect& icon) {
    // screenAt() gives null for a point on no screen, so a stale icon position falls back to the
    // primary screen.
    QScreen* screen = icon.isValid() ? QGuiApplication::screenAt(icon.center()) : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
}

} // namespace

MenuBarWindow::MenuBarWindow(QQmlEngine& qml, AppSettings& settings, EngineController& engine, MenuAgentsModel& agents,
                             QObject* parent)
    : QObject(parent), model_(new MenuBarContentModel(settings, engine, agents, this)), qml_(qml),
      context_(new QQmlContext(qml.rootContext(), this)) {
    context_->setContextProperty("menuBar", model_);
    context_->setContextProperty("appSettings", &settings);
    context_->setContextProperty("engineController", &engine);
    context_->setContextProperty("agentsModel", &agents);
    connect(model_, &MenuBarContentModel::activationRequested, this, &MenuBarWindow::close);
}

// Nothing else owns the window, and it must go before the base class deletes the context and model
// its bindings read.
MenuBarWindow::~MenuBarWindow() { delete window_.data(); }

QQuickWindow* MenuBarWindow::window() {
    ensureWindow();
    return window_;
}

bool MenuBarWindow::ensureWindow() {
    if (built_) return window_ != nullptr;
    // Set before the attempt, so a failed build is not retried on each click.
    built_ = true;
    MainWindow::registerQmlTypes();
    QQmlComponent component(&qml_, QUrl(QStringLiteral("qrc:/qml/window/MenuBarContent.qml")));
    QObject* created = component.create(context_);
    window_ = qobject_cast<QQuickWindow*>(created);
    if (!window_) {
        qWarning().noquote() << "ondrel: failed to build the menu window:" << component.errorString();
        delete created;
        return false;
    }
    connect(window_, &QWindow::activeChanged, this, [this] {
        // The signal also fires on gaining focus, and hiding can raise it too; both cases are
        // ignored.
        if (!closesOnFocusLoss_ || window_->isActive() || !window_->isVisible()) return;
        lostFocus_.start();
        close();
    });
    connect(window_, &QWindow::heightChanged, this, [this] {
        if (window_->isVisible()) place();
    });
    return true;
}

void MenuBarWindow::toggleUnder(const QRect& iconGeometry) {
    if (!ensureWindow()) return;
    if (window_->isVisible()) return close();
    // Pressing the icon can close the window through focus loss before the click arrives here. A
    // click 120 ms after that loss is dropped, one after 300 ms opens the window.
    if (lostFocus_.isValid() && lostFocus_.elapsed() < kClickAfterFocusLossMs) return;
    openUnder(iconGeometry);
}

void MenuBarWindow::openUnder(const QRect& iconGeometry) {
    open(iconGeometry.isValid() && !iconGeometry.isEmpty() ? Anchor::icon : Anchor::topRight, iconGeometry);
}

void MenuBarWindow::openAtTopCentre() { open(Anchor::topCentre); }

void MenuBarWindow::open(Anchor anchor, const QRect& icon) {
    if (!ensureWindow()) return;
    anchor_ = anchor;
    icon_ = icon;
    model_->windowShown();
    // Height changes are ignored while hidden, so the position is worked out here from the current
    // size, before the window appears.
    place();
    window_->show();
    window_->raise();
    window_->requestActivate();
    Q_EMIT opened();
}

void MenuBarWindow::close() {
    // Returning early when hidden keeps closed() to one emission per showing.
    if (!window_ || !window_->isVisible()) return;
    window_->hide();
    Q_EMIT closed();
}

void MenuBarWindow::place() {
    const QSize size = window_->size();
    const QRect available = availableAround(anchor_ == Anchor::icon ? icon_ : QRect());
    switch (anchor_) {
    case Anchor::icon:
        window_->setPosition(placementUnder(icon_, size, available));
        return;
    case Anchor::topRight:
        window_->setPosition(placementTopRight(size, available));
        return;
    case Anchor::topCentre:
        window_->setPosition(placementTopCentre(size, available));
        return;
    }
}

QPoint MenuBarWindow::placementUnder(const QRect& icon, const QSize& size, const QRect& available) {
    // QRect::center() rounds down, hence the + 1: an icon at x 1000, 24 wide, gives 1011 + 1 =
    // 1012, and a 300 wide window starts at 862.
    const int x = icon.center().x() + 1 - size.width() / 2;
    const bool iconBelow = icon.center().y() > available.center().y();
    const int y = iconBelow ? icon.top() - kGap - size.height() : icon.bottom() + 1 + kGap;
    return keptInside(QPoint(x, y), size, available);
}

QPoint MenuBarWindow::placementTopRight(const QSize& size, const QRect& available) {
    return keptInside(QPoint(available.right() + 1 - kGap - size.width(), available.top() + kGap), size, available);
}

QPoint MenuBarWindow::placementTopCentre(const QSize& size, const QRect& available) {
    return keptInside(QPoint(available.center().x() + 1 - size.width() / 2, available.top() + kGap), size, available);
}
