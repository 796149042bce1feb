/*
 * Drives the remote pairing form against a simulated engine: it posts a code to /api/pair, polls
 * the status path until there is a decision, and on approval stores the address and token in the
 * settings and the keychain. The fixture shares one simulator, one settings store and one form,
 * and its helpers run a pairing to its end or check that nothing was kept. The RemotePairingForm
 * tests do without the fixture; they cover when pairing is offered, how request addresses are
 * built and what happens when the form is destroyed early.
 */
#include "app/AppSettings.h"
#include "app/KeychainBridge.h"
#include "support/EngineSim.h"
#include "support/PrivateSecretService.h"
#include "support/TestEnvironment.h"
#include "support/TestSettings.h"
#include "window/RemotePairing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Polls every 20 ms so that tests end quickly. The poll limit bounds an undecided pairing: 60
// polls are about 1.2 seconds of intervals, 3 polls about 60 ms, with the reply times on top.
RemotePairing::Timings quick(int maxPolls = 60) {
    RemotePairing::Timings t;
    t.pollIntervalMs = 20;
    t.maxPolls = maxPolls;
    t.requestTimeoutMs = 5000;
    return t;
}

// Reads the keychain itself rather than the settings object, so a token held only in memory does
// not count as stored. Any lookup result other than found gives an empty string.
QString storedToken() {
    const KeychainBridge::Lookup found = KeychainBridge::lookup("remoteToken");
    return found.kind == KeychainBridge::Lookup::Kind::found ? found.value : QString();
}

} // namespace

class RemotePairingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its simulator.
        ASSERT_TRUE(sim.start());
        form.setSettings(store.settings.get());
        // A path other than "/" lets the tests tell an untouched deep link path from one that a
        // successful pairing has reset.
        store.settings->setDeepLinkPath("/?agent=before");
    }
    // Pairs with the typed address and code; returns once the flow has ended.
    void pairWith(const QString& url, const QString& code) {
        form.setUrl(url);
        form.setCode(code);
        ASSERT_TRUE(form.canPair());
        QSignalSpy state(&form, &RemotePairing::stateChanged);
        form.pair();
        // These checks come before the event loop runs again, so no reply can have been handled
        // yet: the form must be waiting as soon as pair() returns, and must refuse a second
        // pairing meanwhile.
        EXPECT_TRUE(form.waiting());
        EXPECT_EQ(form.statusText(), "Waiting for the other machine to accept…");
        EXPECT_FALSE(form.canPair());
        // The wait runs the event loop, which the network replies and the poll timer need. It ends
        // on failure as well as success, so the caller has to check which one it was.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form.waiting(); }, 15000));
    }
    // Looks in all three places a pairing writes to: the live settings, the saved defaults and the
    // keychain. The deep link path must still be the one from SetUp.
    void expectNothingStored() {
        EXPECT_TRUE(store.settings->remoteURLString().isEmpty());
        EXPECT_TRUE(store.settings->remoteToken().isEmpty());
        EXPECT_FALSE(store.settings->isRemote());
        EXPECT_EQ(store.settings->deepLinkPath(), "/?agent=before");
        EXPECT_TRUE(storedToken().isEmpty());
        EXPECT_TRUE(store.defaults.value("remoteURL").toString().isEmpty());
    }

    EngineSim sim;
    TestSettings store;
    // Declared after the store, so it is destroyed first and its settings pointer stays valid for
    // its whole life.
    RemotePairing form{quick()};
};

