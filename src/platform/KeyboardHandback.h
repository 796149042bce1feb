#pragma once
#include <cstdint>

class QWindow;

// Gives the keyboard back to the window that held it before an overlay took it. As the overlay
// takes the keyboard, `take` notes the window manager's active window (X's input focus where no
// window manager says); when the overlay lets go, `handBack` returns the keyboard
// there, through the window manager where one runs, else directly, and to the window beneath the
// pointer when none was noted or it is gone. Only while the overlay still holds the keyboard: a
// user who clicked elsewhere meanwhile keeps that window. Off X11 every call does nothing.
class KeyboardHandback {
public:
    // Call once the overlay is shown and has asked for activation. Without a window manager it
    // also sets the focus itself at the server's current time: the hot keys reach the app on a
    // connection of their own, so the toolkit's request can carry a time older than the last hand
    // back, and the server would ignore it.
    void take(QWindow* overlay);
    // `time` is the X time of the user's event that ended the overlay's need; 0 when unknown.
    // False when nothing was handed back.
    bool handBack(QWindow* overlay, uint32_t time);

private:
    uint32_t holder_ = 0;
};
