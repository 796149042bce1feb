/*
 * Stores, finds and deletes secrets in the desktop's keyring with calls that block until done.
 * Each request builds one Operation, which holds the connection, a deadline shared by its calls
 * and the first failure. Once a failure is noted, further calls return at once, so steps can be
 * chained and the outcome read at the end. A write opens a session, finds or creates the default
 * collection, unlocks it and then creates the item; lookups and deletions start from a search by
 * attributes. A request from the GUI thread runs on a temporary thread while the caller waits.
 */
#include "platform/SecretStore.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <functional>
#include <mutex>
#include <optional>

// Talks to the Secret Service over QtDBus rather than through libsecret: every call gets the time
// left of the operation's deadline, a prompt is waited for only until then, and a locked item is
// told apart from a missing one by the service's own search answer.

namespace {
using Failure = SecretStore::Failure;
using Attributes = QMap<QString, QString>;
using Paths = QList<QDBusObjectPath>;

const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString kPromptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString kSessionInterface = QStringLiteral("org.freedesktop.Secret.Session");
const QString kSchemaName = QStringLiteral("com.pombrell.ondrel.Password");
constexpr int kPollMs = 10;

// The Secret Service's (oayays) secret.
struct WireSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

// The order of the fields is the wire format: object path, byte array, byte array, string. The
// reading operator must keep the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const WireSecret& secret) {
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, WireSecret& secret) {
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}
} // namespace

// The macro specializes a Qt template and must stand at global scope, which is why the unnamed
// namespace is closed before it and opened again after.
Q_DECLARE_METATYPE(WireSecret)

namespace {
// QtDBus can marshal these types only once they are registered, so this must run before the first
// call that carries one. Operations may start on several threads, hence the once flag.
void registerTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<WireSecret>();
        qDBusRegisterMetaType<Attributes>();
        qDBusRegisterMetaType<Paths>();
    });
}

// Receives a prompt's Completed signal on the thread that waits for it.
class PromptListener : public QObject {
    Q_OBJECT
public:
    bool completed = false;
    bool dismissed = false;
    QVariant result;

public Q_SLOTS:
    // The signal carries a dismissed flag and then a variant with the result. value() gives an
    // invalid variant for a missing argument, so a short message reads as not dismissed, with no
    // result.
    void onCompleted(const QDBusMessage& message) {
        const QList<QVariant> arguments = message.arguments();
        completed = true;
        dismissed = arguments.value(0).toBool();
        result = qvariant_cast<QDBusVariant>(arguments.value(1)).variant();
    }
};

// The service writes "/" where it has no object or no prompt to give. An empty path, which a
// failed cast leaves, is treated alike.
bool isRoot(const QDBusObjectPath& path) { return path.path().isEmpty() || path.path() == QLatin1String("/"); }

// QtDBus hands over arrays and structures still marshalled, as a QDBusArgument, but simple values
// such as an object path already converted; both forms are accepted. A value of another type gives
// a default T, such as an empty list.
template <typename T>
T cast(const QVariant& value) {
    if (value.canConvert<QDBusArgument>()) return qdbus_cast<T>(value.value<QDBusArgument>());
    return value.value<T>();
}

// One operation against the Secret Service: its connection, its deadline and the first failure met.
class Operation {
public:
    // The deadline is initialized before the connection, so time spent connecting counts against
    // it. Without a bus the failure is noted here, and each later call then returns nothing.
    explicit Operation(const SecretStore::Options& options)
        : options_(options), deadline_(options.deadlineMs), connection_(connect(options.busAddress)) {
        registerTypes();
        if (!connection_.isConnected()) fail(Failure::unavailable, QStringLiteral("no session bus"));
    }

    bool failed() const { return failure_ != Failure::none; }
    Failure failure() const { return failure_; }
    QString message() const { return message_; }

    void fail(Failure failure, const QString& message) {
        // The first failure wins. Callers can therefore add a general "refused" after a failed
        // step: if the call had already noted a time-out, the time-out is what gets reported.
        if (failed()) return;
        failure_ = failure;
        message_ = message;
    }

