#pragma once
#include <QRectF>

class QWindow;

// The overlay's window as the controller drives it. The view layer builds it (the controller's
// panel factory); it never moves or resizes unless the controller's placement asks.
class NotchPanel {
public:
    virtual ~NotchPanel() = default;

    virtual QWindow* window() = 0;
    virtual QRectF frame() const = 0;
    // The placement pass's move; every other change of the frame is refused.
    virtual void placeAt(const QRectF& frame) = 0;
    virtual bool isShown() const = 0;
    // Shown without taking the keyboard from the app the user is in.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    // Takes the keyboard, for the input row or a card that reads keys.
    virtual void makeKeyAndOrderFront() = 0;
    // The content size may have moved: the click-through shape follows it.
    virtual void contentChanged() {}
};
