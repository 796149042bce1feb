// GIO first: its headers name struct fields after Qt's keywords.
#include <gio/gio.h>

#include "platform/DoNotDisturbProbe.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFile>

namespace {
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kInhibitedProperty = QStringLiteral("Inhibited");

GSettingsSchemaSource* schemaSource(const QString& directory) {
    if (directory.isEmpty()) {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        return source ? g_settings_schema_source_ref(source) : nullptr;
    }
    return g_settings_schema_source_new_from_directory(QFile::encodeName(directory).constData(), nullptr, FALSE,
                                                       nullptr);
}
} // namespace

DoNotDisturbProbe::DoNotDisturbProbe(const QString& serviceName, const QDBusConnection& bus, int callTimeoutMs,
                                     const QString& schemaDirectory)
    : serviceName_(serviceName),
      bus_(bus),
      callTimeoutMs_(callTimeoutMs),
      schemaDirectory_(schemaDirectory),
      serverWatch_(std::make_unique<QDBusServiceWatcher>(serviceName, bus, QDBusServiceWatcher::WatchForRegistration)) {
    QObject::connect(serverWatch_.get(), &QDBusServiceWatcher::serviceRegistered, serverWatch_.get(),
                     [this] {
                         serverGone_ = false;
                         notifyChange(); // its reader polls again
                         refresh();
                     });
}

DoNotDisturbProbe::~DoNotDisturbProbe() {
    if (!gnomeSettings_) return;
    g_signal_handlers_disconnect_by_data(gnomeSettings_, this);
    g_object_unref(gnomeSettings_);
}

void DoNotDisturbProbe::notifyChange() const {
    if (changed_) changed_();
}

void DoNotDisturbProbe::gnomeSwitchChanged(GSettings*, const char*, void* probe) {
    static_cast<const DoNotDisturbProbe*>(probe)->notifyChange();
}

bool DoNotDisturbProbe::isOn() const {
    if (const auto inhibited = serverInhibited()) return *inhibited;
    return gnomeBannersHidden().value_or(false);
}

void DoNotDisturbProbe::refresh(std::function<void()> answered) {
    // Most desktops without a server stay so: asking again on every read would wake the bus for nothing.
    if (serverGone_ || asking_) return;
    auto message = QDBusMessage::createMethodCall(serviceName_, kObjectPath, kPropertiesInterface,
                                                  QStringLiteral("Get"));
    message << kInterface << kInhibitedProperty;
    // Asking is no reason to launch a notification server.
    message.setAutoStartService(false);
    asking_ = true;
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(message, callTimeoutMs_), serverWatch_.get());
    QObject::connect(call, &QDBusPendingCallWatcher::finished, serverWatch_.get(),
                     [this, answered = std::move(answered)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         asking_ = false;
                         takeAnswer(finished->reply());
                         if (answered) answered();
                     });
}

void DoNotDisturbProbe::takeAnswer(const QDBusMessage& reply) {
    const bool wasOn = isOn();
    const bool wasGone = serverGone_;
    const QString error = reply.errorName();
    if (error == QDBusError::errorString(QDBusError::ServiceUnknown) ||
        error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        serverGone_ = true;
    // No server, no such property, or no answer in time: the server has nothing to say.
    serverInhibited_.reset();
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
        if (value.metaType().id() == QMetaType::Bool) serverInhibited_ = value.toBool();
    }
    // A server found gone needs no more asking: its reader may rest.
    if (isOn() != wasOn || serverGone_ != wasGone) notifyChange();
}

std::optional<bool> DoNotDisturbProbe::gnomeBannersHidden() const {
    if (!gnomeLookedUp_) {
        gnomeLookedUp_ = true;
        gnomeSettings_ = openGnomeSettings();
        // GSettings signals a key's changes only once it has been read with a handler connected.
        const QByteArray signal = "changed::" + kGnomeBannersKey.toUtf8();
        if (gnomeSettings_)
            g_signal_connect(gnomeSettings_, signal.constData(), G_CALLBACK(&DoNotDisturbProbe::gnomeSwitchChanged),
                             const_cast<DoNotDisturbProbe*>(this));
    }
    if (!gnomeSettings_) return std::nullopt;
    return !g_settings_get_boolean(gnomeSettings_, kGnomeBannersKey.toUtf8().constData());
}

GSettings* DoNotDisturbProbe::openGnomeSettings() const {
    GSettingsSchemaSource* source = schemaSource(schemaDirectory_);
    if (!source) return nullptr;
    // Looked up first: making settings for a schema that is not installed aborts the program.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, kGnomeSchema.toUtf8().constData(), TRUE);
    g_settings_schema_source_unref(source);
    if (!schema) return nullptr;
    GSettings* settings = g_settings_schema_has_key(schema, kGnomeBannersKey.toUtf8().constData())
                              ? g_settings_new_full(schema, nullptr, nullptr)
                              : nullptr;
    g_settings_schema_unref(schema);
    return settings;
}