    // A method call with the time left; nullopt (and the failure noted) when it got no good answer.
    std::optional<QList<QVariant>> call(const QString& path, const QString& interface, const QString& method,
                                        const QList<QVariant>& arguments = {}) {
        if (failed()) return std::nullopt;
        QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
        message.setArguments(arguments);
        // With a deadline of 5000 ms of which 4200 are used, this call gets 800. It never gets
        // less than one, even when the time has just run out.
        QDBusPendingCall pending = connection_.asyncCall(message, int(std::max<qint64>(1, deadline_.remainingTime())));
        if (!waitUntil([&] { return pending.isFinished(); })) return std::nullopt;
        const QDBusMessage reply = pending.reply();
        if (reply.type() == QDBusMessage::ErrorMessage) {
            failFromError(reply.errorName(), reply.errorMessage());
            return std::nullopt;
        }
        return reply.arguments();
    }

    // Runs a prompt the service asked for; the prompt's result, or nullopt when it was dismissed or
    // the deadline passed (the prompt then stays open: it is the desktop's).
    std::optional<QVariant> prompt(const QDBusObjectPath& path) {
        PromptListener listener;
        // Connected before the Prompt call is made, since a prompt that completes quickly could
        // otherwise send its signal before anyone listens, and the wait would last until the
        // deadline.
        connection_.connect(kService, path.path(), kPromptInterface, QStringLiteral("Completed"), &listener,
                            SLOT(onCompleted(QDBusMessage)));
        std::optional<QVariant> result;
        if (call(path.path(), kPromptInterface, QStringLiteral("Prompt"), {QString()})) {
            // The slot runs inside this wait, when waitUntil processes the events of the
            // listener's own thread.
            if (waitUntil([&] { return listener.completed; })) {
                if (listener.dismissed) fail(Failure::dismissed, QStringLiteral("the keyring's prompt was dismissed"));
                else result = listener.result;
            }
        }
        // Reached on each outcome, so the signal's subscription does not outlast the listener,
        // which is a local.
        connection_.disconnect(kService, path.path(), kPromptInterface, QStringLiteral("Completed"), &listener,
                               SLOT(onCompleted(QDBusMessage)));
        return result;
    }

    // Unlocks the objects given, through a prompt when the service asks for one; false when any
    // stays locked.
    bool unlock(const Paths& objects) {
        const auto reply = call(kServicePath, kServiceInterface, QStringLiteral("Unlock"), {QVariant::fromValue(objects)});
        if (!reply || reply->size() < 2) return false;
        Paths unlocked = cast<Paths>(reply->at(0));
        const auto promptPath = cast<QDBusObjectPath>(reply->at(1));
        // A prompt path other than "/" means the service needs the user first; the list checked
        // below is then the one the prompt returned.
        if (!isRoot(promptPath)) {
            const std::optional<QVariant> done = prompt(promptPath);
            if (!done) return false;
            unlocked = cast<Paths>(*done);
        }
        // Success needs each requested object in the list: with two asked for and one unlocked,
        // the failure is `locked`.
        for (const QDBusObjectPath& object : objects) {
            if (!unlocked.contains(object)) {
                fail(Failure::locked, QStringLiteral("the keyring is locked"));
                return false;
            }
        }
        return true;
    }

