/*
 * Drives a MenuAgentsModel that is never started: a roster is set by hand, a push or a user action
 * is applied, and the result is read back at once. The checks compare the model's own state, the
 * number of change signals and the calls recorded by the notch link. Socket, notch and settings
 * belong to the fixture and are shared by the models made in one test, so recorded calls add up
 * until cleared, and a second model reads what the first one stored.
 */
#include "AgentsFixture.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QUrlQuery>

namespace {

// The result of fromJson is dereferenced unchecked, so the JSON must decode. The display name is
// derived from the id: agent("a1") is named "a1 name", the text the flash test expects.
MenuAgent agent(const QString& id, const QString& status = "ready") {
    return *MenuAgent::fromJson(agentJson(id, status, id + " name"));
}

// A model that is never started: pushes and user actions on a roster set by hand.
class AgentsModelOffline : public ::testing::Test {
protected:
    std::unique_ptr<MenuAgentsModel> makeModel() {
        return std::make_unique<MenuAgentsModel>(MenuAgentsModel::Timings{}, &socket, &notch, &store.defaults);
    }
    EngineSocket socket;
    RecordingNotchLink notch;
    TestSettings store;
};

} // namespace

TEST_F(AgentsModelOffline, StatusPushChangesOnlyAKnownAgentWithANewStatus) {
    auto model = makeModel();
    model->setAgents({agent("a1"), agent("a2")});
    QSignalSpy changed(model.get(), &MenuAgentsModel::agentsChanged);
    model->applyStatus("a2", "thinking");
    EXPECT_EQ(model->agents().at(1).status, "thinking");
    EXPECT_EQ(model->agents().at(1).id, "a2"); // in place, order kept
    model->applyStatus("a2", "thinking");
    model->applyStatus("zz", "running");
    // Three pushes, one signal: repeating "thinking" and naming an unknown id are both silent.
    EXPECT_EQ(changed.count(), 1);
}

// Views look agents up by id without taking the whole roster: the first agent of that id, in
// every roster and after every push; the revision counts each change.
TEST_F(AgentsModelOffline, AgentsAreFoundByIdAndEachChangeIsCounted) {
    auto model = makeModel();
    MenuAgent twin = agent("a1");
    twin.displayName = "second a1";
    model->setAgents({agent("a1"), agent("a2"), twin});
    // Kept as a base because only the steps matter: the status push makes it first + 1, the new
    // roster first + 2.
    const int first = model->rosterRevision();
    EXPECT_EQ(model->agentById("a1").value<MenuAgent>().displayName, "a1 name");
    EXPECT_EQ(model->agentById("a2").value<MenuAgent>().id, "a2");
    EXPECT_FALSE(model->agentById("zz").isValid());
    model->applyStatus("a1", "thinking"); // the first of the two
    EXPECT_EQ(model->agents().at(0).status, "thinking");
    EXPECT_EQ(model->agents().at(2).status, "ready");
    EXPECT_EQ(model->agentById("a1").value<MenuAgent>().status, "thinking");
    EXPECT_EQ(model->rosterRevision(), first + 1);
    model->setAgents({agent("a2")});
    EXPECT_FALSE(model->agentById("a1").isValid());
    EXPECT_EQ(model->rosterRevision(), first + 2);
    model->setOnTopId("a2");
    EXPECT_EQ(model->onTopAgent()->id, "a2");
}

