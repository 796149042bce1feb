#pragma once
#include "agents/MenuAgentsModel.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"
#include "support/EngineSim.h"
#include "support/TestSettings.h"
#include "StoredDefaults.h"

#include <gtest/gtest.h>
#include <memory>

// A windowless controller of its own, started against the simulator. The roster is process-wide:
// each case leaves it empty.
class EngineNotchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.start());
        store = std::make_unique<TestSettings>(sim.baseURLString());
        controller = std::make_unique<NotchController>(defaults.get());
        controller->start(store->settings.get());
    }
    void TearDown() override {
        controller.reset();
        MenuAgentsModel::shared()->setAgents({});
    }
    NotchState& state() { return *controller->state(); }

    EngineSim sim;
    StoredDefaults defaults{QJsonObject{}};
    std::unique_ptr<TestSettings> store;
    std::unique_ptr<NotchController> controller;
};
