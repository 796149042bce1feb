// GIO first: its headers name struct fields after Qt's keywords.
#include <gio/gio.h>

#include "platform/DoNotDisturbProbe.h"

#include <QDBusMessage>
#include <QFile>
#include <QDBusVariant>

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
    : serviceName_(serviceName), bus_(bus), callTimeoutMs_(callTimeoutMs), schemaDirectory_(schemaDirectory) {}

bool DoNotDisturbProbe::isOn() const {
    if (const auto inhibited = serverInhibited()) return *inhibited;
    return gnomeBannersHidden().value_or(false);
}

std::optional<bool> DoNotDisturbProbe::serverInhibited() const {
    auto message = QDBusMessage::createMethodCall(serviceName_, kObjectPath, kPropertiesInterface,
                                                  QStringLiteral("Get"));
    message << kInterface << kInhibitedProperty;
    // Asking is no reason to launch a notification server.
    message.setAutoStartService(false);
    const QDBusMessage reply = bus_.call(message, QDBus::Block, callTimeoutMs_);
    // No server, no such property, or no answer in time: the server has nothing to say.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    if (value.metaType().id() != QMetaType::Bool) return std::nullopt;
    return value.toBool();
}

std::optional<bool> DoNotDisturbProbe::gnomeBannersHidden() const {
    GSettingsSchemaSource* source = schemaSource(schemaDirectory_);
    if (!source) return std::nullopt;
    // Looked up first: making settings for a schema that is not installed aborts the program.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, kGnomeSchema.toUtf8().constData(), TRUE);
    g_settings_schema_source_unref(source);
    if (!schema) return std::nullopt;
    const QByteArray key = kGnomeBannersKey.toUtf8();
    std::optional<bool> hidden;
    if (g_settings_schema_has_key(schema, key.constData())) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        hidden = !g_settings_get_boolean(settings, key.constData());
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return hidden;
}