TEST_F(AgentsModelOffline, HostPushFlashesForTheTopAgentOnly) {
    auto model = makeModel();
    MenuAgent known = agent("a2");
    // The flag has three states; here a1 has none and a2 has an explicit false, so the same push
    // of false must leave each as it was.
    known.hostOffline = false;
    model->setAgents({agent("a1"), known});
    QSignalSpy changed(model.get(), &MenuAgentsModel::agentsChanged);

    model->applyHostOffline("a1", false); // absent stays absent
    EXPECT_FALSE(model->agents().at(0).hostOffline.has_value());
    model->applyHostOffline("a2", false); // already so
    EXPECT_EQ(changed.count(), 0);

    model->applyHostOffline("a2", true); // not the top agent: only the field
    EXPECT_EQ(model->agents().at(1).hostOffline, true);
    EXPECT_TRUE(notch.calls.empty());

    model->applyHostOffline("a1", true); // the top agent (the first, none busy)
    EXPECT_EQ(model->agents().at(0).hostOffline, true);
    // Comparing the whole vector also fixes the order, flash before setFlashOffline, and shows
    // that the earlier push for a2 added no call.
    EXPECT_EQ(notch.calls, (std::vector<std::string>{"flash(a1 name is offline, 3.5)", "setFlashOffline(true)"}));
    model->applyHostOffline("a1", true);
    EXPECT_EQ(notch.calls.size(), 2u);
    // One change for a2 and one for a1; the repeated push adds neither a signal nor a notch call.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(AgentsModelOffline, OfflineModelPush) {
    auto model = makeModel();
    // false means the model is unavailable. The ids end in a set, so the second "a1" vanishes.
    model->applyOfflineLlm(false, QString("no model"), QString("at 5"), {"a1", "a2", "a1"});
    EXPECT_EQ(model->brainPausedAgentIds(), (QSet<QString>{"a1", "a2"}));
    EXPECT_EQ(model->brainPausedReason(), QString("no model"));
    EXPECT_EQ(model->brainPausedResumeWhen(), QString("at 5"));
    // Availability wins over the other arguments: they are dropped and the earlier pause is
    // cleared.
    model->applyOfflineLlm(true, QString("ignored"), QString("ignored"), {"a1"});
    EXPECT_TRUE(model->brainPausedAgentIds().isEmpty());
    EXPECT_FALSE(model->brainPausedReason());
    EXPECT_FALSE(model->brainPausedResumeWhen());
}

TEST_F(AgentsModelOffline, TopAgentIsPinnedElseBusyElseFirst) {
    auto model = makeModel();
    EXPECT_FALSE(model->onTopAgent());
    model->setAgents({agent("a1"), agent("a2", "running"), agent("a3", "thinking")});
    EXPECT_EQ(model->onTopAgent()->id, "a2");
    model->setOnTopId("a3");
    EXPECT_EQ(model->onTopAgent()->id, "a3");
    // A pin that matches no agent is passed over, and the choice falls to the first busy agent:
    // a2, ahead of a3.
    model->setOnTopId("gone");
    EXPECT_EQ(model->onTopAgent()->id, "a2");
    model->setAgents({agent("a1"), agent("a4")});
    EXPECT_EQ(model->onTopAgent()->id, "a1");
    EXPECT_EQ(model->property("onTopAgent").value<MenuAgent>().id, "a1");
}

TEST_F(AgentsModelOffline, OnTopIdIsStoredAndAnnouncedOnlyWhenItChanges) {
    // Must come before makeModel(), since the id is read on construction.
    store.defaults.setValue("OnTopAgentId", "a2");
    auto model = makeModel();
    EXPECT_EQ(model->onTopId(), "a2"); // read at start-up, not a change
    EXPECT_TRUE(notch.calls.empty());
    model->setOnTopId("a2");
    EXPECT_TRUE(notch.calls.empty());
    EXPECT_EQ(store.defaults.value("OnTopAgentId").toString(), "a2");
    model->setOnTopId("a1");
    EXPECT_EQ(notch.calls, std::vector<std::string>{"agentSwitched()"});
    EXPECT_EQ(store.defaults.value("OnTopAgentId").toString(), "a1");
    EXPECT_EQ(makeModel()->onTopId(), "a1");
}

