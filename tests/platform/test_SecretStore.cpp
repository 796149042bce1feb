#include "platform/SecretStore.h"
#include "support/PrivateSecretService.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

// The Secret Service in the states a desktop can be in, each on a bus of the test's own: a real
// gnome-keyring unlocked and locked, a bus without the service, a service that never answers,
// and no bus at all.

namespace {
using SecretStore::Failure;
using Kind = SecretStore::Result::Kind;

const QString kService = QStringLiteral("com.pombrell.ondrel.test.secretstore");
constexpr int kDeadlineMs = 1500;
// The deadline plus room for a loaded machine.
constexpr int kPromptlyMs = kDeadlineMs + 2500;

SecretStore::Options on(const QString& address) {
    SecretStore::Options options;
    options.busAddress = address;
    options.deadlineMs = kDeadlineMs;
    return options;
}

class KeyringStates : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.start());
        ASSERT_TRUE(keyring.startUnlocked());
    }
    PrivateBus bus;
    PrivateKeyring keyring{bus};
};
} // namespace

TEST_F(KeyringStates, UnlockedStoresReplacesFindsAndClears) {
    const auto options = on(bus.address());
    EXPECT_EQ(SecretStore::lookup(kService, "a", options).kind, Kind::notFound);
    ASSERT_TRUE(SecretStore::store(kService, "a", "one", options).ok());
    ASSERT_TRUE(SecretStore::store(kService, "a", "two", options).ok());
    ASSERT_TRUE(SecretStore::store(kService, "b", QByteArray("\xff\x00z", 3), options).ok());
    const auto a = SecretStore::lookup(kService, "a", options);
    EXPECT_EQ(a.kind, Kind::found);
    EXPECT_EQ(a.data, "two"); // replaced in place, not a second item
    EXPECT_EQ(SecretStore::lookup(kService, "b", options).data, QByteArray("\xff\x00z", 3));

    const auto again = SecretStore::add(kService, "a", "three", options);
    EXPECT_EQ(again.failure, Failure::exists);
    EXPECT_EQ(SecretStore::lookup(kService, "a", options).data, "two");

    ASSERT_TRUE(SecretStore::clear(kService, "a", options).ok());
    EXPECT_EQ(SecretStore::lookup(kService, "a", options).kind, Kind::notFound);
    EXPECT_EQ(SecretStore::lookup(kService, "b", options).kind, Kind::found);
    ASSERT_TRUE(SecretStore::clear(kService, {}, options).ok());
    EXPECT_EQ(SecretStore::lookup(kService, "b", options).kind, Kind::notFound);
}

TEST_F(KeyringStates, ALockedItemIsNotAMissingOneAndIsNeverReplaced) {
    const auto options = on(bus.address());
    ASSERT_TRUE(SecretStore::store(kService, "key", "the engine's key", options).ok());
    ASSERT_TRUE(keyring.startLocked());

    QElapsedTimer clock;
    clock.start();
    const auto locked = SecretStore::lookup(kService, "key", options);
    EXPECT_EQ(locked.kind, Kind::failure);
    // No prompter on this bus: the unlock is refused, dismissed, or waits out the deadline.
    EXPECT_TRUE(locked.failure == Failure::locked || locked.failure == Failure::dismissed ||
                locked.failure == Failure::timedOut)
        << locked.message.toStdString();
    EXPECT_LT(clock.elapsed(), kPromptlyMs);
    EXPECT_FALSE(SecretStore::add(kService, "key", "a new key", options).ok());

    ASSERT_TRUE(keyring.startUnlocked());
    const auto found = SecretStore::lookup(kService, "key", options);
    EXPECT_EQ(found.kind, Kind::found);
    EXPECT_EQ(found.data, "the engine's key");
    SecretStore::clear(kService, {}, options);
}

