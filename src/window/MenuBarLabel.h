#pragma once
#include "agents/MenuAgent.h"
#include "app/MainWindowApp.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSystemTrayIcon>
#include <optional>

class AppSettings;
class MenuAgentsModel;

// The tray item: the top-input agent's avatar with its dot, or the app's glyph, redrawn whenever
// the roster or the top-input agent changes. A click asks for the tray window.
class MenuBarLabel : public QObject {
    Q_OBJECT
public:
    MenuBarLabel(AppSettings& settings, MenuAgentsModel& agents, QObject* parent = nullptr);

    // Shows the item and starts the agents model and the notch controller, through `later` when
    // one is given, else at once.
    void show(const MainWindowApp::Later& later = {});
    QSystemTrayIcon& trayIcon() { return tray_; }

    // The label for `agent` at every pixel ratio the tray may draw it at.
    static QIcon iconFor(const std::optional<MenuAgent>& agent);

Q_SIGNALS:
    void clicked(const QRect& iconGeometry); // empty when the tray does not say where the icon is
    void iconChanged();

private:
    void redraw();

    QPointer<AppSettings> settings_;
    QPointer<MenuAgentsModel> agents_;
    QSystemTrayIcon tray_;
    bool drawn_ = false;
    std::optional<MenuAgent> shown_;
};
