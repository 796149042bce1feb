#include "agents/MenuAgentsModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
MenuAgent ann() {
    MenuAgent a;
    a.id = "a1";
    a.displayName = "Ann";
    a.emoji = "*";
    a.status = "ready";
    return a;
}
} // namespace

TEST(MenuAgent, OptionalFlagsKeepAbsentApartFromFalse) {
    MenuAgent unread = ann();
    unread.hasUnread = false;
    EXPECT_NE(unread, ann());
    EXPECT_EQ(ann(), ann());
    MenuAgent pictured = ann();
    pictured.avatar = AgentAvatar{.rows = {"r"}, .colors = {{"r", "#FF0000"}}};
    EXPECT_NE(pictured, ann());
}

TEST(MenuAgentsModel, EveryRosterIsAnnounced) {
    MenuAgentsModel* model = MenuAgentsModel::shared();
    ASSERT_EQ(MenuAgentsModel::shared(), model);
    QSignalSpy changed(model, &MenuAgentsModel::agentsChanged);
    model->setAgents({ann()});
    // A poll that brings the same roster is news too.
    model->setAgents({ann()});
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(model->agents(), QList<MenuAgent>{ann()});
    EXPECT_EQ(model->property("agents").value<QList<MenuAgent>>(), QList<MenuAgent>{ann()});
    model->setAgents({});
    EXPECT_TRUE(model->agents().isEmpty());
}
