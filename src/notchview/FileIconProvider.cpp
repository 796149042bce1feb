/*
 * Looks the id up in the icon theme, at 48 by 48 when no valid size is requested.
 */
#include "notchview/FileIconProvider.h"

#include <QIcon>

QPixmap FileIconProvider::requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) {
    const QSize wanted = requestedSize.isValid() ? requestedSize : QSize(48, 48);
    const QPixmap pixmap = QIcon::fromTheme(id).pixmap(wanted);
    if (size) *size = pixmap.size();
    return pixmap;
}
