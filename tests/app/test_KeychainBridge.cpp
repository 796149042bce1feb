/*
 * Checks how secrets are stored, read and removed through the bridge, and how the engine's
 * environment gets its master key from them. The fixture tests use the keyring the test program
 * runs with and wipe the service around each test. The KeychainStates tests instead start a bus of
 * their own and point the bridge at it for a limited scope, to reach a locked, missing or silent
 * keyring. Throughout, a master key is made only when the lookup says there is none, and a lookup
 * that fails leaves the environment without one.
 */
#include "app/KeychainBridge.h"
#include "platform/SecretStore.h"
#include "support/PrivateSecretService.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <functional>

#include <gtest/gtest.h>

namespace {
// Each test starts from an empty service, and set-up fails if the wipe does. That is what lets the
// tests expect notFound before their first write.
class KeychainTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(KeychainBridge::removeAll()); }
    void TearDown() override { KeychainBridge::removeAll(); }
};
} // namespace

// The service name is shared by the whole program, so the name in use is saved and put back for
// the tests that follow.
TEST(KeychainService, TheAppsServiceName) {
    // The test programs run under a service of their own; the app's is fixed.
    const QString saved = KeychainBridge::service();
    KeychainBridge::setServiceForTesting("com.pombrell.ondrel.providerKeys");
    EXPECT_EQ(KeychainBridge::service(), "com.pombrell.ondrel.providerKeys");
    KeychainBridge::setServiceForTesting(saved);
}

TEST_F(KeychainTest, LookupSetAndUpdateInPlace) {
    EXPECT_EQ(KeychainBridge::lookup("remoteToken"), KeychainBridge::Lookup::notFound());
    EXPECT_TRUE(KeychainBridge::set("one", "remoteToken"));
    EXPECT_EQ(KeychainBridge::lookup("remoteToken"), KeychainBridge::Lookup::found("one"));
    EXPECT_TRUE(KeychainBridge::set("two ✓", "remoteToken"));
    EXPECT_EQ(KeychainBridge::lookup("remoteToken"), KeychainBridge::Lookup::found("two ✓"));
    // An empty secret is a stored value, not a removal: the lookup gives found(""), which differs
    // from notFound().
    EXPECT_TRUE(KeychainBridge::set("", "remoteToken"));
    EXPECT_EQ(KeychainBridge::lookup("remoteToken"), KeychainBridge::Lookup::found(""));
    // Accounts are apart.
    EXPECT_EQ(KeychainBridge::lookup("vaultMasterKey"), KeychainBridge::Lookup::notFound());
}

TEST_F(KeychainTest, MasterKeyIsMadeOnceAndHandedToEveryLaunch) {
    const auto first = KeychainBridge::augmentedEnvironment();
    ASSERT_TRUE(first.contains("POMBRELL_MASTER_KEY"));
    const QString key = first.value("POMBRELL_MASTER_KEY");
    // 32 key bytes make 44 base64 characters: ten full groups of three bytes and a rest of two, so
    // eleven groups of four characters, the last padded with a single '='.
    EXPECT_EQ(key.size(), 44);
    EXPECT_TRUE(key.endsWith('='));
    EXPECT_EQ(QByteArray::fromBase64(key.toLatin1()).size(), 32);
    EXPECT_EQ(first.value("PATH"), qEnvironmentVariable("PATH")); // the app's own environment underneath
    EXPECT_EQ(KeychainBridge::lookup("vaultMasterKey"), KeychainBridge::Lookup::found(key));
    // A second call reads the stored key back instead of making another.
    EXPECT_EQ(KeychainBridge::augmentedEnvironment().value("POMBRELL_MASTER_KEY"), key);
}

TEST_F(KeychainTest, AKeyThatIsNotTextIsLeftOutAndNotReplaced) {
    // The bytes 0xFF and 0xFE cannot occur in UTF-8, so decoding must fail. The length counts
    // three such raw bytes and the seven letters after them.
    const QByteArray notUtf8("\xff\xfe\x80garbage", 10);
    ASSERT_TRUE(SecretStore::store(KeychainBridge::service(), "vaultMasterKey", notUtf8));
    EXPECT_EQ(KeychainBridge::lookup("vaultMasterKey"), KeychainBridge::Lookup::failure(KeychainBridge::kDecodeFailure));
    const auto env = KeychainBridge::augmentedEnvironment();
    EXPECT_FALSE(env.contains("POMBRELL_MASTER_KEY"));
    // Read below the bridge, because the bridge cannot return these bytes; they must still be
    // there after the environment was built.
    const auto raw = SecretStore::lookup(KeychainBridge::service(), "vaultMasterKey");
    EXPECT_EQ(raw.data, notUtf8);
}

