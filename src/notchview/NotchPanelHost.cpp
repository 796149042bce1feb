/*
 * Builds the QML notch view inside a KeyablePanel and keeps the window's shape and keyboard use in
 * step with NotchState. Each signal of the state first refreshes the sizes the view binds to, then
 * schedules one push of the input and bounding shapes. Changes that may end the need for keys also
 * schedule a check that can hand the keyboard back. Both delayed steps read the state when they
 * run, not when they were scheduled, so a burst of signals leads to one result that fits the final
 * state.
 */
#include "notchview/NotchPanelHost.h"
#include "agents/MenuAgentsModel.h"
#include "app/AppNotifications.h"
#include "app/AppSettings.h"
#include "common/KeyNames.h"
#include "notch/NotchController.h"
#include "notch/NotchChromeRules.h"
#include "notch/NotchInputRules.h"
#include "notch/NotchLayout.h"
#include "notch/NotchState.h"
#include "notchview/AgentFaceCanvas.h"
#include "notchview/FileIconProvider.h"
#include "notchview/KeyablePanel.h"
#include "notchview/RoundedThumbnail.h"
#include "notchview/NotchSizes.h"
#include "notchview/ShadowImageProvider.h"
#include "platform/CompositorWatch.h"
#include "platform/OverlayWindow.h"

#include <QGuiApplication>
#include <QMetaMethod>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QStyleHints>
#include <QTimer>

namespace {
// Finds the signals through the meta-object, so a signal added to NotchState is followed without a
// change here. Starting at methodOffset() leaves out those inherited from QObject. The slot is
// looked up by its text, so it must be a declared slot with exactly that signature; taking no
// arguments, it fits a signal with any parameters.
void onEveryChange(NotchState* state, QObject* receiver, const char* slot) {
    const QMetaMethod target = receiver->metaObject()->method(receiver->metaObject()->indexOfSlot(slot));
    for (int i = state->metaObject()->methodOffset(); i < state->metaObject()->methodCount(); ++i) {
        const QMetaMethod method = state->metaObject()->method(i);
        if (method.methodType() == QMetaMethod::Signal) QObject::connect(state, method, receiver, target);
    }
}
} // namespace

void NotchPanelHost::registerQmlTypes() {
    static const bool registered = [] {
        // Resources linked in from a static library may not register themselves, so this does it
        // before any QML is loaded.
        Q_INIT_RESOURCE(qmlcache_notchview);
        AgentFaceCanvas::registerQmlType();
        RoundedThumbnail::registerQmlType();
        qmlRegisterUncreatableMetaObject(NotchEnums::staticMetaObject, "Ondrel.Notch", 1, 0, "Notch", "enumerations");
        qmlRegisterUncreatableMetaObject(NotchPresenceItem::staticMetaObject, "Ondrel.Notch", 1, 0, "PresenceItem", "a record");
        qmlRegisterUncreatableType<NotchState>("Ondrel.Notch", 1, 0, "NotchState", "owned by the controller");
        qmlRegisterUncreatableType<NotchController>("Ondrel.Notch", 1, 0, "NotchController", "one per app");
        // The engine owns the singleton its callback returns, so each engine gets a new object.
        qmlRegisterSingletonType<NotchInputRules>("Ondrel.Notch", 1, 0, "NotchInputRules",
                                                  [](QQmlEngine*, QJSEngine*) { return new NotchInputRules(); });
        qmlRegisterSingletonType<NotchChromeRules>("Ondrel.Notch", 1, 0, "NotchChromeRules",
                                                   [](QQmlEngine*, QJSEngine*) { return new NotchChromeRules(); });
        qmlRegisterSingletonType<KeyNamesForQml>("Ondrel.Notch", 1, 0, "KeyNames",
                                                 [](QQmlEngine*, QJSEngine*) { return new KeyNamesForQml(); });
        return true;
    }();
    Q_UNUSED(registered);
}

// Read when a NotchPanelTimings is made, so it needs a running QGuiApplication, and a later change
// of the desktop setting does not reach existing timings.
int desktopDoubleClickMs() { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }

