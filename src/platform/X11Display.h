#pragma once
#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <cstdint>

struct xcb_connection_t;
class QWindow;

// What the X11 pieces of the platform layer need to know about the display Qt is on.
// Everything answers "none" when Qt runs on another platform (offscreen, Wayland).
namespace X11Display {

bool qtIsOnX11();
// Qt's own connection, for requests on Qt's windows; null off X11.
xcb_connection_t* qtConnection();
// The display name Qt connected to (":0", ":1.0"), empty off X11.
QByteArray qtDisplayName();

// One screen as Qt sees it: geometry in device-independent pixels and its scale.
struct ScreenScale {
    QRect geometry;
    qreal devicePixelRatio = 1.0;
};
// An atom by name on a connection, made when the server has none yet; none when the server fails.
uint32_t internAtom(xcb_connection_t* c, const char* name);

// Qt's screens, empty off X11.
QList<ScreenScale> qtScreens();

// X11 speaks native pixels, Qt device-independent ones. Qt scales each screen around its own
// top-left corner, which is the same point in both; a point or rectangle on no listed screen is
// left as it is.
QPoint toDeviceIndependent(QPoint native, const QList<ScreenScale>& screens);
QRect toNative(const QRect& deviceIndependent, const QList<ScreenScale>& screens);
// A rectangle in a window's own coordinates, in the window's native pixels (rounded outwards, so
// a scaled region never loses its edge pixels).
QRect toNative(const QRect& inWindow, qreal devicePixelRatio);

} // namespace X11Display