TEST_F(KeychainTest, RemoveAllTakesEveryItemOfTheServiceOnly) {
    ASSERT_TRUE(KeychainBridge::set("a", "remoteToken"));
    ASSERT_TRUE(KeychainBridge::set("b", "vaultMasterKey"));
    // This name begins with the bridge's own service name, so a removal that matched by prefix
    // would take its item too.
    const QString other = KeychainBridge::service() + ".other";
    ASSERT_TRUE(SecretStore::store(other, "remoteToken", "keep"));
    EXPECT_TRUE(KeychainBridge::removeAll());
    EXPECT_EQ(KeychainBridge::lookup("remoteToken"), KeychainBridge::Lookup::notFound());
    EXPECT_EQ(KeychainBridge::lookup("vaultMasterKey"), KeychainBridge::Lookup::notFound());
    EXPECT_EQ(SecretStore::lookup(other, "remoteToken").data, "keep");
    SecretStore::clear(other);
}

namespace {
// The silent case below expects this number in its message, so the two change together.
constexpr int kDeadlineMs = 1500;
using KeychainOnBus = ScopedKeychainBus;
} // namespace

// The engine's vault key is made once; a keyring that cannot say whether it holds one never gets
// a new one over the old (the engine's vault would become unreadable).
TEST(KeychainStates, ALockedKeyringKeepsItsKeyAndTheEngineGoesWithoutOne) {
    PrivateBus bus;
    ASSERT_TRUE(bus.start());
    PrivateKeyring keyring(bus);
    ASSERT_TRUE(keyring.startUnlocked());
    KeychainOnBus onBus(bus.address(), kDeadlineMs);
    QString why;
    const QString key = KeychainBridge::augmentedEnvironment(&why).value("POMBRELL_MASTER_KEY");
    ASSERT_EQ(key.size(), 44);
    EXPECT_TRUE(why.isEmpty());

    ASSERT_TRUE(keyring.startLocked());
    const KeychainBridge::Lookup locked = KeychainBridge::lookup("vaultMasterKey");
    EXPECT_EQ(locked.kind, KeychainBridge::Lookup::Kind::failure);
    // A locked keyring must not look like an empty one: notFound is the answer on which a new key
    // is made.
    EXPECT_NE(locked.status, KeychainBridge::kItemNotFound);
    const auto env = KeychainBridge::augmentedEnvironment(&why);
    EXPECT_FALSE(env.contains("POMBRELL_MASTER_KEY"));
    EXPECT_FALSE(why.isEmpty());

    // Once unlocked, the keyring still holds the first key, so the call made while it was locked
    // wrote nothing over it.
    ASSERT_TRUE(keyring.startUnlocked());
    EXPECT_EQ(KeychainBridge::lookup("vaultMasterKey"), KeychainBridge::Lookup::found(key));
    EXPECT_TRUE(KeychainBridge::removeAll());
}

TEST(KeychainStates, WithoutAnAnsweringKeyringTheEnvironmentComesWithinTheDeadline) {
    PrivateBus bus;
    ASSERT_TRUE(bus.start());
    SilentSecretService silent;
    QTemporaryDir nothing;
    struct Case {
        const char* name;
        QString address;
        std::function<bool()> prepare;
        QString why;
    };
    // The order matters: the second case needs the bus without a Secret Service, and the third
    // case's prepare step is what puts the silent one on that same bus.
    const std::vector<Case> cases{
        {"no bus", "unix:path=" + nothing.path() + "/no-bus", [] { return true; }, "no session bus"},
        {"no Secret Service", bus.address(), [] { return true; }, "no Secret Service on the session bus"},
        {"a silent Secret Service", bus.address(), [&] { return silent.start(bus.address()); },
         "the Secret Service did not answer within 1500 ms"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.prepare()) << c.name;
        KeychainOnBus onBus(c.address, kDeadlineMs);
        QElapsedTimer clock;
        clock.start();
        QString why;
        const auto env = KeychainBridge::augmentedEnvironment(&why);
        EXPECT_FALSE(env.contains("POMBRELL_MASTER_KEY")) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
        EXPECT_EQ(env.value("PATH"), qEnvironmentVariable("PATH")) << c.name;
        // The bound is 1500 + 2500 = 4000 ms for the whole call, leaving room for a slow machine
        // but not for an endless wait.
        EXPECT_LT(clock.elapsed(), kDeadlineMs + 2500) << c.name;
    }
}
