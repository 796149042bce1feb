#pragma once
#include <QByteArray>
#include <QObject>
#include <memory>

class XcbEventConnection;

// Whether some client owns an X selection (a manager's "_NET_..._S<n>"), followed through the
// XFixes extension's owner-change events: nothing is asked again while nothing changes. Off X11
// it reports no owner.
class SelectionOwnerWatch : public QObject {
    Q_OBJECT
public:
    // `selectionPrefix` gets the screen's number appended ("_NET_WM_CM_S" watches "_NET_WM_CM_S0").
    // An empty display name watches the display Qt is on.
    explicit SelectionOwnerWatch(const QByteArray& selectionPrefix, const QByteArray& displayName = {},
                                 QObject* parent = nullptr);
    ~SelectionOwnerWatch() override;

    bool available() const;
    bool owned() const { return owned_; }

Q_SIGNALS:
    void ownedChanged(bool owned);

private:
    void readOwner();
    void setOwned(bool owned);

    std::unique_ptr<XcbEventConnection> x_;
    uint32_t selection_ = 0;
    uint8_t selectionNotify_ = 0;
    bool owned_ = false;
};
