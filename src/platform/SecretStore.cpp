#include "platform/SecretStore.h"

#undef signals
#include <libsecret/secret.h>

namespace {
const SecretSchema* schema() {
    // DONT_MATCH_NAME: items are found by their attributes alone, whoever wrote them.
    static const SecretSchema s = {
        "com.pombrell.ondrel.Password",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

int errorCode(const GError* error) { return error && error->code != 0 ? error->code : -1; }
} // namespace

namespace SecretStore {

Result lookup(const QString& service, const QString& account) {
    GError* error = nullptr;
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error,
                                                            "service", s.constData(), "account", a.constData(), nullptr);
    Result result;
    if (error) {
        result.kind = Result::Kind::failure;
        result.status = errorCode(error);
        result.message = QString::fromUtf8(error->message);
        g_error_free(error);
        if (value) secret_value_unref(value);
        return result;
    }
    if (!value) return result;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    result.kind = Result::Kind::found;
    result.data = QByteArray(bytes, int(length));
    secret_value_unref(value);
    return result;
}

bool store(const QString& service, const QString& account, const QByteArray& data, QString* errorText) {
    GError* error = nullptr;
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    const QByteArray label = QStringLiteral("%1 (%2)").arg(account, service).toUtf8();
    SecretValue* value = secret_value_new(data.constData(), data.size(), "application/octet-stream");
    const gboolean ok = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value,
                                                          nullptr, &error, "service", s.constData(), "account",
                                                          a.constData(), nullptr);
    secret_value_unref(value);
    if (error) {
        if (errorText) *errorText = QString::fromUtf8(error->message);
        g_error_free(error);
        return false;
    }
    return ok;
}

bool clear(const QString& service, const QString& account, QString* errorText) {
    GError* error = nullptr;
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    if (account.isEmpty())
        secret_password_clear_sync(schema(), nullptr, &error, "service", s.constData(), nullptr);
    else
        secret_password_clear_sync(schema(), nullptr, &error, "service", s.constData(), "account", a.constData(), nullptr);
    if (error) {
        if (errorText) *errorText = QString::fromUtf8(error->message);
        g_error_free(error);
        return false;
    }
    return true;
}

} // namespace SecretStore
