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
// its own. A row names its key by position (the keyboard's key name, "AC01" for the key right of
// Caps Lock), so it is the same key on every layout; when the keyboard or its mapping changes, the
// positions are looked up again and a row whose key moved is grabbed again. A grab another client
// holds already leaves that row out. Auto-repeat is folded away, so a held key gives one press
// and one release.
class X11GlobalHotkeys : public QObject {
    Q_OBJECT
public:
    struct Row {
        quint32 id;
        QByteArray keyName; // the XKB key name of the position: "SPCE", "AC01", "AE01"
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
    // The rows held now, in the order they were asked for.
    QList<quint32> grabbedIds() const;

Q_SIGNALS:
    void pressed(quint32 id);
    void released(quint32 id);
    // The keyboard changed and the rows were grabbed again: the ids held now.
    void regrabbed(const QList<quint32>& ids);

private:
    struct Grab {
        Row row;
        uint16_t modifiers = 0;
        uint8_t keycode = 0; // the position's key now; 0: the keyboard has no such key
        bool held = false;   // false also when another client holds the combination
    };
    void setUpKeyboardEvents();
    QList<uint8_t> keycodesFor(const QList<Row>& rows) const;
    bool grabAllVariants(uint8_t keycode, uint16_t modifiers);
    void ungrabAllVariants(uint8_t keycode, uint16_t modifiers);
    bool take(Grab& grab, uint8_t keycode);
    void release(Grab& grab);
    void followKeyboard();
    void handle(const xcb_generic_event_t* event);
    const Grab* grabFor(uint8_t keycode, uint16_t state) const;
    void settleRelease();
    struct PendingRelease {
        uint8_t keycode;
        uint32_t time;
    };

    XcbEventConnection* connection_;
    uint8_t xkbFirstEvent_ = 0; // 0: the server's keyboard extension is not set up
    QList<Grab> grabs_;         // every row asked for, held or not
    QList<quint32> held_;
    QTimer* releaseWait_;
    QTimer* keyboardChanged_;   // gathers the burst of events one layout change sends
    std::optional<PendingRelease> pendingRelease_;
};
