// The start-up step's activations (at once, and again a while later) against the app's other
// windows, under a window manager that gives and takes the focus as a desktop does.
#include "WindowTestSupport.h"
#include "agents/MenuAgentsModel.h"
#include "app/EngineSocket.h"
#include "support/TestSettings.h"
#include "window/MenuBarWindow.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QSignalSpy>
#include <gtest/gtest.h>

// The tray window the user opens in the first seconds after launch keeps the keyboard through the
// later activations, so it stays open; it still closes when the user moves to the main window.
TEST(StartupActivations, LeaveTheTrayWindowTheUserJustOpenedOpen) {
    ScopedHome home;
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    PombrellApp app(false, StartupTimings{800, 1600});
    app.settings()->setEngineURLString(sim.baseURLString());
    TestEngine engine;
    FakeAgentsModel pageAgents;
    MainWindow main(app, engine, &pageAgents);
    TestSettings store;
    EngineSocket socket;
    MenuAgentsModel::Timings timings;
    timings.pollIntervalMs = 60000;
    MenuAgentsModel agents(timings, &socket, nullptr, &store.defaults);
    MenuBarWindow tray(main.engine(), *app.settings(), engine, agents);

    QSignalSpy activations(&app, &PombrellApp::startupActivationRequested);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.window(), 10000));
    ASSERT_EQ(activations.count(), 1);

    tray.openAtTopCentre();
    ASSERT_TRUE(QTest::qWaitForWindowActive(tray.window(), 5000));
    ASSERT_LT(activations.count(), 3) << "opened before the later activations";
    ASSERT_TRUE(QTest::qWaitFor([&] { return activations.count() == 3; }, 5000));
    QTest::qWait(300); // long enough for a focus change the last one asked for to arrive
    EXPECT_TRUE(tray.window()->isVisible());
    EXPECT_TRUE(tray.window()->isActive());

    main.bringToFront();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tray.window()->isVisible(); }, 5000)) << "a focus loss still closes it";
}
