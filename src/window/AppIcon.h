#pragma once
#include <QQuickPaintedItem>

// The application's icon as the application reports it, stretched to the item; an app that
// carries none gets its drawn mark.
class AppIcon : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(bool drawnMark READ drawnMark CONSTANT)
public:
    explicit AppIcon(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
    bool drawnMark() const;
};