    // The unlocked and the locked items with these attributes.
    std::optional<std::pair<Paths, Paths>> search(const Attributes& attributes) {
        const auto reply = call(kServicePath, kServiceInterface, QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)});
        if (!reply || reply->size() < 2) {
            // Takes effect only when the reply was too short; if the call itself failed, its own
            // more exact reason is kept.
            fail(Failure::refused, QStringLiteral("the Secret Service's search failed"));
            return std::nullopt;
        }
        return std::make_pair(cast<Paths>(reply->at(0)), cast<Paths>(reply->at(1)));
    }

    // A session that carries secrets as they are: the bus is the user's own.
    std::optional<QDBusObjectPath> openSession() {
        // The reply holds the algorithm's output, unused for "plain", and then the session's path,
        // which is why the second value is read below.
        const auto reply = call(kServicePath, kServiceInterface, QStringLiteral("OpenSession"),
                                {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
        if (!reply || reply->size() < 2) {
            fail(Failure::refused, QStringLiteral("the Secret Service opened no session"));
            return std::nullopt;
        }
        session_ = cast<QDBusObjectPath>(reply->at(1));
        return session_;
    }

    // Closes the session on success and failure alike. The message is sent without waiting for an
    // answer, so closing neither uses the deadline nor changes the outcome.
    ~Operation() {
        if (!session_.path().isEmpty() && connection_.isConnected()) {
            connection_.send(QDBusMessage::createMethodCall(kService, session_.path(), kSessionInterface, QStringLiteral("Close")));
        }
    }

private:
    static QDBusConnection connect(const QString& address) {
        // QtDBus keeps connections by name, so the address is part of it: two addresses get a
        // connection each, while repeated operations on one address share theirs.
        if (!address.isEmpty()) return QDBusConnection::connectToBus(address, QStringLiteral("ondrel-secrets ") + address);
        // Without an address or the user bus's socket, libdbus would try to start a bus of its own.
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
            (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus")))) {
            // No connection is opened under this name, so the object is a disconnected one and the
            // constructor reports `unavailable`.
            return QDBusConnection(QStringLiteral("ondrel-secrets no bus"));
        }
        return QDBusConnection::sessionBus();
    }

    // Polls about every 10 ms, processing this thread's events in between so that signals arrive.
    // The condition is tested before the cancel flag and the deadline, so an answer already in
    // counts even if time has run out. A raised cancel flag is reported as `timedOut`, with a
    // message of its own.
    bool waitUntil(const std::function<bool()>& done) {
        while (!done()) {
            if (options_.cancel.isCancelled()) {
                fail(Failure::timedOut, QStringLiteral("the app is stopping"));
                return false;
            }
            if (deadline_.hasExpired()) {
                fail(Failure::timedOut, QStringLiteral("the Secret Service did not answer within %1 ms").arg(options_.deadlineMs));
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QThread::msleep(kPollMs);
        }
        return true;
    }

    // Sorts D-Bus error names into the failures callers can tell apart: nobody owns the service's
    // name, no answer came in time, or the keyring is locked. The rest become `refused` with the
    // service's text, or the error's name when the text is empty.
    void failFromError(const QString& name, const QString& text) {
        if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
            name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
            name == QLatin1String("org.freedesktop.DBus.Error.Disconnected")) {
            fail(Failure::unavailable, QStringLiteral("no Secret Service on the session bus"));
        } else if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
                   name == QLatin1String("org.freedesktop.DBus.Error.Timeout")) {
            fail(Failure::timedOut, QStringLiteral("the Secret Service did not answer within %1 ms").arg(options_.deadlineMs));
        } else if (name == QLatin1String("org.freedesktop.Secret.Error.IsLocked")) {
            fail(Failure::locked, QStringLiteral("the keyring is locked"));
        } else {
            fail(Failure::refused, text.isEmpty() ? name : text);
        }
    }

    const SecretStore::Options options_;
    const QDeadlineTimer deadline_;
    QDBusConnection connection_;
    // Empty until openSession succeeds; the destructor takes that to mean there is nothing to
    // close.
    QDBusObjectPath session_;
    Failure failure_ = Failure::none;
    QString message_;
};

Attributes attributesOf(const QString& service, const QString& account) {
    Attributes attributes{{QStringLiteral("service"), service}};
    // A search matches items that have at least the given attributes, so leaving out an empty
    // account widens it to all accounts of the service. A clear without an account thus deletes
    // each of them.
    if (!account.isEmpty()) attributes.insert(QStringLiteral("account"), account);
    return attributes;
}

