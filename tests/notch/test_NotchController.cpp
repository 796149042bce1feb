/*
 * Exercises the controller apart from its send path: initial preferences, stored session ids, the
 * mute lookup, main window detection, the shared instance and the refusal of links. Most cases
 * build a controller on their own settings store and never start it. The agent roster and the main
 * window registration live outside the controller in process-wide objects, so a case changes those
 * and then asks the controller again. Its answers have to follow such changes without being
 * rebuilt.
 */
#include "notch/NotchController.h"
#include "app/MainWindowPresence.h"
#include "agents/MenuAgentsModel.h"
#include "notch/NotchState.h"
#include "StoredDefaults.h"

#include <QJsonArray>
#include <QWindow>
#include <gtest/gtest.h>
#include <vector>

namespace {
MenuAgent agent(const QString& id, std::optional<bool> muted) {
    MenuAgent a;
    a.id = id;
    a.displayName = id;
    a.emoji = "*";
    a.status = "ready";
    a.muted = muted;
    return a;
}

// The roster is process-wide: each case leaves it empty.
class NotchControllerTest : public ::testing::Test {
protected:
    // Cleanup belongs here because TearDown also runs when an ASSERT has returned early from the
    // case.
    void TearDown() override { MenuAgentsModel::shared()->setAgents({}); }
};
} // namespace

TEST_F(NotchControllerTest, StartsWithEverythingAllowedButFullScreenMuting) {
    // A stored zero has to come back as zero, not be taken for a missing value; the check on
    // teleSpeed below relies on it.
    StoredDefaults defaults({{"NotchTeleSpeed", 0}});
    NotchController controller(defaults.get());
    EXPECT_EQ(controller.eventPrefs(), NotchEventPrefs{});
    EXPECT_FALSE(controller.eventPrefs().muteFullscreen);
    EXPECT_TRUE(controller.eventPrefs().messages && controller.eventPrefs().notchEnabled &&
                controller.eventPrefs().allActivity && controller.eventPrefs().mentions);
    EXPECT_DOUBLE_EQ(controller.attentionDedup().window(), 4.0);
    EXPECT_TRUE(controller.attentionDedup().seen().isEmpty());
    EXPECT_FALSE(controller.started());
    EXPECT_FALSE(controller.fullscreenActive());
    EXPECT_FALSE(controller.focusActive());
    EXPECT_EQ(NotchController::expandedMax, 340);
    // Its state reads the same store.
    ASSERT_NE(controller.state(), nullptr);
    EXPECT_EQ(controller.state()->teleSpeed(), 0);
    // The state is a QObject child of the controller, so it is deleted with it and must not be
    // used or deleted separately afterwards.
    EXPECT_EQ(controller.state()->parent(), &controller);

    NotchEventPrefs quiet;
    quiet.messages = false;
    quiet.muteFullscreen = true;
    controller.setEventPrefs(quiet);
    EXPECT_EQ(controller.eventPrefs(), quiet);
}

TEST_F(NotchControllerTest, NotchSessionsComeFromAStoredListOfStrings) {
    // One entry that is not a string discards the whole list: "abc" beside 1 or null gives an
    // empty set, not just "abc". Repeats collapse, so abc, def, abc gives two ids. A bare string
    // is not treated as a list of one.
    const std::vector<std::pair<QJsonObject, QSet<QString>>> cases = {
        {{}, {}},
        {{{"notchSessions", QJsonArray{"abc", "def", "abc"}}}, {"abc", "def"}},
        {{{"notchSessions", QJsonArray{}}}, {}},
        {{{"notchSessions", "abc"}}, {}},
        {{{"notchSessions", 3}}, {}},
        {{{"notchSessions", QJsonObject{{"abc", "def"}}}}, {}},
        {{{"notchSessions", QJsonArray{"abc", 1}}}, {}},
        {{{"notchSessions", QJsonArray{"abc", QJsonValue()}}}, {}},
        {{{"notchSessions", QJsonArray{QJsonArray{"abc"}}}}, {}},
    };
    for (const auto& [stored, sessions] : cases) {
        // Each row gets a new store and controller, so no session carries over from the row
        // before; a failure prints the stored JSON.
        StoredDefaults defaults(stored);
        EXPECT_EQ(NotchController(defaults.get()).notchSessions(), sessions)
            << QJsonDocument(stored).toJson(QJsonDocument::Compact).toStdString();
    }
}