TEST_F(RemotePairingTest, AnAcceptedCodeStoresTheAddressAndTokenInSettingsAndKeychain) {
    // With a decision after 2, the first two polls find the request pending and the third brings
    // the approval, which makes the three status requests counted below.
    sim.setState(QJsonObject{{"pairToken", "tok-from-remote"}, {"pairDecideAfter", 2}});
    const QString typed = sim.baseURLString() + "/";
    pairWith(typed, "12345678");
    EXPECT_EQ(form.state(), RemotePairing::PairState::idle);
    EXPECT_FALSE(form.failed());
    EXPECT_EQ(store.settings->remoteURLString(), typed); // as typed, trailing slash and all
    EXPECT_EQ(store.settings->remoteToken(), "tok-from-remote");
    EXPECT_TRUE(store.settings->isRemote());
    // Success replaces the path from SetUp, which belonged to the engine used before.
    EXPECT_EQ(store.settings->deepLinkPath(), "/");
    EXPECT_EQ(storedToken(), "tok-from-remote");
    EXPECT_EQ(store.defaults.value("remoteURL").toString(), typed);

    // The request: the code as typed and this computer's name, no token header; then the polls.
    const QJsonArray asked = sim.requests("/api/pair");
    ASSERT_EQ(asked.size(), 1);
    const QJsonObject request = asked.first().toObject();
    EXPECT_EQ(request.value("method").toString(), "POST");
    EXPECT_TRUE(request.value("headers").toObject().value("content-type").toString().startsWith("application/json"));
    // There is no token to send yet; the token is what this exchange brings back.
    EXPECT_FALSE(request.value("headers").toObject().contains("x-ondrel-token"));
    const QJsonObject body = QJsonDocument::fromJson(request.value("body").toString().toUtf8()).object();
    EXPECT_EQ(body, (QJsonObject{{"code", "12345678"}, {"name", RemotePairing::deviceName()}}));
    EXPECT_EQ(sim.requestsWithPrefix("/api/pair/status/").size(), 3);
    EXPECT_EQ(sim.requestsWithPrefix("/api/pair/status/").first().toObject().value("path").toString(), "/api/pair/status/pr-1");

    // Disconnecting clears both, in the settings and the keychain, and keeps what was typed.
    form.disconnectRemote();
    EXPECT_TRUE(store.settings->remoteURLString().isEmpty());
    EXPECT_TRUE(store.settings->remoteToken().isEmpty());
    EXPECT_FALSE(store.settings->isRemote());
    EXPECT_TRUE(storedToken().isEmpty());
    EXPECT_TRUE(store.defaults.value("remoteURL").toString().isEmpty());
    EXPECT_EQ(store.settings->deepLinkPath(), "/");
    // Only the stored pairing is gone: the form's own fields stay filled, so the user can pair
    // again without typing.
    EXPECT_EQ(form.url(), typed);
    EXPECT_EQ(form.code(), "12345678");
}