// On the standard defaults the model follows the store as it is now: a new home (a test's, or
// another settings path) replaces the standard store, and the model writes into the new one.
TEST_F(AgentsModelOffline, TheStandardDefaultsAreFollowedAcrossAChangeOfHome) {
    // A null store selects the standard defaults. The model outlives the first home, so it would
    // write to the old store if it held on to the one it found earlier.
    auto model = std::make_unique<MenuAgentsModel>(MenuAgentsModel::Timings{}, &socket, &notch, nullptr);
    {
        ScopedHome first;
        model->setOnTopId("a1");
        EXPECT_EQ(UserDefaults::standard().value("OnTopAgentId").toString(), "a1");
    }
    ScopedHome second;
    model->setOnTopId("a2");
    EXPECT_EQ(UserDefaults::standard().value("OnTopAgentId").toString(), "a2");
    EXPECT_EQ(UserDefaults(UserDefaults::standard().filePath()).value("OnTopAgentId").toString(), "a2");
}

TEST_F(AgentsModelOffline, CycleWrapsBothWays) {
    struct Case {
        QString from;
        int step;
        QString to;
    };
    // The expected agent is (index + step) modulo 3, brought into 0 to 2: from a1, 0 - 7 = -7
    // gives 2, a3; from a2, 1 + 4 = 5 gives 2, a3. C++ leaves -7 % 3 at -1, so a plain remainder
    // would not do.
    const Case cases[] = {{"a3", 1, "a1"}, {"a1", -1, "a3"}, {"a1", -7, "a3"}, {"a2", 4, "a3"}, {"a1", 0, "a1"},
                          {"", 1, "a2"}}; // automatic: from the first agent, none busy
    for (const Case& c : cases) {
        auto model = makeModel();
        model->setAgents({agent("a1"), agent("a2"), agent("a3")});
        model->setOnTopId(c.from);
        model->cycleAgent(c.step);
        EXPECT_EQ(model->onTopId(), c.to) << c.from.toStdString() << " " << c.step;
    }
    auto empty = makeModel();
    empty->setOnTopId("x");
    // Setting "x" recorded agentSwitched(), which would hide whether cycling an empty roster calls
    // the notch.
    notch.calls.clear();
    empty->cycleAgent(1);
    EXPECT_EQ(empty->onTopId(), "x");
    EXPECT_TRUE(notch.calls.empty());
}

TEST_F(AgentsModelOffline, CaptureAddress) {
    auto model = makeModel();
    model->setAgents({agent("a1"), agent("a2", "thinking")});
    struct Case {
        QString uiAgent, uiSession;
        bool useUI;
        QString base;
        QString expected;
    };
    // With useUI the UI's agent and session are used and an empty one is left out; without it the
    // top agent is used, here the busy a2, and no session is sent. The base keeps its path, and
    // its trailing slash is not doubled.
    const Case cases[] = {
        {"u1", "s1", true, "http://127.0.0.1:4600", "http://127.0.0.1:4600/capture?agent=u1&session=s1"},
        {"", "s1", true, "http://127.0.0.1:4600", "http://127.0.0.1:4600/capture?session=s1"},
        {"", "", true, "http://127.0.0.1:4600/", "http://127.0.0.1:4600/capture"},
        {"u1", "s1", false, "http://h:1/base", "http://h:1/base/capture?agent=a2"},
        // A value stays one value whatever it holds.
        {"a&b=c#d", "s 1", true, "http://h:1", "http://h:1/capture?agent=a%26b%3Dc%23d&session=s%201"},
    };
    for (const Case& c : cases) {
        model->setUiAgentId(c.uiAgent);
        model->setUiSessionId(c.uiSession);
        const QUrl url = model->captureURL(QUrl(c.base), c.useUI);
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), c.expected);
    }
    const QUrl tricky = model->captureURL(QUrl("http://h:1"), true);
    EXPECT_EQ(QUrlQuery(tricky).queryItemValue("agent", QUrl::FullyDecoded), "a&b=c#d");
    auto none = makeModel();
    EXPECT_EQ(none->captureURL(QUrl("http://h:1"), false).toString(), "http://h:1/capture");
    // A base the address cannot be built on still gives the page's own segment, "/" before it.
    const QUrl unusable("127.0.0.1:4600");
    ASSERT_FALSE(unusable.isValid());
    EXPECT_EQ(none->captureURL(unusable, false).toString(), "/capture");
}
