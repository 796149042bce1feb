#pragma once
#include <QByteArray>
#include <QObject>
#include <functional>
#include <xcb/xcb.h>

class QSocketNotifier;

// A connection to an X server of its own, read on the GUI thread through a socket notifier, so a
// watch's event selections and round trips never touch Qt's own connection. An empty display
// name means the display Qt is on, and only while Qt runs on X11: elsewhere the connection stays
// closed and every watch built on it reports itself unavailable.
class XcbEventConnection : public QObject {
    Q_OBJECT
public:
    using EventHandler = std::function<void(const xcb_generic_event_t*)>;

    explicit XcbEventConnection(const QByteArray& displayName = {}, QObject* parent = nullptr);
    ~XcbEventConnection() override;

    bool isOpen() const;
    // Whether this is Qt's display, whose screens say how native pixels map to Qt's.
    bool isQtDisplay() const { return qtDisplay_; }
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }
    int screenNumber() const { return screenNumber_; }

    xcb_atom_t atom(const char* name) const;
    void setEventHandler(EventHandler handler) { handler_ = std::move(handler); }

    // Sends what is buffered. A reply read by a round trip can bring events along into xcb's
    // queue, where the socket notifier never sees them: every round trip outside the event
    // handler ends with this, which also hands queued events over on the next loop pass.
    void flushAndDrainSoon();

private:
    void drain();

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    int screenNumber_ = 0;
    bool qtDisplay_ = false;
    QSocketNotifier* notifier_ = nullptr;
    EventHandler handler_;
    bool drainQueued_ = false;
};
