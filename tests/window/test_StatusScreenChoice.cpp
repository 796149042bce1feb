/*
 * Checks which status screen covers the window for a given mix of engine flags, first through a
 * pure function fed from a table, then live with settings, an engine and a choice wired together.
 * In the live tests a setter only marks the change: the choice settles when the event loop runs,
 * so each step sets its flags, waits for the signal and then reads the screen. Flags carry over
 * from one step to the next, so the steps depend on their order.
 */
#include "WindowTestSupport.h"
#include "window/StatusScreenChoice.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using Screen = StatusScreenChoice::Screen;
using Status = EngineController::Status;

namespace {
// The choice over a supervisor whose flags the test sets.
struct ChoiceOverFlags {
    // Declared first, so the settings and the engine are built after it and destroyed before it.
    ScopedHome home;
    AppSettings settings;
    TestEngine engine;
    StatusScreenChoice choice;
    // Declared after the choice because it needs a constructed object to attach to. It already
    // listens while the constructor body wires things up, so a signal sent by that wiring would
    // add to the counts the tests compare.
    QSignalSpy changes{&choice, &StatusScreenChoice::screenChanged};
    ChoiceOverFlags() {
        choice.setSettings(&settings);
        choice.setEngine(&engine);
    }
    // The tuple holds references, so the names a test unpacks are the fixture's own members, not
    // copies.
    auto parts() { return std::tie(settings, engine, choice, changes); }
};
} // namespace

// The ranking is folder blocked, Node missing, gave up, legacy, starting. Several rows also set a
// flag of lower rank to pin the order: Node missing together with gave up must give NodeRequired.
TEST(StatusScreenChoice, TheFirstRowThatHoldsWinsAndARemoteEngineShowsNone) {
    using In = StatusScreenChoice::Inputs;
    // Starts from default inputs, so a row names only what differs. The first row pins that the
    // defaults give no screen.
    auto with = [](auto change) {
        In in;
        change(in);
        return in;
    };
    struct Case {
        const char* name;
        In in;
        Screen expected;
    } cases[] = {
        {"nothing wrong", In{}, Screen::None},
        {"folder blocked", with([](In& i) { i.agentsFolderBlocked = true; }), Screen::AgentsFolderBlocked},
        {"blocked beats node missing", with([](In& i) { i.agentsFolderBlocked = i.nodeMissing = true; }), Screen::AgentsFolderBlocked},
        {"node missing", with([](In& i) { i.nodeMissing = i.gaveUp = true; }), Screen::NodeRequired},
        {"gave up", with([](In& i) { i.gaveUp = i.legacyAgentsUnreachable = true; }), Screen::EngineDown},
        {"legacy", with([](In& i) { i.legacyAgentsUnreachable = true; }), Screen::LegacyAgents},
        {"legacy dismissed, starting", with([](In& i) {
             // A dismissed notice drops out of the ranking although its flag is still set, which
             // lets the starting row below it win.
             i.legacyAgentsUnreachable = i.legacyNoticeDismissed = true;
             i.status = Status::starting;
         }), Screen::EngineStarting},
        {"starting before first health", with([](In& i) { i.status = Status::starting; }), Screen::EngineStarting},
        {"restarting after health", with([](In& i) {
             i.status = Status::starting;
             i.everHealthy = true;
         }), Screen::None},
        {"up", with([](In& i) { i.status = Status::up; }), Screen::None},
        {"remote hides blocked", with([](In& i) { i.isRemote = i.agentsFolderBlocked = true; }), Screen::None},
        {"remote hides node and gave up", with([](In& i) { i.isRemote = i.nodeMissing = i.gaveUp = true; }), Screen::None},
        {"remote hides starting", with([](In& i) { i.isRemote = true; i.status = Status::starting; }), Screen::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StatusScreenChoice::choose(c.in), c.expected);
    }
}

TEST(StatusScreenChoice, SettlesOncePerPassAndTellsWhetherTheChangeIsAnimated) {
    ChoiceOverFlags f;
    auto [settings, engine, choice, changes] = f.parts();

    // Two flags in one pass: one change, straight to the first row.
    engine.setNodeMissing(true);
    // Following each setter would show NodeRequired first and count two changes.
    engine.setAgentsFolderBlocked(true);
    EXPECT_EQ(choice.screen(), Screen::None); // not before the pass ends
    ASSERT_TRUE(changes.wait(2000));
    EXPECT_EQ(choice.screen(), Screen::AgentsFolderBlocked);
    EXPECT_TRUE(choice.animated());
    // Gives a late second change the chance to arrive, so the count of one means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 1);

    engine.setAgentsFolderBlocked(false);
    engine.setNodeMissing(false);
    ASSERT_TRUE(changes.wait(2000));
    EXPECT_EQ(choice.screen(), Screen::None);

    // "starting" and "everHealthy" are not animated flags: the starting screen comes at once.
    engine.setStarting(true);
    ASSERT_TRUE(changes.wait(2000));
    EXPECT_EQ(choice.screen(), Screen::EngineStarting);
    EXPECT_FALSE(choice.animated());

    // Animation belongs to the change and not to the screen: the starting screen came at once, yet
    // it leaves animated.
    engine.setHealthy(true);
    ASSERT_TRUE(changes.wait(2000));
    EXPECT_EQ(choice.screen(), Screen::None);
    EXPECT_TRUE(choice.animated());

    // A later restart leaves the web interface uncovered.
    engine.setHealthy(false);
    // No signal is due here, so the test runs a pass instead of waiting for one. The status check
    // that follows shows the engine really is starting again, so the absent screen is owed to the
    // earlier health.
    QCoreApplication::processEvents();
    EXPECT_EQ(engine.status(), Status::starting);
    EXPECT_EQ(choice.screen(), Screen::None);

    // The legacy notice stays hidden once dismissed.
    engine.setLegacyAgentsUnreachable(true);
    ASSERT_TRUE(changes.wait(2000));
    EXPECT_EQ(choice.screen(), Screen::LegacyAgents);
    engine.setLegacyNoticeDismissed(true);
    ASSERT_TRUE(changes.wait(2000));
    EXPECT_EQ(choice.screen(), Screen::None);
    EXPECT_FALSE(choice.animated());

    // Pairing with a remote engine lifts any screen.
    engine.setGaveUp(true);
    ASSERT_TRUE(changes.wait(2000));
    EXPECT_EQ(choice.screen(), Screen::EngineDown);
    // The gave-up flag stays set, so only the remote settings can lift the screen.
    settings.setRemoteURLString("https://remote.example");
    settings.setRemoteToken("t0k3n");
    ASSERT_TRUE(changes.wait(2000));
    EXPECT_EQ(choice.screen(), Screen::None);
}

TEST(StatusScreenChoice, AFlagClearedAndSetAgainInOnePassKeepsTheScreen) {
    ChoiceOverFlags f;
    auto [settings, engine, choice, changes] = f.parts();
    engine.setAgentsFolderBlocked(true);
    ASSERT_TRUE(changes.wait(2000));
    ASSERT_EQ(choice.screen(), Screen::AgentsFolderBlocked);

    // What "Try again" does while the folder stays blocked, and likewise for the other flags.
    engine.setAgentsFolderBlocked(false);
    engine.setAgentsFolderBlocked(true);
    engine.setNodeMissing(true);
    engine.setNodeMissing(false);
    // Several passes let any queued re-evaluation finish. The count stays at the one change from
    // the set-up; following every setter would go to None and back, making it three.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(choice.screen(), Screen::AgentsFolderBlocked);
}
