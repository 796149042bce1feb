#pragma once
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

// Follows the keyboard focus of the desktop's programs through the accessibility bus (AT-SPI),
// where the desktop runs one: it tells whether the focused element takes typed text. Without the
// bus it answers "not editing".
class AtspiFocusWatch : public QObject {
    Q_OBJECT
public:
    // `launcher` is the service on the session bus that gives the accessibility bus's address.
    explicit AtspiFocusWatch(const QString& launcher = QStringLiteral("org.a11y.Bus"), QObject* parent = nullptr);
    ~AtspiFocusWatch() override;

    bool isConnected() const { return connected_; }
    bool editingText() const { return editing_; }
    // The role names that count as text fields.
    static bool isTextRole(const QString& roleName);

Q_SIGNALS:
    void connectedChanged();
    void editingTextChanged();

private Q_SLOTS:
    void onStateChanged(const QDBusMessage& message);

private:
    void connectTo(const QString& address);
    void setEditing(bool editing);

    QString busName_;
    QDBusConnection bus_{QString()};
    bool connected_ = false;
    bool editing_ = false;
    quint64 focusSerial_ = 0;
    QString focused_;
};
