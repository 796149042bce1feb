#pragma once
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QMap>
#include <QMutex>
#include <QThread>
#include <QString>
#include <QStringList>

// A desktop portal of the test's own on the session bus that offers only GlobalShortcuts: it
// grants every shortcut asked for and sends activations when the test says so. It answers from a
// thread of its own, so the app's blocking calls on the GUI thread get their replies.
class FakeShortcutsPortal : public QDBusVirtualObject {
    Q_OBJECT
public:
    FakeShortcutsPortal();
    ~FakeShortcutsPortal() override;

    // Registers under a unique service name, returned; empty on failure.
    QString start();
    QString service() const { return service_; }

    // What the last BindShortcuts asked for: id -> preferred trigger.
    QMap<QString, QString> bound() const;
    QString session() const;
    void activate(const QString& id);
    void deactivate(const QString& id);
    // A session the app never opened.
    void activateElsewhere(const QString& id);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void respondLater(const QString& requestPath, const QVariantMap& results);
    void signal(const QString& session, const QString& name, const QString& id);

    QThread thread_;
    mutable QMutex mutex_;
    QDBusConnection bus_;
    QString service_;
    QString session_;
    QMap<QString, QString> bound_;
};
