/*
 * Drives real button and key input through one X connection and checks which of it a monitor on
 * the same display reports, and at which position. Most tests use a private server, so that no
 * foreign input can disturb their counts; the last one runs on Qt's shared display and searches
 * for its own click instead. Since a signal that must not come cannot be waited for, an Escape is
 * sent as a marker and the counts are read after it arrives.
 */
#include "X11TestSupport.h"
#include "platform/GlobalInputMonitor.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {
constexpr uint32_t kEscapeKeysym = 0xff1b;
constexpr uint32_t kLetterAKeysym = 0x61;

// The member order matters: the server has to be up before the client and the monitor connect to
// its display, and each spy needs the finished monitor. Destruction runs in reverse, so the server
// goes last.
struct Rig {
    PrivateXServer server;
    XClient x{server.display()};
    GlobalInputMonitor monitor{server.display()};
    QSignalSpy left{&monitor, &GlobalInputMonitor::leftButtonReleased};
    QSignalSpy right{&monitor, &GlobalInputMonitor::rightButtonPressed};
    QSignalSpy escape{&monitor, &GlobalInputMonitor::escapePressed};

    // Events arrive in order: once an Escape sent last is seen, everything before it has been.
    void settle() {
        // Compares with the count at entry because earlier Escapes stay in the spy. Each call
        // therefore adds one entry to `escape`, which tests counting Escapes have to allow for.
        const int before = int(escape.count());
        x.tapKey(x.keycodeFor(kEscapeKeysym));
        EXPECT_TRUE(QTest::qWaitFor([&] { return escape.count() > before; }, 10000));
    }
};
} // namespace

TEST(GlobalInputMonitor, ReportsLeftReleaseRightPressAndEscapeWithThePointerPosition) {
    Rig rig;
    ASSERT_TRUE(rig.x.isOpen());
    ASSERT_TRUE(rig.monitor.available());

    rig.x.movePointer({300, 200});
    rig.x.pressButton(1);
    rig.settle();
    EXPECT_EQ(rig.left.count(), 0) << "a press of the left button is not a release";
    rig.x.releaseButton(1);
    ASSERT_TRUE(rig.left.wait(10000));
    // takeFirst() also removes the entry, so the later check for a count of 0 sees only new
    // releases.
    EXPECT_EQ(rig.left.takeFirst().at(0).toPoint(), QPoint(300, 200));

    rig.x.movePointer({640, 410});
    rig.x.pressButton(3);
    ASSERT_TRUE(rig.right.wait(10000));
    EXPECT_EQ(rig.right.takeFirst().at(0).toPoint(), QPoint(640, 410));
    rig.x.releaseButton(3);

    const int escapesBefore = int(rig.escape.count());
    rig.x.tapKey(rig.x.keycodeFor(kEscapeKeysym));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.escape.count() == escapesBefore + 1; }, 10000));
    rig.settle();
    EXPECT_EQ(rig.left.count(), 0) << "releasing the right button is not a left release";
    EXPECT_EQ(rig.right.count(), 0);
    EXPECT_GT(rig.monitor.lastEventTime(), 0u);
}

TEST(GlobalInputMonitor, IgnoresOtherButtonsAndKeys) {
    Rig rig;
    ASSERT_TRUE(rig.monitor.available());
    const xcb_keycode_t letterA = rig.x.keycodeFor(kLetterAKeysym);
    ASSERT_NE(letterA, 0);

    rig.x.click({100, 100}, 2);
    // The button stays down until after the checks, since letting it go here would produce the
    // very left release that must be absent.
    rig.x.pressButton(1); // a left press on its own
    rig.x.click({100, 100}, 4);
    rig.x.click({100, 100}, 5);
    rig.x.tapKey(letterA);
    // Read before settle(), whose own Escape is then the single one expected on top.
    const int escapesBefore = int(rig.escape.count());
    rig.settle();
    EXPECT_EQ(rig.left.count(), 0);
    EXPECT_EQ(rig.right.count(), 0);
    EXPECT_EQ(rig.escape.count(), escapesBefore + 1) << "only the closing Escape counts";
    rig.x.releaseButton(1);
}

TEST(GlobalInputMonitor, FollowsALeftHandedButtonMapping) {
    Rig rig;
    ASSERT_TRUE(rig.monitor.available());
    // Swap the first and third buttons, as a left-handed setting does; the map covers every button.
    xcb_connection_t* c = rig.x.connection();
    auto* current = xcb_get_pointer_mapping_reply(c, xcb_get_pointer_mapping(c), nullptr);
    ASSERT_NE(current, nullptr);
    // Copied out because the map lives inside the reply, which is freed next.
    std::vector<uint8_t> leftHanded(xcb_get_pointer_mapping_map(current),
                                    xcb_get_pointer_mapping_map(current) + xcb_get_pointer_mapping_map_length(current));
    free(current);
    ASSERT_GE(leftHanded.size(), 3u);
    // A map of 1, 2, 3 becomes 3, 2, 1: physical button 3 now acts as logical button 1, and
    // physical button 1 as logical button 3.
    std::swap(leftHanded[0], leftHanded[2]);
    auto* reply = xcb_set_pointer_mapping_reply(
        c, xcb_set_pointer_mapping(c, uint8_t(leftHanded.size()), leftHanded.data()), nullptr);
    ASSERT_NE(reply, nullptr);
    // The request can be answered and still be refused: the server reports busy when a button
    // whose mapping would change is held down.
    ASSERT_EQ(reply->status, XCB_MAPPING_STATUS_SUCCESS);
    free(reply);

    rig.x.click({50, 60}, 3); // the physical right button is the left one now
    ASSERT_TRUE(rig.left.wait(10000));
    EXPECT_EQ(rig.left.takeFirst().at(0).toPoint(), QPoint(50, 60));
    rig.x.movePointer({70, 80});
    rig.x.pressButton(1);
    ASSERT_TRUE(rig.right.wait(10000));
    EXPECT_EQ(rig.right.takeFirst().at(0).toPoint(), QPoint(70, 80));
    rig.x.releaseButton(1);
    // Letting go of physical button 1 is now a release of the logical right button, so after the
    // marker there must still be no left release.
    rig.settle();
    EXPECT_EQ(rig.left.count(), 0);
}

TEST(GlobalInputMonitor, OnQtsOwnDisplayReportsQtsCoordinates) {
    GlobalInputMonitor monitor;
    ASSERT_TRUE(monitor.available());
    QSignalSpy left(&monitor, &GlobalInputMonitor::leftButtonReleased);
    XClient x(qgetenv("DISPLAY"));
    ASSERT_TRUE(x.isOpen());
    // Other test programs share this display and may click too: look for ours among them.
    const QPoint where(1913, 1071);
    x.click(where, 1);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Goes through all recorded releases on each poll, as a stranger's click may come
            // before or after the expected one.
            for (const auto& args : left)
                if (args.at(0).toPoint() == where) return true;
            return false;
        },
        10000));
}