TEST_F(RemotePairingTest, EveryFailureShowsItsRedLineAndStoresNothing) {
    struct Case {
        const char* name;
        QJsonObject state;
        QJsonArray overrides;
        QString url; // empty: the simulator
        QString code;
        QString message;
    };
    const QString unreachable = QStringLiteral("http://127.0.0.1:%1").arg(TestEnvironment::reservedPort());
    // The messages cover more than their names say. The invalid code line also stands for an
    // approval without a usable token, a request accepted with 200 instead of 202, and a request
    // id that is not a string. The unreachable line also stands for a reply that is not JSON and
    // for an address without a scheme.
    const Case cases[] = {
        {"a wrong code", {}, {}, {}, "11111111", RemotePairing::kInvalidCode},
        {"rejected", {}, {}, {}, "00000000", RemotePairing::kRejected},
        {"never decided", {}, {}, {}, "99999999", RemotePairing::kTimedOut},
        {"approved with an empty token", QJsonObject{{"pairCodes", QJsonObject{{"424242", "approve-empty"}}}}, {}, {}, "424242",
         RemotePairing::kInvalidCode},
        {"approved without a token", QJsonObject{{"pairCodes", QJsonObject{{"424242", "approve-no-token"}}}}, {}, {}, "424242",
         RemotePairing::kInvalidCode},
        {"an unreachable address", {}, {}, unreachable, "12345678", RemotePairing::kUnreachable},
        {"an address without a scheme", {}, {}, "studio.local:4600", "12345678", RemotePairing::kUnreachable},
        {"accepted with 200", {}, QJsonArray{QJsonObject{{"path", "/api/pair"}, {"status", 200}, {"json", QJsonObject{{"requestId", "r"}}}}},
         {}, "12345678", RemotePairing::kInvalidCode},
        {"a number for the request id", {}, QJsonArray{QJsonObject{{"path", "/api/pair"}, {"status", 202}, {"json", QJsonObject{{"requestId", 7}}}}},
         {}, "12345678", RemotePairing::kInvalidCode},
        {"a request reply that is no JSON", {}, QJsonArray{QJsonObject{{"path", "/api/pair"}, {"status", 202}, {"raw", "<html>"}}},
         {}, "12345678", RemotePairing::kUnreachable},
        {"a status page that is no JSON", {}, QJsonArray{QJsonObject{{"prefix", "/api/pair/status/"}, {"status", 500}, {"raw", "<html>"}}},
         {}, "12345678", RemotePairing::kUnreachable},
        {"a dropped status poll", {}, QJsonArray{QJsonObject{{"prefix", "/api/pair/status/"}, {"drop", true}}},
         {}, "12345678", RemotePairing::kUnreachable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.call("PUT", "/__sim/state", c.state);
        // Rules from the case before must not answer this one.
        sim.clearOverrides();
        for (const auto& rule : c.overrides) sim.override(rule.toObject());
        // A new form for each case starts without an earlier error, and the limit of three polls
        // lets the never decided case time out quickly.
        RemotePairing pairing(quick(3));
        pairing.setSettings(store.settings.get());
        pairing.setUrl(c.url.isEmpty() ? sim.baseURLString() : c.url);
        pairing.setCode(c.code);
        pairing.pair();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pairing.waiting(); }, 15000));
        EXPECT_TRUE(pairing.failed());
        EXPECT_EQ(pairing.statusText(), c.message);
        EXPECT_TRUE(pairing.canPair()); // the user may press Pair again
        // The settings are shared by all cases, so anything a failed pairing left behind would
        // also show in the cases after it.
        expectNothingStored();
    }
}

TEST_F(RemotePairingTest, AStatusReplyWithoutADecisionKeepsPolling) {
    // An error status with a JSON body is undecided; only the body counts.
    sim.override(QJsonObject{{"prefix", "/api/pair/status/"}, {"status", 500}, {"json", QJsonObject{{"error", "busy"}}}, {"times", 2}});
    pairWith(sim.baseURLString(), "12345678");
    // Status 500 does not end the flow by itself. In the failure table the same status with an
    // HTML body is unreachable, while here a JSON body without a decision is polled again.
    EXPECT_TRUE(store.settings->isRemote());
    EXPECT_EQ(sim.requestsWithPrefix("/api/pair/status/").size(), 4); // two errors, one pending, the approval
}

TEST(RemotePairingForm, PairIsOfferedForSixCharactersAndAnAddressThatParses) {
    RemotePairing form;
    EXPECT_EQ(form.url(), "http://");
    EXPECT_TRUE(form.code().isEmpty());
    EXPECT_EQ(form.statusText(), "The code + accept prompt appear on the machine running the engine.");
    struct Case {
        const char* url;
        const char* code;
        bool canPair;
    };
    const Case cases[] = {
        {"http://box.local:4600", "12345", false}, {"http://box.local:4600", "123456", true},
        {"http://box.local:4600", "abc-de", true},  {"http://box.local:4600", "ééééé", false},
        {"", "12345678", false},                    {"http://exa mple:4600", "12345678", false},
        {"box.local:4600", "12345678", true},       {"http://", "12345678", true},
    };
    for (const Case& c : cases) {
        form.setUrl(QString::fromUtf8(c.url));
        form.setCode(QString::fromUtf8(c.code));
        EXPECT_EQ(form.canPair(), c.canPair) << c.url << " / " << c.code;
    }
}

