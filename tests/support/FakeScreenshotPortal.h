#pragma once
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QVariantMap>

// A desktop portal of the test's own on the session bus that offers only Screenshot: each call
// is answered with the outcome the test set (a response code and a file URI). It answers from a
// thread of its own, like the shortcuts portal.
class FakeScreenshotPortal : public QDBusVirtualObject {
    Q_OBJECT
public:
    // On the session bus, or on the bus at `busAddress`.
    explicit FakeScreenshotPortal(const QString& busAddress = {});
    ~FakeScreenshotPortal() override;

    // Registers under `name`, else a unique service name; returns it, empty on failure.
    QString start(const QString& name = {});
    // The answer to the next calls: 0 is a capture at `uri`, 1 a cancel, 2 a failure.
    void answerWith(uint response, const QString& uri);
    // The handle the call returns is elsewhere than the one asked for, as older portals do.
    void answerOnOwnPath(bool own);
    int calls() const;
    QVariantMap lastOptions() const;

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QThread thread_;
    mutable QMutex mutex_;
    QDBusConnection bus_;
    QString service_;
    uint response_ = 0;
    QString uri_;
    bool ownPath_ = false;
    int calls_ = 0;
    QVariantMap lastOptions_;
};
