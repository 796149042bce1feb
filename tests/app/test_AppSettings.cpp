/*
 * Checks how the settings derive the local or remote address and where each value is kept. The
 * cases build several AppSettings over one defaults file and keychain, so a later object shows
 * what an earlier one left behind: the address in the defaults, the token in the keychain, the
 * deep link nowhere. The last case puts a keyring that never answers behind the token read, to
 * check that making the settings does not wait.
 */
#include "app/AppSettings.h"
#include "app/KeychainBridge.h"
#include "EngineHostTestSupport.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "support/PrivateSecretService.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Every case starts from an empty keychain service and an empty defaults file.
class SettingsTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes googletest skip the test body, so no case runs on leftover items
    // or with defaults still null.
    void SetUp() override {
        ASSERT_TRUE(KeychainBridge::removeAll());
        defaults = std::make_unique<UserDefaults>(dir.filePath("settings.json"));
    }
    // The keychain items live outside the temporary directory, so removing that directory would
    // not clear them.
    void TearDown() override { KeychainBridge::removeAll(); }
    // Declared before defaults and so destroyed after it: the directory outlasts the object using
    // a file in it.
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
};
} // namespace

TEST_F(SettingsTest, FreshInstall) {
    const ScopedEnv defaultPort("ONDREL_ENGINE_PORT", ""); // the real engine's port
    AppSettings s(defaults.get());
    EXPECT_EQ(s.engineURLString(), "http://127.0.0.1:4600");
    EXPECT_EQ(s.remoteURLString(), "");
    EXPECT_EQ(s.remoteToken(), "");
    EXPECT_EQ(s.deepLinkPath(), "/");
    EXPECT_FALSE(s.isRemote());
    EXPECT_EQ(s.baseURL(), QUrl("http://127.0.0.1:4600"));
    EXPECT_EQ(s.currentURL(), QUrl("http://127.0.0.1:4600/"));
}

TEST_F(SettingsTest, RemoteOnlyWithBothAddressAndTokenAndTheTokenJoinsTheQuery) {
    // The remote flag needs only that both texts are non-empty. The last row shows the difference:
    // "not a url" counts as remote, yet the base falls back to the local engine and the token
    // still joins the query.
    struct Case {
        const char* remoteURL;
        const char* token;
        const char* deepLink;
        bool remote;
        const char* base;
        const char* current;
    } cases[] = {
        {"https://far.example:4600", "", "/", false, "http://127.0.0.1:4600", "http://127.0.0.1:4600/"},
        {"", "tok", "/", false, "http://127.0.0.1:4600", "http://127.0.0.1:4600/"},
        {"https://far.example:4600", "tok", "/", true, "https://far.example:4600", "https://far.example:4600/?token=tok"},
        {"https://far.example:4600", "tok", "/?agent=a", true, "https://far.example:4600",
         "https://far.example:4600/?agent=a&token=tok"},
        // The token is a query value: its own "&" or "=" cannot add items.
        {"https://far.example:4600", "a&b=c", "/", true, "https://far.example:4600",
         "https://far.example:4600/?token=a%26b%3Dc"},
        {"not a url", "tok", "/", true, "http://127.0.0.1:4600", "http://127.0.0.1:4600/?token=tok"},
    };
    const ScopedEnv defaultPort("ONDREL_ENGINE_PORT", "");
    // The rows share one set of stores, so each sets all three values, empty ones included, and
    // nothing carries over from the row before.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.remoteURL) + " | " + c.token + " | " + c.deepLink);
        AppSettings s(defaults.get());
        s.setRemoteURLString(c.remoteURL);
        s.setRemoteToken(c.token);
        s.setDeepLinkPath(c.deepLink);
        EXPECT_EQ(s.isRemote(), c.remote);
        EXPECT_EQ(s.baseURL().toString(), QString(c.base));
        // Compared fully encoded, so the escapes show: the token "a&b=c" must appear as a%26b%3Dc
        // and stay one query item.
        EXPECT_EQ(s.currentURL().toString(QUrl::FullyEncoded), QString(c.current));
    }
}

