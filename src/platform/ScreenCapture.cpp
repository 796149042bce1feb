/*
 * Takes a screenshot by one of two routes and emits it as PNG bytes, or empty bytes on failure.
 * The portal is asked for anew at each capture; once it has answered, a cancelled or failed portal
 * capture ends there and does not fall back to X11. The display name and screen geometry are
 * gathered before the worker starts and copied into its lambda, so the worker shares no state with
 * the object and hands its bytes back through a second callback.
 */
#include "platform/ScreenCapture.h"
#include "platform/OffThread.h"
#include "platform/PortalInterfaceCheck.h"
#include "platform/PortalScreenshot.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace {
const QString kScreenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");

// Under XWayland an X client reads only other X clients' windows, not the Wayland desktop.
bool rootWindowShowsTheScreen() {
    if (!X11Display::qtIsOnX11()) return false;
    // Qt can run on X11 inside a Wayland session, so either variable is enough to rule the root
    // window out.
    return qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qgetenv("XDG_SESSION_TYPE") != "wayland";
}

struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

// 32 bits a pixel with the low byte first is what every true-colour X server sends; it is
// QImage's RGB32 as it stands.
bool readsAsRgb32(const xcb_setup_t* setup, uint8_t depth) {
    // Depth and storage differ: a depth of 24 usually takes 32 bits a pixel, but a server that
    // packs it into 24 is turned down, since its rows would be misread.
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || (depth != 24 && depth != 32)) return false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats))
        if (formats.data->depth == depth) return formats.data->bits_per_pixel == 32;
    return false;
}
} // namespace

ScreenCapture::ScreenCapture(const QDBusConnection& bus, const QString& portalService, QObject* parent)
    : QObject(parent), bus_(bus), portalService_(portalService) {}

void ScreenCapture::capture() {
    PortalInterfaceCheck::ask(bus_, portalService_, kScreenshotInterface, this, [this](bool offered) {
        if (offered) return captureThroughPortal();
        if (rootWindowShowsTheScreen()) return grabRootWindow();
        Q_EMIT finished({});
    });
}

void ScreenCapture::captureThroughPortal() {
    // Made at the first capture and kept, so the signal is connected once and a later capture does
    // not report twice.
    if (!portal_) {
        portal_ = new PortalScreenshot(bus_, portalService_, this);
        connect(portal_, &PortalScreenshot::finished, this, [this](const QByteArray& image) {
            if (image.isEmpty()) return Q_EMIT finished({});
            offThread<QByteArray>(this, [image] { return asPng(image); },
                                  [this](const QByteArray& png) { Q_EMIT finished(png); });
        });
    }
    portal_->capture();
}

void ScreenCapture::grabRootWindow() {
    const QByteArray display = X11Display::qtDisplayName();
    const QList<X11Display::ScreenScale> screens = X11Display::qtScreens();
    offThread<QByteArray>(
        this,
        [display, screens] {
            const QImage image = grabScreenUnderPointer(display, screens);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            // A failed save may leave part of a file in the buffer, so it is cleared to come out
            // as empty.
            if (image.isNull() || !image.save(&buffer, "PNG")) png.clear();
            return png;
        },
        [this](const QByteArray& png) { Q_EMIT finished(png); });
}

QByteArray ScreenCapture::asPng(const QByteArray& image) {
    QBuffer source;
    source.setData(image);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    const bool png = reader.format() == "png";
    const QImage decoded = reader.read();
    if (decoded.isNull()) return {};
    // Checked after decoding, so bytes that merely start like a PNG are not passed on.
    if (png) return image;
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    return decoded.save(&buffer, "PNG") ? encoded : QByteArray();
}

QImage ScreenCapture::grabScreenUnderPointer(const QByteArray& display, const QList<X11Display::ScreenScale>& screens) {
    int screenNumber = 0;
    const std::unique_ptr<xcb_connection_t, Disconnect> c(xcb_connect(display.constData(), &screenNumber));
    // xcb_connect returns an object even when it fails, so the error is asked for separately; the
    // deleter releases the object either way.
    if (xcb_connection_has_error(c.get())) return {};
    const xcb_setup_t* setup = xcb_get_setup(c.get());
    auto roots = xcb_setup_roots_iterator(setup);
    // The number comes from the display name: ":0.1" gives 1, so the loop steps one root forward.
    for (int i = 0; i < screenNumber && roots.rem; ++i) xcb_screen_next(&roots);
    if (!roots.rem) return {};
    const xcb_screen_t* root = roots.data;

    const std::unique_ptr<xcb_query_pointer_reply_t, FreeReply> pointer(
        xcb_query_pointer_reply(c.get(), xcb_query_pointer(c.get(), root->root), nullptr));
    // The whole root is the fallback when the pointer query fails or no screen holds the pointer.
    QRect area(0, 0, root->width_in_pixels, root->height_in_pixels);
    for (const X11Display::ScreenScale& screen : screens) {
        const QRect native = X11Display::toNative(screen.geometry, screens);
        if (pointer && native.contains(pointer->root_x, pointer->root_y)) area = native;
    }
    // The server refuses a rectangle that reaches outside the root, so the area is clipped first.
    area &= QRect(0, 0, root->width_in_pixels, root->height_in_pixels);
    if (area.isEmpty() || !readsAsRgb32(setup, root->root_depth)) return {};

    const std::unique_ptr<xcb_get_image_reply_t, FreeReply> reply(xcb_get_image_reply(
        c.get(),
        xcb_get_image(c.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, root->root, int16_t(area.x()), int16_t(area.y()),
                      uint16_t(area.width()), uint16_t(area.height()), ~0u),
        nullptr));
    if (!reply) return {};
    const int bytes = xcb_get_image_data_length(reply.get());
    // The image below reads this many bytes without a check of its own: 1920 by 1080 needs
    // 8,294,400.
    if (bytes < area.width() * area.height() * 4) return {};
    // Copied out of the reply, which goes with this function.
    return QImage(xcb_get_image_data(reply.get()), area.width(), area.height(), area.width() * 4, QImage::Format_RGB32)
        .copy();
}