// The order of the steps matters: types, image providers and the sizes' connections must be in
// place before the component is created, since the view may use them while it loads.
NotchPanelHost::NotchPanelHost(QQmlEngine& qml, NotchController& controller, AppSettings* settings, QObject* agents,
                               const NotchPanelTimings& timings, QObject* parent)
    : QObject(parent), controller_(controller), panel_(new KeyablePanel()), context_(new QQmlContext(qml.rootContext(), this)),
      compositor_(new CompositorWatch({}, this)), sizes_(new NotchSizes(controller, this)) {
    registerQmlTypes();
    if (auto* roster = qobject_cast<MenuAgentsModel*>(agents)) {
        pickerRows_.follow(*roster);
        pickerRows_.setTopId(roster->onTopId());
        // The roster is also the context of the captured pointer's use, and this host is the
        // receiver, so the connection ends when either of them is destroyed.
        connect(roster, &MenuAgentsModel::onTopIdChanged, this, [this, roster] { pickerRows_.setTopId(roster->onTopId()); });
    }
    context_->setContextProperty("appNotifications", &AppNotifications::shared());
    // The engine takes ownership of a provider. The check keeps a second host on the same engine
    // from replacing one that is already in use.
    if (!qml.imageProvider(QStringLiteral("fileicon"))) qml.addImageProvider(QStringLiteral("fileicon"), new FileIconProvider);
    if (!qml.imageProvider(QStringLiteral("notchshadow")))
        qml.addImageProvider(QStringLiteral("notchshadow"), new ShadowImageProvider);
    // The sizes follow each change of the state at once, ahead of the frame that draws it.
    NotchState* state = controller.state();
    // Connected before the view exists, because Qt calls slots in the order of connection: when a
    // binding of the view reacts to the same signal, the sizes are already new.
    onEveryChange(state, sizes_, "refresh()");
    QQmlComponent component(&qml, QUrl(QStringLiteral("qrc:/qml/notchview/NotchRoot.qml")));
    // A component that failed to load must not be created: Qt would crash on it.
    QObject* created = component.isError() ? nullptr : component.createWithInitialProperties(
        {{"settings", QVariant::fromValue<QObject*>(settings)},
         {"state", QVariant::fromValue<QObject*>(controller.state())},
         {"model", QVariant::fromValue(agents)},
         {"agentRows", QVariant::fromValue<QObject*>(&pickerRows_)},
         {"controller", QVariant::fromValue<QObject*>(&controller)},
         {"sizes", QVariant::fromValue<QObject*>(sizes_)},
         {"cardSwapGuardMs", timings.cardSwapGuardMs}},
        context_);
    root_ = qobject_cast<QQuickItem*>(created);
    // Also reached when the file loads but its root is not a QQuickItem; the object is then
    // deleted here, as nothing else owns it. The host goes on with an empty window, and root()
    // returns null.
    if (!root_) {
        qWarning().noquote() << "ondrel: failed to build the notch view:" << component.errorString();
        delete created;
    } else {
        // The parent item makes the view part of the window's scene; without it nothing would be
        // drawn.
        root_->setParentItem(panel_->contentItem());
        root_->setSize(QSizeF(NotchLayout::panelWidth, NotchLayout::panelHeight));
    }
    // The panel refuses a new frame unless permitted, so the permission is opened for this one
    // call and closed again at once.
    panel_->permitFrameChange = true;
    panel_->requestFrame(QRect(0, 0, int(NotchLayout::panelWidth), int(NotchLayout::panelHeight)));
    panel_->permitFrameChange = false;

    // Every change of the overlay's model may move the content's size: the shape follows, once per pass.
    onEveryChange(state, this, "scheduleShape()");
    connect(state, &NotchState::modeChanged, this, &NotchPanelHost::followFocusNeeds);
    connect(state, &NotchState::askChanged, this, &NotchPanelHost::followFocusNeeds);
    connect(state, &NotchState::filesBoxChanged, this, &NotchPanelHost::followFocusNeeds);
    connect(state, &NotchState::expandedChanged, this, &NotchPanelHost::followFocusNeeds);
    connect(state, &NotchState::showMeetingChanged, this, &NotchPanelHost::followFocusNeeds);
    for (const auto card : {&NotchState::approvalChanged, &NotchState::pairingChanged, &NotchState::envGrantChanged,
                            &NotchState::pathGrantChanged, &NotchState::capabilityRequestChanged,
                            &NotchState::creditsDepletedChanged})
        connect(state, card, this, &NotchPanelHost::followFocusNeeds);
    // The bounding shape depends on whether a compositor runs, so it is pushed again when one
    // starts or stops.
    connect(compositor_, &CompositorWatch::activeChanged, this, &NotchPanelHost::pushShape);
    // A hidden panel gets no shapes, so they are pushed once it becomes visible.
    connect(panel_, &QWindow::visibleChanged, this, &NotchPanelHost::pushShape);
}

