#pragma once
#include <QByteArray>
#include <QObject>

class SelectionOwnerWatch;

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
    bool active() const;

Q_SIGNALS:
    void activeChanged(bool active);

private:
    SelectionOwnerWatch* owner_;
};