TEST(RemotePairingForm, PathsFollowTheTypedAddressAndBothRequestsWaitSixtySeconds) {
    for (const char* typed : {"http://box.local:4600", "http://box.local:4600/"})
        EXPECT_EQ(RemotePairing::endpoint(QUrl(typed), "api/pair"), QUrl("http://box.local:4600/api/pair"));
    // A path in the typed address is kept, so an engine served below /engine/ is asked there and
    // not at the root of the host.
    EXPECT_EQ(RemotePairing::endpoint(QUrl("https://host/engine/"), "api/pair"), QUrl("https://host/engine/api/pair"));
    // Default timings are used here instead of quick(), because it is the default timeout that is
    // being checked.
    const QNetworkRequest pair = RemotePairing::pairRequest(QUrl("http://box:4600"), RemotePairing::Timings{}.requestTimeoutMs);
    // Left unescaped, the slash in this id would start another path segment and the question mark
    // a query.
    const QNetworkRequest status = RemotePairing::statusRequest(QUrl("http://box:4600"), "a/b?c", RemotePairing::Timings{}.requestTimeoutMs);
    EXPECT_EQ(pair.transferTimeout(), 60000);
    EXPECT_EQ(status.transferTimeout(), 60000);
    // An id from the other engine stays one path segment.
    EXPECT_EQ(status.url().toString(QUrl::FullyEncoded), "http://box:4600/api/pair/status/a%2Fb%3Fc");
    EXPECT_FALSE(pair.hasRawHeader("x-ondrel-token"));
}

TEST(RemotePairingForm, PlainHttpToAnotherMachineIsNamedInTheClear) {
    RemotePairing form;
    const std::pair<const char*, bool> cases[] = {
        {"http://box.local:4600", true}, {"HTTP://10.0.0.2:4600", true}, {"https://box.local:4600", false},
        {"http://127.0.0.1:4600", false}, {"http://localhost:4600", false}, {"http://[::1]:4600", false},
        {"http://", false},
    };
    for (const auto& [url, clear] : cases) {
        form.setUrl(url);
        EXPECT_EQ(form.sendsInTheClear(), clear) << url;
    }
}

// The form is destroyed before the event loop runs, so no reply has reached it. The rest of the
// exchange must therefore not depend on the form, only on the settings, which live until the test
// ends.
TEST(RemotePairingForm, AnApprovalAfterTheFormWentAwayIsStillStored) {
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    TestSettings store;
    auto form = std::make_unique<RemotePairing>(quick());
    form->setSettings(store.settings.get());
    form->setUrl(sim.baseURLString());
    form->setCode("12345678");
    form->pair();
    form.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.settings->isRemote(); }, 15000));
    EXPECT_EQ(store.settings->remoteToken(), "sim-remote-token");
}

// The other engine names the request: an id of dots is still the one path segment it is.
TEST_F(RemotePairingTest, ARequestIdOfDotsIsPolledAsItsOwnSegment) {
    // A bare ".." would be resolved as a step up, away from /api/pair/status/, so the dots must be
    // sent percent-encoded. A decision after 1 means one pending poll and one approval, the two
    // requests counted below.
    sim.setState(QJsonObject{{"pairRequestId", ".."}, {"pairDecideAfter", 1}});
    pairWith(sim.baseURLString(), "12345678");
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.settings->isRemote(); }, 15000)) << "the request was never polled";
    EXPECT_EQ(sim.requests("/api/pair/status/%2E%2E").size(), 2);
}

// The other machine accepted but the keyring will not keep the token: the form says so and no
// remote setting is left half-made (an address without its token, or a token only in memory).
TEST_F(RemotePairingTest, ATokenTheKeyringRefusesIsAFailureThatKeepsNothing) {
    PrivateBus bus; // no Secret Service on it
    ASSERT_TRUE(bus.start());
    // The bus must be running before its address is asked for. Being declared later, this override
    // is also undone before the bus goes away.
    ScopedKeychainBus onBus(bus.address(), 1500);
    sim.setState(QJsonObject{{"pairToken", "tok-from-remote"}, {"pairDecideAfter", 1}});
    pairWith(sim.baseURLString(), "12345678");
    EXPECT_TRUE(form.failed());
    // The message is a template filled with the keychain's own reason, so the user sees why the
    // token could not be kept.
    EXPECT_EQ(form.errorMessage(), RemotePairing::kTokenNotKept.arg("no Secret Service on the session bus"));
    EXPECT_EQ(form.statusText(), form.errorMessage());
    expectNothingStored();
}
