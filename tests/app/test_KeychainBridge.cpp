#include "app/KeychainBridge.h"
#include "platform/SecretStore.h"

#include <gtest/gtest.h>

namespace {
class KeychainTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(KeychainBridge::removeAll()); }
    void TearDown() override { KeychainBridge::removeAll(); }
};
} // namespace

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
    EXPECT_TRUE(KeychainBridge::set("", "remoteToken"));
    EXPECT_EQ(KeychainBridge::lookup("remoteToken"), KeychainBridge::Lookup::found(""));
    // Accounts are apart.
    EXPECT_EQ(KeychainBridge::lookup("vaultMasterKey"), KeychainBridge::Lookup::notFound());
}

TEST_F(KeychainTest, MasterKeyIsMadeOnceAndHandedToEveryLaunch) {
    const auto first = KeychainBridge::augmentedEnvironment();
    ASSERT_TRUE(first.contains("POMBRELL_MASTER_KEY"));
    const QString key = first.value("POMBRELL_MASTER_KEY");
    EXPECT_EQ(key.size(), 44);
    EXPECT_TRUE(key.endsWith('='));
    EXPECT_EQ(QByteArray::fromBase64(key.toLatin1()).size(), 32);
    EXPECT_EQ(first.value("PATH"), qEnvironmentVariable("PATH")); // the app's own environment underneath
    EXPECT_EQ(KeychainBridge::lookup("vaultMasterKey"), KeychainBridge::Lookup::found(key));
    EXPECT_EQ(KeychainBridge::augmentedEnvironment().value("POMBRELL_MASTER_KEY"), key);
}

TEST_F(KeychainTest, AKeyThatIsNotTextIsLeftOutAndNotReplaced) {
    const QByteArray notUtf8("\xff\xfe\x80garbage", 10);
    ASSERT_TRUE(SecretStore::store(KeychainBridge::service(), "vaultMasterKey", notUtf8));
    EXPECT_EQ(KeychainBridge::lookup("vaultMasterKey"), KeychainBridge::Lookup::failure(KeychainBridge::kDecodeFailure));
    const auto env = KeychainBridge::augmentedEnvironment();
    EXPECT_FALSE(env.contains("POMBRELL_MASTER_KEY"));
    const auto raw = SecretStore::lookup(KeychainBridge::service(), "vaultMasterKey");
    EXPECT_EQ(raw.data, notUtf8);
}

TEST_F(KeychainTest, RemoveAllTakesEveryItemOfTheServiceOnly) {
    ASSERT_TRUE(KeychainBridge::set("a", "remoteToken"));
    ASSERT_TRUE(KeychainBridge::set("b", "vaultMasterKey"));
    const QString other = KeychainBridge::service() + ".other";
    ASSERT_TRUE(SecretStore::store(other, "remoteToken", "keep"));
    EXPECT_TRUE(KeychainBridge::removeAll());
    EXPECT_EQ(KeychainBridge::lookup("remoteToken"), KeychainBridge::Lookup::notFound());
    EXPECT_EQ(KeychainBridge::lookup("vaultMasterKey"), KeychainBridge::Lookup::notFound());
    EXPECT_EQ(SecretStore::lookup(other, "remoteToken").data, "keep");
    SecretStore::clear(other);
}
