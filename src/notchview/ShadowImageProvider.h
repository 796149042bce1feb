#pragma once
#include <QImage>
#include <QQuickImageProvider>

// "image://notchshadow/<corner radius>/<blur radius>/<opacity>": the soft shadow of a rounded
// rectangle, blurred once and drawn as a nine-patch (`CardShadow.qml`), so a shadow costs no
// work per frame. The picture is the shadow of a square of side 2 × corner + 1 with
// `margin(blur)` of blur around it on every side.
class ShadowImageProvider : public QQuickImageProvider {
public:
    ShadowImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // How far the blur reaches past the shape: three standard deviations of a blur whose radius is
    // twice its deviation, as a drop shadow's radius is commonly read.
    static int margin(qreal blur);
    static QImage shadow(qreal corner, qreal blur, qreal opacity);
};
