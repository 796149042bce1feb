#pragma once
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QRect>
#include <initializer_list>
#include <memory>
#include <xcb/xcb.h>

// An X server of one test's own (Xvfb), so what the test does to the pointer, the keyboard and
// the root window's properties never meets another test program on the shared display.
class PrivateXServer {
public:
    explicit PrivateXServer(QSize screen = {1280, 800});
    ~PrivateXServer();
    bool isRunning() const { return !display_.isEmpty(); }
    QByteArray display() const { return display_; }

    // A compositing manager (xcompmgr) on this server, started and ended by the test.
    bool startCompositor();
    void stopCompositor();

private:
    QProcess xvfb_;
    QProcess compositor_;
    QByteArray display_;
};

// A client connection that drives and inspects a display: real input through XTest, plain
// windows, root properties.
class XClient {
public:
    explicit XClient(const QByteArray& display);
    ~XClient();
    bool isOpen() const;
    xcb_connection_t* connection() const { return c_; }
    xcb_window_t root() const { return root_; }

    xcb_atom_t atom(const char* name);
    // Returns once the server has handled every request sent before.
    void sync();

    void movePointer(QPoint rootPos);
    void pressButton(int button);
    void releaseButton(int button);
    void click(QPoint rootPos, int button = 1);
    void tapKey(xcb_keycode_t keycode);
    // Presses the keys in order and lets them go in reverse, as fingers play a chord (modifiers first).
    void chord(std::initializer_list<xcb_keycode_t> keycodes);
    // The key at a position of the keyboard (its XKB key name, "AC01"); 0 when it has none.
    xcb_keycode_t keycodeAt(const char* keyName);
    // A key held down until released, for chords; flushed, not waited for.
    void pressKey(xcb_keycode_t keycode);
    void releaseKey(xcb_keycode_t keycode);
    // A keycode whose first keysym is `keysym`, 0 when none has it.
    xcb_keycode_t keycodeFor(uint32_t keysym);
    // Puts each keysym on a keycode that had none, as a keyboard with those keys would have them;
    // false when the keyboard has too few free keycodes.
    bool bindKeysyms(const QList<uint32_t>& keysyms);

    // A mapped, plain window at `geometry`, optionally flagged full screen.
    xcb_window_t createWindow(const QRect& geometry, bool fullscreenFlag = false);
    void destroyWindow(xcb_window_t window);
    // What a window manager does when focus moves: writes _NET_ACTIVE_WINDOW on the root.
    void setActiveWindow(xcb_window_t window);
    void setCurrentDesktop(uint32_t desktop);
    void setFullscreenFlag(xcb_window_t window, bool on);
    // The top-level window the pointer is over, as the server decides it (input shapes count).
    xcb_window_t windowUnderPointer();

private:
    void fake(uint8_t type, uint8_t detail, QPoint rootPos = {});

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};