TEST(SecretStoreWithoutKeyring, ABusWithoutTheServiceAnswersUnavailableAtOnce) {
    PrivateBus bus;
    ASSERT_TRUE(bus.start());
    QElapsedTimer clock;
    clock.start();
    const auto result = SecretStore::lookup(kService, "key", on(bus.address()));
    EXPECT_EQ(result.kind, Kind::failure);
    EXPECT_EQ(result.failure, Failure::unavailable);
    EXPECT_EQ(SecretStore::store(kService, "key", "x", on(bus.address())).failure, Failure::unavailable);
    EXPECT_EQ(SecretStore::clear(kService, {}, on(bus.address())).failure, Failure::unavailable);
    EXPECT_LT(clock.elapsed(), kDeadlineMs);
}

TEST(SecretStoreWithoutKeyring, NoBusAnswersUnavailableAtOnce) {
    QTemporaryDir nothing;
    QElapsedTimer clock;
    clock.start();
    const auto result = SecretStore::lookup(kService, "key", on("unix:path=" + nothing.path() + "/no-bus"));
    EXPECT_EQ(result.kind, Kind::failure);
    EXPECT_EQ(result.failure, Failure::unavailable);
    EXPECT_LT(clock.elapsed(), kDeadlineMs);
}

TEST(SecretStoreWithoutKeyring, ASilentServiceEndsEachOperationAtTheDeadline) {
    PrivateBus bus;
    ASSERT_TRUE(bus.start());
    SilentSecretService silent;
    ASSERT_TRUE(silent.start(bus.address()));
    struct Case {
        const char* name;
        std::function<Failure()> run;
    };
    const auto options = on(bus.address());
    const std::vector<Case> cases{
        {"lookup", [&] { return SecretStore::lookup(kService, "key", options).failure; }},
        {"store", [&] { return SecretStore::store(kService, "key", "x", options).failure; }},
        {"add", [&] { return SecretStore::add(kService, "key", "x", options).failure; }},
        {"clear", [&] { return SecretStore::clear(kService, {}, options).failure; }},
    };
    for (const Case& c : cases) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(c.run(), Failure::timedOut) << c.name;
        EXPECT_GE(clock.elapsed(), kDeadlineMs - 100) << c.name;
        EXPECT_LT(clock.elapsed(), kPromptlyMs) << c.name;
    }
    EXPECT_GE(silent.calls(), 4);
}

TEST(SecretStoreWithoutKeyring, ARaisedCancelFlagEndsAWaitAtOnce) {
    PrivateBus bus;
    ASSERT_TRUE(bus.start());
    SilentSecretService silent;
    ASSERT_TRUE(silent.start(bus.address()));
    SecretStore::Options options = on(bus.address());
    options.deadlineMs = 60000;
    QElapsedTimer clock;
    clock.start();
    // Raised once the service holds the call unanswered, from another thread: this one waits.
    std::unique_ptr<QThread> canceller(QThread::create([flag = options.cancel, &silent] {
        while (silent.calls() == 0) QThread::msleep(5);
        flag.cancel();
    }));
    canceller->start();
    EXPECT_EQ(SecretStore::lookup(kService, "key", options).failure, Failure::timedOut);
    EXPECT_LT(clock.elapsed(), 5000);
    canceller->wait();
}

// A keyring daemon with no keyring yet (a bus and gnome-keyring, but no login keyring): storing
// needs a new collection, which the keyring asks for through a prompt. With nobody to answer it,
// the store fails within the deadline; the lookup before it positively found nothing.
TEST(SecretStoreWithoutKeyring, AKeyringWithoutACollectionEndsTheStoreInTime) {
    PrivateBus bus;
    ASSERT_TRUE(bus.start());
    PrivateKeyring keyring(bus);
    ASSERT_TRUE(keyring.startLocked()); // a fresh home: nothing to load, nothing unlocked
    const auto options = on(bus.address());
    EXPECT_EQ(SecretStore::lookup(kService, "key", options).kind, Kind::notFound);
    QElapsedTimer clock;
    clock.start();
    const auto stored = SecretStore::add(kService, "key", "x", options);
    EXPECT_FALSE(stored.ok());
    EXPECT_LT(clock.elapsed(), kPromptlyMs);
}
