/*
 * Test support for the agents model: a fixture starts a simulated engine, points the settings at
 * it and builds models wired to its own socket, notch recorder and defaults. Tests act on a model
 * or on the simulator, then run the event loop until enough requests are in or the roster has the
 * expected size. Models are handed pointers to the fixture's members, so a test must not let one
 * outlive the fixture.
 */
#pragma once
#include "agents/MenuAgentsModel.h"
#include "agents/NotchLink.h"
#include "app/AppSettings.h"
#include "app/EngineSocket.h"
#include "app/KeychainBridge.h"
#include "platform/UserDefaults.h"
#include "support/EngineSim.h"
#include "support/TestSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// Writes the agents model's calls into the notch down as lines, in order.
class RecordingNotchLink : public NotchLink {
public:
    std::vector<std::string> calls;
    NotchEventPrefs prefs;

    void setHotkeyEnabled(bool on) override { add(std::string("setHotkeyEnabled(") + (on ? "true" : "false") + ")"); }
    void agentSwitched() override { add("agentSwitched()"); }
    void flash(const QString& text, double seconds) override {
        // QString::number() writes no trailing zeros, so a flash of 2.0 seconds ends in ", 2)".
        add("flash(" + text.toStdString() + ", " + QString::number(seconds).toStdString() + ")");
    }
    void setFlashOffline(bool on) override { add(std::string("setFlashOffline(") + (on ? "true" : "false") + ")"); }
    void stopReplyWatch() override { add("stopReplyWatch()"); }
    NotchEventPrefs eventPrefs() const override { return prefs; }
    void setEventPrefs(const NotchEventPrefs& p) override {
        prefs = p;
        // The line tells only that the call came; the values are read from prefs.
        add("setEventPrefs()");
    }
    void reposition(bool) override { add("reposition()"); }
    void refreshFullscreen() override { add("refreshFullscreen()"); }

    // Counts lines equal to the whole text, arguments included.
    int count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }

private:
    void add(std::string line) { calls.push_back(std::move(line)); }
};

// Without a name, the id in capitals serves: "a1" shows as "A1".
inline QJsonObject agentJson(const QString& id, const QString& status = "ready", const QString& name = {}) {
    return QJsonObject{{"id", id}, {"displayName", name.isEmpty() ? id.toUpper() : name}, {"emoji", "*"},
                       {"status", status}};
}

// A model of its own against a simulator, on a socket of its own, with shrunk timings.
class AgentsModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed start ends the set-up here, and GoogleTest then skips the test's body.
        ASSERT_TRUE(sim.start());
        store.settings->setEngineURLString(sim.baseURLString());
    }

    // The default poll interval of 60 s is far beyond the 5 s waits below, so polling stays out of
    // the request counts unless a test shortens it.
    static MenuAgentsModel::Timings fast(int pollMs = 60000, int debounceMs = 400) {
        MenuAgentsModel::Timings t;
        t.pollIntervalMs = pollMs;
        t.refreshDebounceMs = debounceMs;
        return t;
    }
    std::unique_ptr<MenuAgentsModel> makeModel(const MenuAgentsModel::Timings& t = fast()) {
        return std::make_unique<MenuAgentsModel>(t, &socket, &notch, &store.defaults);
    }
    int count(const QString& path) { return int(sim.requests(path).size()); }
    // More requests than n satisfy it as well; a test that needs an exact number has to check
    // count() afterwards.
    bool waitForCount(const QString& path, int n, int timeoutMs = 5000) {
        return QTest::qWaitFor([&] { return count(path) >= n; }, timeoutMs);
    }
    bool waitForRoster(MenuAgentsModel& model, int n) {
        return QTest::qWaitFor([&] { return model.agents().size() == n; }, 5000);
    }
    // One refresh of a started model, returning once every reply of that pass is in: the roster's
    // (an empty one) is held back a moment, so it comes last.
    bool refreshAndSettle(MenuAgentsModel& model) {
        sim.override(QJsonObject{{"path", "/api/agents"}, {"delayMs", 250}, {"times", 1},
                                 {"json", QJsonObject{{"agents", QJsonArray{}}}}});
        // Watching begins before the request goes out. False means the signal did not come within
        // 5 seconds.
        QSignalSpy reachable(&model, &MenuAgentsModel::engineReachableChanged);
        model.requestRefresh();
        return reachable.wait(5000);
    }
    QJsonObject headersOf(const QJsonValue& request) { return request.toObject().value("headers").toObject(); }
    AppSettings* settings() { return store.settings.get(); }

    EngineSim sim;
    // Only the two backoff limits are shortened, to 100 and 400 ms; the other timings stay at
    // their defaults.
    EngineSocket socket{[] {
        EngineSocket::Timings t = EngineSocket::kDefaultTimings;
        t.firstBackoffMs = 100;
        t.maxBackoffMs = 400;
        return t;
    }()};
    RecordingNotchLink notch;
    TestSettings store;
};
