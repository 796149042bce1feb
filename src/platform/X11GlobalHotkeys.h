#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <cstdint>
#include <optional>

class QTimer;

class XcbEventConnection;
#include <xcb/xcb.h>

// System-wide hot keys on X11: each row is a key grab on the root window with Control and Alt
// (and Shift where asked), repeated for the NumLock and CapsLock variants, on a connection of
// its own. A grab another client holds already leaves that row out. Auto-repeat is folded away,
// so a held key gives one press and one release.
class X11GlobalHotkeys : public QObject {
    Q_OBJECT
public:
    struct Row {
        quint32 id;
        uint32_t keysym;
        bool shift = false;
    };

    // An empty display name means the display Qt is on, and only while Qt runs on X11.
    // A release is reported once no repeated press followed it within `releaseWaitMs`.
    explicit X11GlobalHotkeys(const QByteArray& displayName = {}, QObject* parent = nullptr, int releaseWaitMs = 60);
    ~X11GlobalHotkeys() override;

    bool isAvailable() const;
    // The ids of the rows that were grabbed, in the order given.
    QList<quint32> grab(const QList<Row>& rows);
    void ungrab(const QList<quint32>& ids);

Q_SIGNALS:
    void pressed(quint32 id);
    void released(quint32 id);

private:
    struct Grab {
        quint32 id;
        uint8_t keycode;
        uint16_t modifiers;
    };
    uint8_t keycodeFor(uint32_t keysym) const;
    bool grabAllVariants(uint8_t keycode, uint16_t modifiers);
    void ungrabAllVariants(uint8_t keycode, uint16_t modifiers);
    void handle(const xcb_generic_event_t* event);
    const Grab* grabFor(uint8_t keycode, uint16_t state) const;
    void settleRelease();
    struct PendingRelease {
        uint8_t keycode;
        uint32_t time;
    };

    XcbEventConnection* connection_;
    QList<Grab> grabs_;
    QList<quint32> held_;
    QTimer* releaseWait_;
    std::optional<PendingRelease> pendingRelease_;
};
