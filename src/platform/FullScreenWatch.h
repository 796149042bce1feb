#pragma once
#include <QByteArray>
#include <QObject>
#include <QRect>
#include <memory>

class XcbEventConnection;

// What the desktop says about its active window, against one screen.
struct ActiveWindowState {
    bool known = false;          // there is an active window and it could be read
    bool fullscreenFlag = false; // its _NET_WM_STATE holds _NET_WM_STATE_FULLSCREEN
    bool coversScreen = false;   // its frame covers the whole screen rectangle asked about
    bool isFullScreen() const { return known && fullscreenFlag && coversScreen; }
};

// Follows the active window and the current desktop through root-window property changes, and the
// active window's own state (a window going full screen in place), and answers whether the
// active window is full screen. Off X11 it never signals and every answer is "unknown".
class FullScreenWatch : public QObject {
    Q_OBJECT
public:
    // An empty display name watches the display Qt is on; screen rectangles are then in Qt's
    // device-independent pixels, on any other display in its own pixels.
    explicit FullScreenWatch(const QByteArray& displayName = {}, QObject* parent = nullptr);
    ~FullScreenWatch() override;

    bool available() const;
    // Whether the desktop names an active window; a change of it is signalled.
    bool hasActiveWindow() const { return followed_ != 0; }
    ActiveWindowState activeWindowState(const QRect& screenGeometry) const;

Q_SIGNALS:
    void changed();

private:
    void onEvent(const void* event);
    uint32_t activeWindow() const;
    void followActiveWindow();
    bool hasFullscreenFlag(uint32_t window) const;
    QRect frameGeometry(uint32_t window) const;

    std::unique_ptr<XcbEventConnection> x_;
    uint32_t activeWindowAtom_ = 0;
    uint32_t currentDesktopAtom_ = 0;
    uint32_t stateAtom_ = 0;
    uint32_t fullscreenAtom_ = 0;
    uint32_t followed_ = 0; // the active window, whose state changes are selected
};
