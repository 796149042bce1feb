#pragma once
#include <QByteArray>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

// An interactive screenshot through the desktop portal's Screenshot interface. The user picks the
// area in the desktop's own tool; the portal saves the picture where it chooses and hands back its
// file, read on a worker, which stays where the portal left it: the app created no file, so it
// deletes none.
class PortalScreenshot : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    // A larger file is not a screenshot worth reading into memory.
    static constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

    explicit PortalScreenshot(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                              const QString& service = QString::fromLatin1(kService), QObject* parent = nullptr);

    // Asks for one interactive capture; `finished` follows once, whatever the outcome.
    void capture();
    bool isCapturing() const { return !requestPath_.isEmpty(); }

Q_SIGNALS:
    // The picture's bytes; empty when the user cancelled, the portal refused or the file is unusable.
    void finished(const QByteArray& image);

private Q_SLOTS:
    void onResponse(uint response, const QVariantMap& results);
    void onCallReturned(const QDBusMessage& reply);
    void onCallFailed(const QDBusError& error);

private:
    QString requestPath(const QString& token) const;
    void listenOn(const QString& path);
    void finish(const QByteArray& image);

    QDBusConnection bus_;
    QString service_;
    QString requestPath_;
    int tokens_ = 0;
};
