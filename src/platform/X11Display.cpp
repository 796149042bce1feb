/*
 * Answers questions about the X11 display Qt runs on and converts between native and
 * device-independent pixels. The questions about Qt rest on x11Application(), whose null off X11
 * becomes a false, null or empty answer. The conversions need no X server: they work from the
 * screen list or ratio passed in, and with a list they scale the offset from the holding screen's
 * corner, not the coordinate itself.
 */
#include "platform/X11Display.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

// Xlib only for the display's name; its macros stay inside this file.
#include <X11/Xlib.h>

namespace X11Display {

namespace {
QNativeInterface::QX11Application* x11Application() {
    // Before the application object exists, qGuiApp is null, which counts as not being on X11.
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
}

const ScreenScale* screenHolding(QPoint topLeft, const QList<ScreenScale>& screens, bool native) {
    for (const ScreenScale& screen : screens) {
        // Only the size is scaled: a 1920x1080 screen at (1920,0) with ratio 2 covers 3840x2160
        // native pixels from (1920,0).
        const QRect area = native ? QRect(screen.geometry.topLeft(), screen.geometry.size() * screen.devicePixelRatio)
                                  : screen.geometry;
        // The pointer leads into the caller's list and is valid only as long as that list is.
        if (area.contains(topLeft)) return &screen;
    }
    return nullptr;
}
} // namespace

bool qtIsOnX11() { return x11Application() != nullptr; }

xcb_connection_t* qtConnection() {
    auto* app = x11Application();
    return app ? app->connection() : nullptr;
}

QByteArray qtDisplayName() {
    auto* app = x11Application();
    if (!app) return {};
    if (Display* display = app->display()) return QByteArray(DisplayString(display));
    return qgetenv("DISPLAY");
}

uint32_t internAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    // The caller owns the reply; free() accepts the null of a failed request.
    std::free(reply);
    return atom;
}

QList<ScreenScale> qtScreens() {
    QList<ScreenScale> screens;
    if (!qtIsOnX11()) return screens;
    for (QScreen* screen : QGuiApplication::screens())
        screens.append({screen->geometry(), screen->devicePixelRatio()});
    return screens;
}

QPoint toDeviceIndependent(QPoint native, const QList<ScreenScale>& screens) {
    const ScreenScale* screen = screenHolding(native, screens, true);
    if (!screen || screen->devicePixelRatio == 1.0) return native;
    const QPoint origin = screen->geometry.topLeft();
    // On a screen at (1920,0) with ratio 2, native (2925,11) has the offset (1005,11), which
    // becomes (502.5,5.5), is floored to (502,5) and gives (2422,5).
    const QPointF offset = QPointF(native - origin) / screen->devicePixelRatio;
    return origin + QPoint(int(std::floor(offset.x())), int(std::floor(offset.y())));
}

QRect toNative(const QRect& deviceIndependent, const QList<ScreenScale>& screens) {
    // The top-left corner alone picks the screen, so a rectangle reaching onto a second screen is
    // scaled by the first one's ratio throughout.
    const ScreenScale* screen = screenHolding(deviceIndependent.topLeft(), screens, false);
    if (!screen || screen->devicePixelRatio == 1.0) return deviceIndependent;
    const QPoint origin = screen->geometry.topLeft();
    const QRect local = toNative(deviceIndependent.translated(-origin), screen->devicePixelRatio);
    return local.translated(origin);
}

QRect toNative(const QRect& inWindow, qreal devicePixelRatio) {
    // An empty rectangle is returned as it is, since rounding outwards could give it an area.
    if (inWindow.isEmpty() || devicePixelRatio == 1.0) return inWindow;
    const int left = int(std::floor(inWindow.x() * devicePixelRatio));
    const int top = int(std::floor(inWindow.y() * devicePixelRatio));
    // The far edge is x() + width(), as QRect::right() lies one less. At ratio 1.5, QRect(1,1,3,3)
    // has its edges at 1.5 and 6, rounded to 1 and 6, which gives QRect(1,1,5,5).
    const int right = int(std::ceil((inWindow.x() + inWindow.width()) * devicePixelRatio));
    const int bottom = int(std::ceil((inWindow.y() + inWindow.height()) * devicePixelRatio));
    return QRect(left, top, right - left, bottom - top);
}

} // namespace X11Display
