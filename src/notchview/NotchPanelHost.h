#pragma once
#include "agents/MenuAgentRows.h"
#include "notch/NotchPanel.h"
#include "platform/KeyboardHandback.h"

#include <QObject>
#include <QPointer>

class AppSettings;
class CompositorWatch;
class KeyablePanel;
class NotchController;
class NotchSizes;
class QQmlContext;
class QQmlEngine;
#include <QQuickItem>

// The desktop's double-click interval, as Qt reads it (XSETTINGS where the desktop publishes one).
int desktopDoubleClickMs();

struct NotchPanelTimings {
    // A card that has just replaced another takes no press this long, so the second click of a
    // double click never decides an item the user has not seen.
    int cardSwapGuardMs = desktopDoubleClickMs();
};

// The overlay panel with the notch view in it. Clicks outside the drawn content fall through to
// the windows below: the window's input shape is the content rectangle grown by 4, pushed after
// every placement and content change. Without a compositor the visible shape follows it too, so
// the desktop never shows the transparent panel as a black box.
class NotchPanelHost : public QObject, public NotchPanel {
    Q_OBJECT
public:
    static constexpr int hitMargin = 4;

    NotchPanelHost(QQmlEngine& qml, NotchController& controller, AppSettings* settings, QObject* agents,
                   const NotchPanelTimings& timings = {}, QObject* parent = nullptr);
    ~NotchPanelHost() override;

    QWindow* window() override;
    QRectF frame() const override;
    void placeAt(const QRectF& frame) override;
    bool isShown() const override;
    void orderFront() override;
    void orderOut() override;
    void makeKeyAndOrderFront() override;
    void contentChanged() override;

    QQuickItem* root() const { return root_; }
    // The input shape last pushed, in the window's coordinates.
    QRect inputRect() const { return inputRect_; }

    static void registerQmlTypes();

private Q_SLOTS:
    void scheduleShape();

private:
    void pushShape();
    bool needsKeyboard() const;
    void followFocusNeeds();

    NotchController& controller_;
    KeyablePanel* panel_;
    QQmlContext* context_;
    QPointer<QQuickItem> root_;
    CompositorWatch* compositor_;
    NotchSizes* sizes_;
    MenuAgentRows pickerRows_; // the agent picker's tiles; the pinned agent is the marked one
    QRect inputRect_;
    bool shapeScheduled_ = false;
    bool handbackScheduled_ = false;
    KeyboardHandback handback_;
};