// Runs `work` off the GUI thread: there it waits on a thread of its own.
template <typename Work>
auto offGuiThread(Work work) -> decltype(work()) {
    auto* app = QCoreApplication::instance();
    // Already off the GUI thread, or without an application, the work runs in place. On the GUI
    // thread, waitUntil's event processing would run the app's own handlers in the middle of an
    // operation.
    if (!app || QThread::currentThread() != app->thread()) return work();
    decltype(work()) result;
    // The lambda holds references to locals of this function, which stay alive because wait()
    // returns only after it has ended.
    std::unique_ptr<QThread> thread(QThread::create([&] { result = work(); }));
    thread->start();
    thread->wait();
    return result;
}

SecretStore::Outcome outcomeOf(const Operation& operation) { return {operation.failure(), operation.message()}; }

// Returns nothing both after a noted failure and when the service simply gave no path; in the
// second case the caller has to note one.
std::optional<QDBusObjectPath> defaultCollection(Operation& operation) {
    const auto alias = operation.call(kServicePath, kServiceInterface, QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    if (!alias || alias->isEmpty()) return std::nullopt;
    const auto collection = cast<QDBusObjectPath>(alias->at(0));
    if (!isRoot(collection)) return collection;
    // No default collection yet: the keyring asks the user for the new one's password.
    const QVariantMap properties{{QStringLiteral("org.freedesktop.Secret.Collection.Label"), QStringLiteral("Default keyring")}};
    // The reply holds the new collection and a prompt. If the collection is "/", the user must
    // answer the prompt first, and the path comes as the prompt's result; "/" for both means there
    // is no collection to use.
    const auto made = operation.call(kServicePath, kServiceInterface, QStringLiteral("CreateCollection"),
                                     {properties, QStringLiteral("default")});
    if (!made || made->size() < 2) return std::nullopt;
    const auto created = cast<QDBusObjectPath>(made->at(0));
    if (!isRoot(created)) return created;
    const auto promptPath = cast<QDBusObjectPath>(made->at(1));
    if (isRoot(promptPath)) return std::nullopt;
    const auto done = operation.prompt(promptPath);
    if (!done) return std::nullopt;
    const auto fromPrompt = cast<QDBusObjectPath>(*done);
    if (isRoot(fromPrompt)) return std::nullopt;
    return fromPrompt;
}

// Creates or replaces an item, or with `onlyIfAbsent` stops with `exists` if one is found. The
// collection is unlocked before the search and the creation, because both depend on it being open.
SecretStore::Outcome write(const QString& service, const QString& account, const QByteArray& data,
                           const SecretStore::Options& options, bool onlyIfAbsent) {
    Operation operation(options);
    const Attributes attributes = attributesOf(service, account);
    const auto session = operation.openSession();
    const auto collection = session ? defaultCollection(operation) : std::nullopt;
    if (!collection) {
        operation.fail(Failure::refused, QStringLiteral("the keyring has no default collection"));
        return outcomeOf(operation);
    }
    const auto locked = operation.call(collection->path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("Get"), {kCollectionInterface, QStringLiteral("Locked")});
    if (!locked) return outcomeOf(operation);
    // The property arrives wrapped in a variant. Unlocking is skipped for an open collection, so
    // no prompt can come up without need.
    if (qvariant_cast<QDBusVariant>(locked->value(0)).variant().toBool() && !operation.unlock({*collection})) {
        return outcomeOf(operation);
    }
    if (onlyIfAbsent) {
        // Asked only now that the collection is open, so an item a locked search could not see counts.
        const auto found = operation.search(attributes);
        if (!found) return outcomeOf(operation);
        // A locked match counts as well: the item exists even though its secret cannot be read
        // yet.
        if (!found->first.isEmpty() || !found->second.isEmpty()) {
            operation.fail(Failure::exists, QStringLiteral("an item is there already"));
            return outcomeOf(operation);
        }
    }
    Attributes withSchema = attributes;
    // Added to the stored item only. Searches leave the schema out, so an item with the same
    // service and account is found whatever its schema.
    withSchema.insert(QStringLiteral("xdg:schema"), kSchemaName);
    const QVariantMap properties{
        {QStringLiteral("org.freedesktop.Secret.Item.Label"), QStringLiteral("%1 (%2)").arg(account, service)},
        {QStringLiteral("org.freedesktop.Secret.Item.Attributes"), QVariant::fromValue(withSchema)},
    };
    const WireSecret secret{*session, {}, data, QStringLiteral("application/octet-stream")};
    // The final `true` asks the service to replace an item with the same attributes, so storing a
    // new password twice leaves one item and not two.
    const auto made = operation.call(collection->path(), kCollectionInterface, QStringLiteral("CreateItem"),
                                     {properties, QVariant::fromValue(secret), true});
    if (!made || made->size() < 2) return outcomeOf(operation);
    const auto promptPath = cast<QDBusObjectPath>(made->at(1));
    // The prompt's return value is not needed: a dismissal or time-out is noted in the operation
    // and goes out with the outcome below.
    if (isRoot(cast<QDBusObjectPath>(made->at(0))) && !isRoot(promptPath)) operation.prompt(promptPath);
    return outcomeOf(operation);
}
} // namespace

