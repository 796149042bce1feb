#pragma once
#include <QByteArray>
#include <QString>

// Generic passwords in the desktop's Secret Service (libsecret), keyed by the attributes
// "service" and "account". Synchronous and callable from any thread.
namespace SecretStore {

struct Result {
    enum class Kind { found, notFound, failure };
    Kind kind = Kind::notFound;
    QByteArray data;      // with found
    int status = 0;       // with failure: the error code, never 0
    QString message;      // with failure: the service's own words
};

Result lookup(const QString& service, const QString& account);
// Stores (or replaces in place) the item; false with the reason in `error` when it could not.
bool store(const QString& service, const QString& account, const QByteArray& data, QString* error = nullptr);
// Removes the account's item, or every item of the service when account is empty.
bool clear(const QString& service, const QString& account = {}, QString* error = nullptr);

} // namespace SecretStore
