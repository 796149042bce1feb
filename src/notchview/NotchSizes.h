#pragma once
#include <QObject>
#include <QSizeF>

class NotchController;

// The controller's content size as the view binds to it: the whole content and the block under
// its top part, in which the replies layer draws its card. Both follow every change of the state
// at once, so a card is drawn at the size the panel's click shape takes.
class NotchSizes : public QObject {
    Q_OBJECT
    Q_PROPERTY(QSizeF content READ content NOTIFY changed)
    Q_PROPERTY(QSizeF layer READ layer NOTIFY changed)
public:
    explicit NotchSizes(const NotchController& controller, QObject* parent = nullptr);

    QSizeF content() const { return content_; }
    QSizeF layer() const { return layer_; }

public Q_SLOTS:
    void refresh();

Q_SIGNALS:
    void changed();

private:
    const NotchController& controller_;
    QSizeF content_;
    QSizeF layer_;
};