TEST_F(SettingsTest, AssignmentsPersistAndAnnounceTheDerivedValues) {
    {
        AppSettings s(defaults.get());
        QSignalSpy remote(&s, &AppSettings::isRemoteChanged);
        QSignalSpy current(&s, &AppSettings::currentURLChanged);
        s.setRemoteURLString("http://10.0.0.2:4600");
        EXPECT_EQ(remote.count(), 0);
        s.setRemoteToken("secret");
        EXPECT_EQ(remote.count(), 1);
        // One announcement for the two assignments together: an address without a token leaves the
        // current URL at the local engine.
        EXPECT_EQ(current.count(), 1);
        s.setDeepLinkPath("/?network=1");
        EXPECT_EQ(current.count(), 2);
    }
    EXPECT_EQ(defaults->value("remoteURL").toString(), "http://10.0.0.2:4600");
    EXPECT_FALSE(defaults->contains("remoteToken")); // secrets never go to the defaults file
    // The first object is gone, so what this one knows can only come from the stores.
    AppSettings again(defaults.get());
    EXPECT_EQ(again.remoteToken(), "secret");
    EXPECT_TRUE(again.isRemote());
    EXPECT_EQ(again.deepLinkPath(), "/"); // memory only
}

TEST_F(SettingsTest, ClearRemoteKeepsAnEmptyItemThatCountsAsFound) {
    defaults->setValue("remoteToken", QStringLiteral("legacy"));
    {
        AppSettings s(defaults.get());
        s.setRemoteURLString("http://10.0.0.2:4600");
        s.setRemoteToken("tok");
        s.clearRemote();
        EXPECT_FALSE(s.isRemote());
        EXPECT_EQ(s.remoteURLString(), "");
    }
    // An empty item found is not the same as no item. If clearing removed it, the older default
    // planted next would be taken as the token.
    EXPECT_EQ(KeychainBridge::lookup("remoteToken"), KeychainBridge::Lookup::found(""));
    defaults->setValue("remoteToken", QStringLiteral("legacy-again"));
    AppSettings s(defaults.get());
    EXPECT_EQ(s.remoteToken(), ""); // the empty item wins over an older default
}

TEST_F(SettingsTest, LegacyTokenMovesOnceIntoTheKeychain) {
    defaults->setValue("remoteToken", QStringLiteral("old-token"));
    {
        AppSettings s(defaults.get());
        EXPECT_EQ(s.remoteToken(), "old-token");
    }
    EXPECT_FALSE(defaults->contains("remoteToken"));
    EXPECT_EQ(KeychainBridge::lookup("remoteToken"), KeychainBridge::Lookup::found("old-token"));
    // The default is gone by now, so this object has to get the token from the keychain.
    AppSettings next(defaults.get());
    EXPECT_EQ(next.remoteToken(), "old-token");
}

// The token read ahead at start-up from a keyring that never answers: the settings are made at
// once without it, and take what the read brings when it ends (here the older default, the
// keyring having said nothing); a token set meanwhile is not replaced.
TEST_F(SettingsTest, ATokenReadAheadFromASilentKeyringIsTakenWhenItEndsWithoutHoldingUpTheSettings) {
    PrivateBus bus;
    ASSERT_TRUE(bus.start());
    SilentSecretService silent;
    ASSERT_TRUE(silent.start(bus.address()));
    // Declared after the bus and the silent service, so it is destroyed before them, and all three
    // are gone when TearDown clears the keychain.
    const ScopedKeychainBus keychain(bus.address(), 400);
    defaults->setValue("remoteURL", QStringLiteral("https://far.example:4600"));
    defaults->setValue("remoteToken", QStringLiteral("old-token"));
    for (const bool assignedMeanwhile : {false, true}) {
        SCOPED_TRACE(assignedMeanwhile ? "a token set meanwhile" : "nothing set meanwhile");
        // Comes before the constructor, which then finds a read under way and reports the token as
        // pending.
        AppSettings::prefetchRemoteToken();
        QElapsedTimer made;
        made.start();
        AppSettings s(defaults.get());
        EXPECT_LT(made.elapsed(), 100) << "nothing waited on the keyring";
        EXPECT_TRUE(s.remoteTokenPending());
        EXPECT_EQ(s.remoteToken(), "");
        EXPECT_FALSE(s.isRemote());
        // Both spies are attached before the token is set and before wait() runs the event loop,
        // so neither signal is missed.
        QSignalSpy settled(&s, &AppSettings::remoteTokenSettled);
        QSignalSpy remote(&s, &AppSettings::isRemoteChanged);
        if (assignedMeanwhile) s.setRemoteToken("paired-meanwhile");
        ASSERT_TRUE(settled.wait(5000));
        EXPECT_FALSE(s.remoteTokenPending());
        EXPECT_EQ(s.remoteToken(), assignedMeanwhile ? "paired-meanwhile" : "old-token");
        EXPECT_TRUE(s.isRemote());
        // One change in either round: the token read or the token set makes it remote, and in the
        // second round the end of the read must not announce it again.
        EXPECT_EQ(remote.count(), 1);
    }
}
