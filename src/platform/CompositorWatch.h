#pragma once
#include <QByteArray>
#include <QObject>
#include <memory>

class XcbEventConnection;

// Whether a compositing manager runs on the screen (owns its _NET_WM_CM_S<n> selection), followed
// as one arrives or leaves. Off X11 it reports none.
class CompositorWatch : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
public:
    // An empty display name watches the display Qt is on.
    explicit CompositorWatch(const QByteArray& displayName = {}, QObject* parent = nullptr);
    ~CompositorWatch() override;

    bool available() const;
    bool active() const { return active_; }

Q_SIGNALS:
    void activeChanged(bool active);

private:
    void readOwner();
    void setActive(bool active);

    std::unique_ptr<XcbEventConnection> x_;
    uint32_t selection_ = 0;
    uint8_t selectionNotify_ = 0;
    bool active_ = false;
};
