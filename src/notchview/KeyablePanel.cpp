/*
 * Guards the overlay window's geometry and its hold on the keyboard. An accepted frame is
 * remembered in frame_, and later moves or resizes are compared with it and undone while changes
 * are not permitted. Input events pass through event(), which notes their time before the usual
 * handling.
 */
#include "notchview/KeyablePanel.h"
#include "app/AppNotifications.h"

#include <QKeyEvent>
#include <QSurfaceFormat>
#include <QTimer>

KeyablePanel::KeyablePanel(QWindow* parent) : QQuickWindow(parent) {
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
             Qt::NoDropShadowWindowHint);
    QSurfaceFormat surface = format();
    surface.setAlphaBufferSize(8);
    setFormat(surface);
    setColor(Qt::transparent);
    setTitle(QStringLiteral("ondrel notch"));
    frame_ = geometry();
}

bool KeyablePanel::requestFrame(const QRect& frame) {
    if (frame == geometry()) return true;
    if (!permitFrameChange) return false;
    // Stored before the geometry changes, because the move and resize handlers compare against it.
    frame_ = frame;
    // Equal minimum and maximum sizes leave a window manager no room to offer resizing.
    setMinimumSize(frame.size());
    setMaximumSize(frame.size());
    setGeometry(frame);
    return true;
}

void KeyablePanel::setAcceptsFocus(bool accepts) {
    const bool accepting = !(flags() & Qt::WindowDoesNotAcceptFocus);
    if (accepting == accepts) return;
    setFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
}

bool KeyablePanel::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        // On X11 an input event's time stamp is the server's time.
        lastInputTime_ = uint32_t(static_cast<QInputEvent*>(event)->timestamp());
        break;
    default:
        break;
    }
    return QQuickWindow::event(event);
}

void KeyablePanel::keyPressEvent(QKeyEvent* event) {
    // The items in the window get the key first; whether one accepted it decides if Escape counts
    // as a cancel.
    QQuickWindow::keyPressEvent(event);
    // Escape that nothing in the overlay took is the overlay's own cancel.
    if (event->key() == Qt::Key_Escape && !event->isAccepted()) {
        AppNotifications::shared().post(AppNotificationNames::notchEscape);
        event->accept();
    }
}

// The window manager, or anyone else, moving or resizing the panel is undone.
void KeyablePanel::moveEvent(QMoveEvent* event) {
    QQuickWindow::moveEvent(event);
    if (!permitFrameChange && position() != frame_.topLeft()) restoreFrame();
}

void KeyablePanel::resizeEvent(QResizeEvent* event) {
    QQuickWindow::resizeEvent(event);
    if (!permitFrameChange && size() != frame_.size() && frame_.isValid()) restoreFrame();
}

void KeyablePanel::restoreFrame() {
    // Put off until the event loop runs again, so the geometry is not set from inside the handler
    // reporting it. The second check skips the work if the frame is already back.
    QTimer::singleShot(0, this, [this] {
        if (frame_.isValid() && geometry() != frame_) setGeometry(frame_);
    });
}
