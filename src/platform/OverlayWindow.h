#pragma once
#include <QRect>
#include <optional>

class QWindow;

// The X11 side of an overlay window: on every desktop, off the task bar and pager, above other
// windows, and shaped so clicks outside its content fall through to the windows beneath.
// Each call looks the window's native id up afresh, so it keeps working after Qt re-creates the
// platform window (the new X window starts bare: call again). Off X11 every call does nothing
// and answers false.
namespace OverlayWindow {

bool isAvailable();

// Before the window is mapped this writes the window's properties (Qt keeps them when it maps
// it); once mapped it asks the window manager through the root window, as the protocol wants.
// Creates the platform window if there is none yet.
bool applyOverlayTraits(QWindow* window);

// Where the window takes pointer input, in its own device-independent coordinates; an empty
// rectangle lets every click through. Drawing is not clipped.
bool setInputRegion(QWindow* window, const QRect& inWindow);

// Where the window is drawn at all, or the whole window with nullopt. Only for a desktop without
// a compositor, where the transparent parts of a window would show as black.
bool setBoundingRegion(QWindow* window, std::optional<QRect> inWindow);

} // namespace OverlayWindow
