#pragma once
#include <QByteArray>
#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include "platform/X11Display.h"

class PortalScreenshot;

// A screenshot for the next message. The desktop portal's interactive capture wherever the
// session bus offers it, X11 included, so the user picks the area; without the portal, on X11, the
// whole screen under the pointer, read from the root window on a connection of its own. Reading
// the screen or the portal's file, decoding and encoding as PNG all run on a worker.
class ScreenCapture : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";

    explicit ScreenCapture(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                           const QString& portalService = QString::fromLatin1(kPortalService), QObject* parent = nullptr);

    // One capture; `finished` follows once.
    void capture();

    // A picture's bytes as PNG: kept as they are when they are a PNG already, else decoded and
    // encoded; empty when they are no picture. Any thread.
    static QByteArray asPng(const QByteArray& image);
    // The screen holding the pointer, read from the root window of `display` (native pixels);
    // `screens` are Qt's, to find that screen's edges. Null when the display cannot be read. Any thread.
    static QImage grabScreenUnderPointer(const QByteArray& display, const QList<X11Display::ScreenScale>& screens);

Q_SIGNALS:
    // The picture as PNG; empty when the user cancelled or nothing could be had.
    void finished(const QByteArray& png);

private:
    void captureThroughPortal();
    void grabRootWindow();

    QDBusConnection bus_;
    QString portalService_;
    PortalScreenshot* portal_ = nullptr;
};
