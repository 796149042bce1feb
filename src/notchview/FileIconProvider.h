#pragma once
#include <QQuickImageProvider>

// "image://fileicon/<theme icon name>": the icon theme's picture for a file type, or nothing.
class FileIconProvider : public QQuickImageProvider {
public:
    FileIconProvider() : QQuickImageProvider(QQuickImageProvider::Pixmap) {}
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;
};
