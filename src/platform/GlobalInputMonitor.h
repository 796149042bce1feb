#pragma once
#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QSet>
#include <vector>
#include <memory>

class XcbEventConnection;

// Left-button releases, right-button presses and the Escape key anywhere on the display, whatever
// window has the pointer or the keyboard, read as XInput2 raw events on a connection of its own so
// Qt's input handling never sees a difference. It reports; what counts as "outside" is the
// caller's to decide. No other button or key is looked at, and nothing is logged.
class GlobalInputMonitor : public QObject {
    Q_OBJECT
public:
    // An empty display name watches the display Qt is on, whose positions come out in Qt's
    // device-independent global coordinates; any other display reports its own pixels.
    explicit GlobalInputMonitor(const QByteArray& displayName = {}, QObject* parent = nullptr);
    ~GlobalInputMonitor() override;

    bool available() const { return available_; }
    // The X server time of the last reported event, for asking the window manager for focus.
    quint32 lastEventTime() const { return lastEventTime_; }

Q_SIGNALS:
    void leftButtonReleased(QPoint globalPos);
    void rightButtonPressed(QPoint globalPos);
    void escapePressed();

private:
    bool selectRawEvents();
    void onEvent(const void* event);
    void onRawEvent(uint16_t type, uint32_t detail, quint32 time);
    void readButtonMapping();
    void readEscapeKeycodes();
    uint32_t logicalButton(uint32_t physical) const;
    QPoint pointerPosition() const;

    std::unique_ptr<XcbEventConnection> x_;
    uint8_t xinputOpcode_ = 0;
    bool available_ = false;
    std::vector<uint8_t> buttonMap_; // physical button - 1 -> logical button
    QSet<uint32_t> escapeKeycodes_;
    quint32 lastEventTime_ = 0;
};
