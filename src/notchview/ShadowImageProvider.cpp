/*
 * Draws an opaque rounded square, blurs its alpha with two one-dimensional Gaussian passes and
 * writes the result as black pixels of varying alpha. requestImage parses and checks the id, then
 * hands the numbers to shadow, which takes the room around the shape from margin. Nothing is kept
 * between calls, so the same id gives the same picture each time it is asked for.
 */
#include "notchview/ShadowImageProvider.h"

#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <cmath>
#include <vector>

namespace {

// Weights for one blur pass, cut off at three deviations and divided by their sum so that a solid
// area keeps its alpha. A sigma of 5 gives a reach of 15 and 31 weights, the middle one at index
// 15. Sigma must be above 0, since it is a divisor here.
std::vector<float> gaussianKernel(qreal sigma) {
    const int reach = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> kernel(2 * reach + 1);
    float sum = 0;
    for (int i = -reach; i <= reach; ++i) sum += kernel[i + reach] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
    for (float& k : kernel) k /= sum;
    return kernel;
}

// One pass of the separable blur over an alpha plane, along rows or along columns.
std::vector<float> blurred(const std::vector<float>& plane, int width, int height, const std::vector<float>& kernel,
                           bool alongRows) {
    const int reach = int(kernel.size() / 2);
    std::vector<float> out(plane.size(), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float sum = 0;
            for (int k = -reach; k <= reach; ++k) {
                const int sx = alongRows ? x + k : x;
                const int sy = alongRows ? y : y + k;
                // Samples outside the plane count as transparent and the remaining weights are not
                // scaled up, so alpha fades out towards the border.
                if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;
                sum += plane[size_t(sy) * width + sx] * kernel[k + reach];
            }
            out[size_t(y) * width + x] = sum;
        }
    }
    return out;
}

} // namespace

// Must stay equal to the kernel's reach: shadow blurs with a sigma of blur / 2, and three times
// that is 1.5 × blur. With a smaller margin the shadow would be cut off at the picture's edge. A
// blur of 10 gives 15, and a blur of 0 still leaves one pixel.
int ShadowImageProvider::margin(qreal blur) { return std::max(1, int(std::ceil(1.5 * blur))); }

QImage ShadowImageProvider::shadow(qreal corner, qreal blur, qreal opacity) {
    const int m = margin(blur);
    const int c = int(std::ceil(corner));
    // Corner 12 and blur 10 give 2 × (12 + 15) + 1 = 55 pixels. The odd one is the straight middle
    // row and column between the corners, the part a nine-patch can stretch.
    const int side = 2 * (c + m) + 1;
    QImage shape(side, side, QImage::Format_Alpha8);
    shape.fill(0);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(m, m, 2 * c + 1, 2 * c + 1), corner, corner);
        painter.fillPath(path, Qt::black);
    }
    std::vector<float> plane(size_t(side) * side);
    // Copied row by row because QImage pads its rows to four bytes: 55 alpha pixels take 56 bytes.
    for (int y = 0; y < side; ++y) {
        const uchar* line = shape.constScanLine(y);
        for (int x = 0; x < side; ++x) plane[size_t(y) * side + x] = line[x] / 255.0f;
    }
    // Without blur the sharp shape is used as it is; a sigma of 0 would divide by zero in the
    // kernel.
    if (blur > 0) {
        const auto kernel = gaussianKernel(blur / 2);
        // Rows first, then columns of that result, which equals a full two-dimensional Gaussian at
        // far fewer samples per pixel.
        plane = blurred(blurred(plane, side, side, kernel, true), side, side, kernel, false);
    }
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Black has zero in its colour channels whatever the alpha, so these values are already
        // premultiplied as the format demands.
        for (int x = 0; x < side; ++x) line[x] = qRgba(0, 0, 0, qBound(0, int(std::lround(plane[size_t(y) * side + x] * opacity * 255)), 255));
    }
    return image;
}

QImage ShadowImageProvider::requestImage(const QString& id, QSize* size, const QSize&) {
    const QStringList parts = id.split('/');
    bool ok[3] = {false, false, false};
    // value() yields an empty string for a missing part, and its conversion then fails, so a short
    // id is caught by the ok flags instead of reading past the list.
    const qreal corner = parts.value(0).toDouble(&ok[0]);
    const qreal blur = parts.value(1).toDouble(&ok[1]);
    const qreal opacity = parts.value(2).toDouble(&ok[2]);
    // Only the overlay's own QML asks: anything else gets an empty picture.
    if (parts.size() != 3 || !ok[0] || !ok[1] || !ok[2] || corner < 0 || corner > 64 || blur < 0 || blur > 32) {
        if (size) *size = QSize();
        return {};
    }
    // An opacity outside 0 to 1 is clamped, while a corner or blur out of range is refused above.
    // At the limits, corner 64 and blur 32, the picture is 2 × (64 + 48) + 1 = 225 pixels wide.
    QImage image = shadow(corner, blur, qBound<qreal>(0, opacity, 1));
    if (size) *size = image.size();
    return image;
}
