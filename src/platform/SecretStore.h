#pragma once
#include "platform/CancelFlag.h"

#include <QByteArray>
#include <QString>

// Generic passwords in the desktop's Secret Service (org.freedesktop.secrets over D-Bus), keyed by
// the attributes "service" and "account". Synchronous, callable from any thread; called on the GUI
// thread it does its work on a thread of its own and waits for it, so no event of the GUI is
// handled in between.
//
// Every operation is bounded by one deadline: a service that does not answer, or a prompt the
// keyring opens (to unlock a collection, or to choose the password of a new one) and nobody
// answers in time, ends the operation with `timedOut`. The prompt itself is the desktop's and is
// left open.
namespace SecretStore {

enum class Failure {
    none,
    locked,      // the item or its collection is locked and was not unlocked
    dismissed,   // the keyring's prompt was dismissed
    unavailable, // no session bus, or no Secret Service on it
    timedOut,    // no answer within the deadline
    exists,      // add(): an item is there already
    refused,     // any other answer of the service
};

struct Options {
    static constexpr int kDeadlineMs = 3000;
    QString busAddress; // empty: the session bus
    int deadlineMs = kDeadlineMs;
    CancelFlag cancel; // raised: the operation ends at once with `timedOut`
};

struct Result {
    enum class Kind { found, notFound, failure };
    Kind kind = Kind::notFound;
    QByteArray data;                  // with found
    Failure failure = Failure::none;  // with failure
    QString message;                  // with failure: why, in a few words
};

struct Outcome {
    Failure failure = Failure::none;
    QString message;
    bool ok() const { return failure == Failure::none; }
    explicit operator bool() const { return ok(); }
};

Result lookup(const QString& service, const QString& account, const Options& options = {});
// Stores (or replaces in place) the item in the default collection.
Outcome store(const QString& service, const QString& account, const QByteArray& data, const Options& options = {});
// Stores the item only when the service positively holds none for the account (checked again
// after any unlock), so an existing item is never replaced; `exists` otherwise.
Outcome add(const QString& service, const QString& account, const QByteArray& data, const Options& options = {});
// Removes the account's item, or every item of the service when account is empty.
Outcome clear(const QString& service, const QString& account = {}, const Options& options = {});

} // namespace SecretStore