namespace SecretStore {

// A search that succeeds but matches nothing notes no failure, so the result goes back as it was
// constructed; that keeps "not there" apart from "could not look".
Result lookup(const QString& service, const QString& account, const Options& options) {
    return offGuiThread([&] {
        Operation operation(options);
        Result result;
        const auto found = operation.search(attributesOf(service, account));
        if (found && (!found->first.isEmpty() || !found->second.isEmpty())) {
            // Unlocked matches come first, so the keyring is asked to unlock only when all matches
            // are locked. Of several matches, the first one is used.
            Paths items = found->first;
            // A locked item is not a missing one: it is unlocked (the keyring may prompt), or the
            // lookup fails.
            if (items.isEmpty() && operation.unlock({found->second.first()})) items = {found->second.first()};
            // GetSecret needs a session to encode the secret for, so one is opened only when there
            // is an item to read.
            const auto session = items.isEmpty() ? std::nullopt : operation.openSession();
            const auto secret = session ? operation.call(items.first().path(), kItemInterface, QStringLiteral("GetSecret"),
                                                         {QVariant::fromValue(*session)})
                                        : std::nullopt;
            if (secret && !secret->isEmpty()) {
                result.kind = Result::Kind::found;
                result.data = cast<WireSecret>(secret->at(0)).value;
                return result;
            }
            // Stands only if no step before it failed; a dismissed unlock prompt, for example, is
            // still reported as `dismissed`.
            operation.fail(Failure::refused, QStringLiteral("the Secret Service gave no secret"));
        }
        if (operation.failed()) {
            result.kind = Result::Kind::failure;
            result.failure = operation.failure();
            result.message = operation.message();
        }
        return result;
    });
}

Outcome store(const QString& service, const QString& account, const QByteArray& data, const Options& options) {
    return offGuiThread([&] { return write(service, account, data, options, false); });
}

Outcome add(const QString& service, const QString& account, const QByteArray& data, const Options& options) {
    return offGuiThread([&] { return write(service, account, data, options, true); });
}

Outcome clear(const QString& service, const QString& account, const Options& options) {
    return offGuiThread([&] {
        Operation operation(options);
        const auto found = operation.search(attributesOf(service, account));
        if (!found) return outcomeOf(operation);
        // All locked matches are unlocked before the first deletion, so if one stays locked,
        // nothing has been deleted.
        if (!found->second.isEmpty() && !operation.unlock(found->second)) return outcomeOf(operation);
        for (const QDBusObjectPath& item : found->first + found->second) {
            const auto deleted = operation.call(item.path(), kItemInterface, QStringLiteral("Delete"));
            // The first failure ends the loop; items deleted before it stay deleted, and the
            // outcome carries that failure.
            if (!deleted) break;
            const auto promptPath = deleted->isEmpty() ? QDBusObjectPath() : cast<QDBusObjectPath>(deleted->at(0));
            // Delete returns "/" when the item is gone at once, otherwise a prompt that the user
            // has to confirm before the next item's turn.
            if (!isRoot(promptPath) && !operation.prompt(promptPath)) break;
        }
        return outcomeOf(operation);
    });
}

} // namespace SecretStore

#include "SecretStore.moc"