NotchPanelHost::~NotchPanelHost() {
    // The view goes first, while its window, its context and the sizes it binds to still exist.
    // The panel has no parent and must be deleted here; the context, the compositor watch and the
    // sizes are children of this object and go later.
    delete root_.data();
    delete panel_;
}

QWindow* NotchPanelHost::window() { return panel_; }
QRectF NotchPanelHost::frame() const { return panel_->permittedFrame(); }

void NotchPanelHost::placeAt(const QRectF& frame) {
    panel_->permitFrameChange = true;
    // Rounds outwards to whole pixels, so a fractional frame is covered completely: a left edge at
    // 10.5 becomes 10.
    panel_->requestFrame(frame.toAlignedRect());
    panel_->permitFrameChange = false;
    pushShape();
}

bool NotchPanelHost::isShown() const { return panel_->isVisible(); }

void NotchPanelHost::orderFront() {
    // A window manager may drop the states of an unmapped window: they are set before each mapping.
    if (!panel_->isVisible()) OverlayWindow::applyOverlayTraits(panel_);
    panel_->show();
    panel_->raise();
    pushShape();
}

void NotchPanelHost::orderOut() { panel_->hide(); }

void NotchPanelHost::makeKeyAndOrderFront() {
    // Focus must be accepted before activation is requested, since a window flagged as not
    // accepting it would not be given the keyboard.
    panel_->setAcceptsFocus(true);
    orderFront();
    panel_->requestActivate();
    handback_.take(panel_);
}

// The input, the cards, the expanded reply and the meeting panel read keys.
bool NotchPanelHost::needsKeyboard() const {
    const NotchState* state = controller_.state();
    const bool filesCard = state->filesBox() && state->filesBox()->expanded;
    const bool decisionCard = state->approval() || state->pairing() || state->envGrant() || state->pathGrant() ||
                              state->capabilityRequest() || state->creditsDepleted();
    return state->mode() == NotchMode::input || state->ask() || filesCard || decisionCard || state->expanded() ||
           state->showMeeting();
}

// Once nothing in it reads keys, the panel gives the keyboard back to the window that had it, so
// typing goes on there while a pill stays on screen. It looks once the present change is done:
// a card that closes as the input opens keeps the keyboard where it is.
void NotchPanelHost::followFocusNeeds() {
    // One check is enough however many signals arrive before it runs, because it reads the state
    // only then.
    if (handbackScheduled_) return;
    handbackScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        handbackScheduled_ = false;
        if (needsKeyboard()) return;
        panel_->setAcceptsFocus(false);
        handback_.handBack(panel_, panel_->lastInputTime());
    });
}

void NotchPanelHost::contentChanged() {
    // Refreshed at once so the view can lay itself out at the new size, while the window's shape
    // waits for the end of the pass.
    sizes_->refresh();
    scheduleShape();
}

void NotchPanelHost::scheduleShape() {
    if (shapeScheduled_) return;
    shapeScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the push, so a change made during it can schedule another.
        shapeScheduled_ = false;
        pushShape();
    });
}

// Works out the clickable rectangle from the controller's present content size and applies it to
// the window. Content 200 by 40 at (100, 0) grows by 4 on each side to start at (96, -4), and is
// then cut at the panel's edge: 208 by 44 at (96, 0), given a panel wide enough.
void NotchPanelHost::pushShape() {
    const QSizeF size = controller_.contentSize();
    const QRectF panelRect(QPointF(0, 0), QSizeF(NotchLayout::panelWidth, NotchLayout::panelHeight));
    QRectF content = NotchLayout::contentRect(panelRect, size);
    QRect hit;
    // With no content height the rectangle stays empty, so the margin alone never catches clicks.
    if (size.height() > 0) hit = content.adjusted(-hitMargin, -hitMargin, hitMargin, hitMargin).toAlignedRect() & panelRect.toRect();
    // Kept for a hidden panel too, so inputRect() follows the content before the window is shown.
    inputRect_ = hit;
    if (!panel_->isVisible()) return;
    OverlayWindow::setInputRegion(panel_, hit);
    // With a compositor the window stays unclipped and its transparent part shows the desktop;
    // without one it is cut to the same rectangle as the clicks.
    OverlayWindow::setBoundingRegion(panel_, compositor_->active() ? std::nullopt : std::optional<QRect>(hit));
}
