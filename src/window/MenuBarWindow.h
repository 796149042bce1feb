#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <optional>

class AppSettings;
class EngineController;
class MenuAgentsModel;
class MenuBarContentModel;
class QQmlContext;
class QQmlEngine;

// Hosts the tray window (MenuBarContent.qml): opens it under the tray icon, or at the top of the
// screen where there is no icon to open it under, and closes it when it loses the focus.
class MenuBarWindow : public QObject {
    Q_OBJECT
public:
    // The window is made hidden on first use (opening it or asking for it), in `qml`'s engine (the
    // main window's, so it shares its context: an `uninstaller` or `diagnostics` set there is seen
    // here too). Building it at once would delay the main window's first frame.
    MenuBarWindow(QQmlEngine& qml, AppSettings& settings, EngineController& engine, MenuAgentsModel& agents,
                  QObject* parent = nullptr);
    ~MenuBarWindow() override;

    MenuBarContentModel& model() const { return *model_; }
    // Builds the window if it is not there yet; null only when it cannot be built.
    QQuickWindow* window();

    // A click on the tray icon: closes the open window, else opens it under the icon. An empty
    // rectangle (the tray does not say where its icon is) opens it at the top right.
    void toggleUnder(const QRect& iconGeometry);
    void openUnder(const QRect& iconGeometry);
    // From the main window's toolbar, where the desktop has no tray.
    void openAtTopCentre();
    void close();
    // On by default; tests that share a display with other windows turn it off.
    void setClosesOnFocusLoss(bool closes) { closesOnFocusLoss_ = closes; }

    // Where the window's top-left corner goes: centred under the icon (above it when the icon is
    // in the lower half of the screen), kept inside the available area.
    static QPoint placementUnder(const QRect& icon, const QSize& size, const QRect& available);
    static QPoint placementTopRight(const QSize& size, const QRect& available);
    static QPoint placementTopCentre(const QSize& size, const QRect& available);

Q_SIGNALS:
    void opened();
    void closed();

private:
    enum class Anchor { icon, topRight, topCentre };
    void open(Anchor anchor, const QRect& icon = {});
    void place();
    bool ensureWindow();

    MenuBarContentModel* model_;
    QQmlEngine& qml_;
    QQmlContext* context_;
    QPointer<QQuickWindow> window_;
    bool built_ = false;
    Anchor anchor_ = Anchor::topRight;
    QRect icon_;
    QElapsedTimer lostFocus_;
    bool closesOnFocusLoss_ = true;
};