TEST_F(NotchControllerTest, NotchSessionsWrittenInThisRunReadTheSame) {
    StoredDefaults defaults({});
    // The value is set as a QStringList here, not as the QJsonArray of the cases above, and has to
    // be accepted as well.
    defaults.get()->setValue("notchSessions", QStringList{"s1", "s2"});
    EXPECT_EQ(NotchController(defaults.get()).notchSessions(), (QSet<QString>{"s1", "s2"}));
}

TEST_F(NotchControllerTest, AgentIsMutedOnlyByItsOwnPresentTrueFlag) {
    StoredDefaults defaults({});
    NotchController controller(defaults.get());
    EXPECT_FALSE(controller.isAgentMuted("a1"));

    // An absent flag counts as not muted. For "twice" the first entry has no flag, so the later
    // true is not consulted; for "first" the leading true wins over the later false.
    MenuAgentsModel::shared()->setAgents({
        agent("on", true),
        agent("off", false),
        agent("absent", std::nullopt),
        // The first agent with an id decides.
        agent("twice", std::nullopt),
        agent("twice", true),
        agent("first", true),
        agent("first", false),
    });
    // Ids match by exact case, so "ON" does not find "on". An id that is not in the roster, the
    // empty one included, is simply not muted.
    const std::vector<std::pair<QString, bool>> cases = {
        {"on", true},     {"off", false},  {"absent", false}, {"twice", false},
        {"first", true},  {"nobody", false}, {"ON", false},   {"", false},
    };
    for (const auto& [id, muted] : cases) EXPECT_EQ(controller.isAgentMuted(id), muted) << id.toStdString();
}

TEST_F(NotchControllerTest, MainWindowOpenCountsOnlyTheShownMainWindow) {
    StoredDefaults defaults({});
    NotchController controller(defaults.get());
    ASSERT_FALSE(controller.mainWindowOpen());

    // These windows stand for the ones an app may have on screen while its main window is closed.
    // Counting visible windows would wrongly report it as open.
    QWindow panel;
    panel.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    panel.show();
    QWindow popup;
    popup.setFlags(Qt::Popup);
    popup.show();
    QWindow trayIcon; // an ordinary window that is not the main one: an embedded tray icon's
    trayIcon.show();
    // Without this, the false below could just mean that no window had appeared.
    ASSERT_TRUE(panel.isVisible() && popup.isVisible() && trayIcon.isVisible());
    EXPECT_FALSE(controller.mainWindowOpen());

    QWindow main;
    // Registering the window is not enough: the answer turns true on show and false again on hide,
    // while the registration stays the same.
    MainWindowPresence::shared().setWindow(&main);
    EXPECT_FALSE(controller.mainWindowOpen());
    main.show();
    EXPECT_TRUE(controller.mainWindowOpen());
    main.hide();
    EXPECT_FALSE(controller.mainWindowOpen());
}

TEST_F(NotchControllerTest, SharedIsOneInstance) {
    NotchController* shared = NotchController::shared();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(NotchController::shared(), shared);
    EXPECT_NE(shared->state(), nullptr);
}

// A link from a reply opens only what it shows: a file address naming another host is a share
// there, not a folder here, and other schemes are not opened at all.
TEST_F(NotchControllerTest, LinksToOtherHostsFilesOrOtherSchemesAreNotOpened) {
    StoredDefaults defaults({});
    NotchController controller(defaults.get());
    for (const char* link : {"file://host/share/x", "file://fileserver/home/me/notes.md", "javascript:alert(1)",
                             "data:text/html,x", "ssh://h.test"}) {
        SCOPED_TRACE(link);
        EXPECT_FALSE(controller.openLink(QUrl(link)));
    }
}
