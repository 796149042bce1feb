#include "platform/PortalScreenshot.h"
#include "platform/OffThread.h"
#include "platform/PortalInterfaceCheck.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

namespace {
const QString kPath = QString::fromLatin1(PortalInterfaceCheck::kPortalPath);
const QString kInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// The bytes of the portal's file, read only when the answer names a plain local file of a sane size.
QByteArray readPortalFile(const QVariant& uri) {
    const QUrl url(uri.toString(), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile()) return {};
    const QFileInfo info(url.toLocalFile());
    if (!info.isFile() || info.size() <= 0 || info.size() > PortalScreenshot::kMaxBytes) return {};
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(PortalScreenshot::kMaxBytes);
}
} // namespace

PortalScreenshot::PortalScreenshot(const QDBusConnection& bus, const QString& service, QObject* parent)
    : QObject(parent), bus_(bus), service_(service) {}

// The portal names a request's object after the caller and the token it chose, so the answer
// can be listened for before the call is made.
QString PortalScreenshot::requestPath(const QString& token) const {
    QString sender = bus_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

void PortalScreenshot::listenOn(const QString& path) {
    if (!requestPath_.isEmpty())
        bus_.disconnect(service_, requestPath_, kRequest, QStringLiteral("Response"), this,
                        SLOT(onResponse(uint, QVariantMap)));
    requestPath_ = path;
    if (!path.isEmpty())
        bus_.connect(service_, path, kRequest, QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
}

void PortalScreenshot::capture() {
    if (isCapturing()) return;
    const QString token = QStringLiteral("ondrel_shot%1_%2")
                              .arg(++tokens_)
                              .arg(QUuid::createUuid().toString(QUuid::Id128));
    listenOn(requestPath(token));
    QDBusMessage message = QDBusMessage::createMethodCall(service_, kPath, kInterface, QStringLiteral("Screenshot"));
    message << QString() << QVariantMap{{"handle_token", token}, {"interactive", true}, {"modal", true}};
    if (!bus_.callWithCallback(message, this, SLOT(onCallReturned(QDBusMessage)), SLOT(onCallFailed(QDBusError)), 10000))
        finish({});
}

// An older portal may put the request elsewhere than asked; its answer then comes from there.
void PortalScreenshot::onCallReturned(const QDBusMessage& reply) {
    if (!isCapturing()) return;
    const QString path = qdbus_cast<QDBusObjectPath>(reply.arguments().value(0)).path();
    if (!path.isEmpty() && path != requestPath_) listenOn(path);
}

void PortalScreenshot::onCallFailed(const QDBusError&) {
    if (isCapturing()) finish({});
}

void PortalScreenshot::onResponse(uint response, const QVariantMap& results) {
    if (!isCapturing()) return;
    // 0 is a capture; 1 the user cancelled; anything else the portal failed.
    if (response != 0) return finish({});
    listenOn(QString());
    const QVariant uri = results.value(QStringLiteral("uri"));
    offThread<QByteArray>(this, [uri] { return readPortalFile(uri); },
                          [this](const QByteArray& image) { Q_EMIT finished(image); });
}

void PortalScreenshot::finish(const QByteArray& image) {
    listenOn(QString());
    Q_EMIT finished(image);
}
