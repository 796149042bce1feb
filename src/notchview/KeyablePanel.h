#pragma once
#include <QQuickWindow>
#include <QRect>

// The overlay's window: frameless, transparent, above other windows, on every desktop, off the
// task bar. It keeps its frame unless the controller's placement permits a change, and takes the
// keyboard only when asked to.
class KeyablePanel : public QQuickWindow {
    Q_OBJECT
public:
    explicit KeyablePanel(QWindow* parent = nullptr);

    bool permitFrameChange = false;
    // Applied only while permitted, or when it is the current frame; false when refused.
    bool requestFrame(const QRect& frame);
    QRect permittedFrame() const { return frame_; }

    // Accepting focus is switched on only while the input or a card needs keys.
    void setAcceptsFocus(bool accepts);
    // The X time of the last key or button the panel received; 0 before any.
    uint32_t lastInputTime() const { return lastInputTime_; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void restoreFrame();
    QRect frame_;
    uint32_t lastInputTime_ = 0;
};
