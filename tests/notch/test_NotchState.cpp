/*
 * Pins down the contract of the notch's state object as C++ callers, QML and the stored defaults
 * see it. Most tests build a state over a small defaults store, assign through setters or through
 * the property system, and read back by the other route. Signal spies count the announcements, and
 * rereading the store shows what was persisted. The property list, its order and the starting
 * values are spelled out in tables, so a new or moved field has to be entered here too.
 */
#include "notch/NotchState.h"
#include "StoredDefaults.h"

#include <QJsonArray>
#include <QMetaProperty>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <vector>

namespace {
// The 64 names in the order the meta-object lists them. The derived presence property comes after
// them and is checked on its own, which makes 65.
const char* const kFieldsInOrder[] = {
    "mode", "showPicker", "showFolderPick", "inputFolder", "inputFolderLabel", "folderOptions", "inputHeight",
    "pendingShot", "pendingFiles", "queue", "sticky", "expanded", "teleActive", "teleCount", "teleSpeed", "thinking",
    "replyTo", "ask", "askStep", "askPicks", "askCustom", "askOtherOpen", "voice", "sendFx", "wingsOut", "speakOn",
    "speaking", "voiceLevel", "flash", "flashBadge", "flashOffline", "engineFlash", "permission", "wing",
    "healthCount", "healthTitle", "filesBox", "approval", "pairing", "envGrant", "envGrantTtl", "pathGrant",
    "capabilityRequest", "creditsDepleted", "creditsBusy", "meetingAgents", "meetingLines", "meetingId",
    "meetingHostAgent", "meetingPaused", "showMeeting", "meetingEndedFor", "meetingEndedId", "meetingAttachLive",
    "meetingStartedAt", "meetingElapsed", "meetingHeight", "meetingInterim", "wingFlash", "hasNotch", "notchW",
    "notchH", "topPad", "expandedH",
};

// Items made here differ in their text alone, so comparing two of them comes down to that text.
NotchPresenceItem item(const QString& text) {
    NotchPresenceItem i;
    i.agentId = "a1";
    i.text = text;
    i.kind = NotchPresenceItem::Kind::mention;
    return i;
}

} // namespace

TEST(NotchState, EveryFieldIsAPropertyWithAChangeSignalInOrder) {
    const QMetaObject& meta = NotchState::staticMetaObject;
    // Indexes below the offset belong to inherited properties, such as QObject's objectName, so
    // counting starts after them.
    const int first = meta.propertyOffset();
    // An assertion and not an expectation: the loop below indexes by position and relies on the
    // count being right.
    ASSERT_EQ(meta.propertyCount() - first, 65);
    int i = first;
    for (const char* field : kFieldsInOrder) {
        const QMetaProperty p = meta.property(i++);
        EXPECT_STREQ(p.name(), field);
        // The transcript's lines are a model that announces its own rows.
        if (QByteArray(field) == "meetingLines") {
            // A constant property has no change signal to look for, so this one skips the checks
            // below.
            EXPECT_TRUE(p.isConstant());
            continue;
        }
        EXPECT_TRUE(p.hasNotifySignal()) << field;
        EXPECT_EQ(p.notifySignal().name(), QByteArray(field) + "Changed");
    }
    // The loop has moved i on by 64, so it now points at the last property.
    EXPECT_STREQ(meta.property(i).name(), "presence");
}

TEST(NotchState, FreshInstallValues) {
    StoredDefaults defaults({});
    NotchState state(defaults.get());
    // An invalid QVariant stands for an optional without a value, which differs from an empty
    // string or list: inputFolder starts invalid, inputFolderLabel starts as an empty string.
    const std::vector<std::pair<const char*, QVariant>> expected = {
        {"mode", QVariant::fromValue(NotchMode::collapsed)}, {"showPicker", false}, {"showFolderPick", false},
        {"inputFolder", QVariant()}, {"inputFolderLabel", QString()}, {"folderOptions", QVariantList()},
        {"inputHeight", 52.0}, {"pendingShot", QVariant()}, {"pendingFiles", QVariantList()},
        {"queue", QVariantList()}, {"sticky", QVariantList()}, {"expanded", false}, {"teleActive", false},
        {"teleCount", 0}, {"teleSpeed", 1}, {"thinking", false}, {"replyTo", QVariant()}, {"ask", QVariant()},
        {"askStep", 0}, {"askPicks", QVariantList()}, {"askCustom", QStringList()}, {"askOtherOpen", false},
        {"voice", QVariant::fromValue(VoiceState::idle)}, {"sendFx", QVariant::fromValue(SendFx::none)},
        {"wingsOut", false}, {"speakOn", false}, {"speaking", false}, {"voiceLevel", 0.0}, {"flash", QVariant()},
        {"flashBadge", QVariant()}, {"flashOffline", false}, {"engineFlash", QVariant()}, {"permission", QVariant()},
        {"wing", QVariantMap()}, {"healthCount", 0}, {"healthTitle", QVariant()}, {"filesBox", QVariant()},
        {"approval", QVariant()}, {"pairing", QVariant()}, {"envGrant", QVariant()}, {"envGrantTtl", "24h"},
        {"pathGrant", QVariant()}, {"capabilityRequest", QVariant()}, {"creditsDepleted", QVariant()},
        {"creditsBusy", false}, {"meetingAgents", QStringList()},
        {"meetingId", QVariant()}, {"meetingHostAgent", QVariant()}, {"meetingPaused", false},
        {"showMeeting", false}, {"meetingEndedFor", QVariant()}, {"meetingEndedId", QVariant()},
        {"meetingAttachLive", false}, {"meetingStartedAt", QVariant()}, {"meetingElapsed", "0:00"},
        {"meetingHeight", 148.0}, {"meetingInterim", QVariant()}, {"wingFlash", false}, {"hasNotch", false},
        {"notchW", 0.0}, {"notchH", 0.0}, {"topPad", 0.0}, {"expandedH", 0.0}, {"presence", QVariant()},
    };
    // That is the 65 properties without meetingLines, which holds a model pointer and is checked
    // separately below. A field left out of the table fails here and does not go untested.
    ASSERT_EQ(expected.size(), 64u);
    for (const auto& [field, value] : expected) EXPECT_EQ(state.property(field), value) << field;
    auto* lines = state.property("meetingLines").value<MeetingLinesModel*>();
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->rowCount(), 0);
    // Reading the stored fields writes nothing back.
    EXPECT_FALSE(defaults.reread(NotchState::kTeleSpeedKey).isValid());
    // An invalid result means the key is absent, which is not the same as a stored false.
    EXPECT_FALSE(defaults.reread(NotchState::kSpeakRepliesKey).isValid());
}

// Reading is strict about the kind of value but not about its range. A stored 7 comes through as
// 7, while 2.5, "2", true and an array all give the default of 1. Holding the pace within its
// range is left to the controller.
TEST(NotchState, StoredTeleSpeedIsUsedOnlyWhenAnInteger) {
    const std::vector<std::pair<QJsonObject, int>> cases = {
        {{{"NotchTeleSpeed", 0}}, 0},    {{{"NotchTeleSpeed", 7}}, 7},      {{{"NotchTeleSpeed", 3}}, 3},
        {{{"NotchTeleSpeed", "2"}}, 1},  {{}, 1},                           {{{"NotchTeleSpeed", true}}, 1},
        {{{"NotchTeleSpeed", 2.5}}, 1},  {{{"NotchTeleSpeed", QJsonArray{2}}}, 1},
    };
    for (const auto& [stored, speed] : cases) {
        StoredDefaults defaults(stored);
        EXPECT_EQ(NotchState(defaults.get()).teleSpeed(), speed)
            << QJsonDocument(stored).toJson(QJsonDocument::Compact).toStdString();
    }
}

// The string "true" is not converted. It gives false, the same as a missing key.
TEST(NotchState, StoredSpeakRepliesIsUsedOnlyWhenABoolean) {
    const std::vector<std::pair<QJsonObject, bool>> cases = {
        {{{"NotchSpeakReplies", true}}, true},
        {{{"NotchSpeakReplies", false}}, false},
        {{}, false},
        {{{"NotchSpeakReplies", "true"}}, false},
    };
    for (const auto& [stored, on] : cases) {
        StoredDefaults defaults(stored);
        EXPECT_EQ(NotchState(defaults.get()).speakOn(), on);
    }
}

// A setter has two separate duties: it writes to the store on every call, but emits its signal
// only if the value differs from the one held. The first half of the test assigns equal values,
// the second half new ones.
TEST(NotchState, EveryAssignmentOfAPersistedFieldIsWritten) {
    StoredDefaults defaults({{"NotchTeleSpeed", 2}});
    NotchState state(defaults.get());
    QSignalSpy speedChanged(&state, &NotchState::teleSpeedChanged);
    QSignalSpy speakChanged(&state, &NotchState::speakOnChanged);

    // Unchanged values are written all the same (here over a stored value of another kind).
    UserDefaults(defaults.path()).setValue(NotchState::kTeleSpeedKey, QStringLiteral("x"));
    // The state still holds 2 while the store now says "x", so a setter that returned early on an
    // equal value would leave the "x" in place.
    state.setTeleSpeed(2);
    state.setSpeakOn(false);
    // The leftover "x" would read as 0 here, so a 2 can only come from the write.
    EXPECT_EQ(defaults.reread(NotchState::kTeleSpeedKey).toInt(), 2);
    EXPECT_EQ(defaults.reread(NotchState::kSpeakRepliesKey), QVariant(false));
    // Both spies stay at zero although both keys were just written.
    EXPECT_EQ(speedChanged.count(), 0);
    EXPECT_EQ(speakChanged.count(), 0);

    state.setTeleSpeed(0);
    state.setSpeakOn(true);
    EXPECT_EQ(defaults.reread(NotchState::kTeleSpeedKey).toInt(), 0);
    EXPECT_EQ(defaults.reread(NotchState::kSpeakRepliesKey), QVariant(true));
    EXPECT_EQ(speedChanged.count(), 1);
    EXPECT_EQ(speakChanged.count(), 1);

    // A later launch reads them back.
    UserDefaults reopened(defaults.path());
    // A second defaults object on the same path, so the values come from what was stored and not
    // from the first state's memory.
    NotchState next(&reopened);
    EXPECT_EQ(next.teleSpeed(), 0);
    EXPECT_TRUE(next.speakOn());

    // QML writes go the same way.
    next.setProperty("teleSpeed", 3);
    // Writing by property name has to reach the store as well, or a speed chosen in QML would be
    // lost at the next launch.
    EXPECT_EQ(defaults.reread(NotchState::kTeleSpeedKey).toInt(), 3);
}

// Presence has no setter in use here: it follows from the queue, so showing the next item means
// assigning a queue without its first one. An empty queue gives an empty optional in C++ and an
// invalid QVariant through the property.
TEST(NotchState, PresenceIsTheFrontOfTheQueue) {
    StoredDefaults defaults({});
    NotchState state(defaults.get());
    EXPECT_FALSE(state.presence().has_value());

    QSignalSpy queueChanged(&state, &NotchState::queueChanged);
    const auto first = item("first"), second = item("second");
    state.setQueue({first, second});
    EXPECT_EQ(state.presence(), first);
    EXPECT_EQ(qvariant_cast<NotchPresenceItem>(state.property("presence")), first);

    // This edits a copy. The state changes, and announces it, only when the list is assigned back.
    auto rest = state.queue();
    rest.removeFirst();
    state.setQueue(rest);
    EXPECT_EQ(state.presence(), second);
    state.setQueue({});
    EXPECT_FALSE(state.presence().has_value());
    EXPECT_FALSE(state.property("presence").isValid());
    // One for each of the three assignments: two items, one item, none.
    EXPECT_EQ(queueChanged.count(), 3);
}

TEST(NotchState, ChangesAreAnnouncedOnceAndOnlyWhenTheValueMoves) {
    StoredDefaults defaults({});
    NotchState state(defaults.get());
    QSignalSpy flashChanged(&state, &NotchState::flashChanged);
    QSignalSpy approvalChanged(&state, &NotchState::approvalChanged);
    QSignalSpy modeChanged(&state, &NotchState::modeChanged);

    state.setFlash(QString("hi"));
    state.setFlash(QString("hi"));
    state.setFlash(std::nullopt);
    // The first "hi" and the clearing count, the repeated "hi" does not.
    EXPECT_EQ(flashChanged.count(), 2);

    const NotchApproval held{.id = "q1", .agentId = "a1", .channel = "mail", .action = "send"};
    state.setApproval(held);
    state.setApproval(held);
    NotchApproval retitled = held;
    // Id, agent, channel and action stay equal, so the second signal depends on the comparison
    // taking in the title too.
    retitled.title = "Re: hi";
    state.setApproval(retitled);
    // One for the first approval and one for the new title; assigning the same approval again adds
    // nothing.
    EXPECT_EQ(approvalChanged.count(), 2);
    EXPECT_EQ(state.approval(), retitled);

    state.setMode(NotchMode::input);
    state.setMode(NotchMode::input);
    EXPECT_EQ(modeChanged.count(), 1);
}

// QML clears an optional field by writing an invalid QVariant, and that has to arrive as an empty
// optional. Each such field is filled first, so the clearing has something to remove.
TEST(NotchState, TheViewsOwnWritesFromQml) {
    StoredDefaults defaults({});
    NotchState state(defaults.get());
    const auto answered = item("answer me");
    state.setReplyTo(answered);
    state.setPendingShot(QByteArray("png"));
    state.setPendingFiles({PendingFile{.name = "a.txt", .data = "a"}, PendingFile{.name = "b.txt", .data = "b"}});

    EXPECT_EQ(qvariant_cast<NotchPresenceItem>(state.property("replyTo")), answered);
    EXPECT_TRUE(state.setProperty("replyTo", QVariant()));
    EXPECT_FALSE(state.replyTo().has_value());
    EXPECT_TRUE(state.setProperty("pendingShot", QVariant()));
    EXPECT_FALSE(state.pendingShot().has_value());

    // A list goes out as variants, is shortened and comes back whole, so its elements must convert
    // in both directions. Finding b.txt left shows that the right one was removed and its contents
    // survived.
    QVariantList files = state.property("pendingFiles").toList();
    files.removeFirst();
    EXPECT_TRUE(state.setProperty("pendingFiles", files));
    ASSERT_EQ(state.pendingFiles().size(), 1);
    EXPECT_EQ(state.pendingFiles().first().name, "b.txt");

    EXPECT_TRUE(state.setProperty("inputFolder", QString("/work")));
    EXPECT_EQ(state.inputFolder(), QString("/work"));
    state.setMeetingEndedFor(QString("a1"));
    EXPECT_TRUE(state.setProperty("meetingEndedFor", QVariant()));
    EXPECT_FALSE(state.meetingEndedFor().has_value());
    EXPECT_TRUE(state.setProperty("envGrantTtl", QString("1h")));
    EXPECT_EQ(state.envGrantTtl(), "1h");
    EXPECT_TRUE(state.setProperty("meetingHeight", 210.0));
    EXPECT_EQ(state.meetingHeight(), 210.0);
}

// QML gets sets as lists in ascending order, whatever order they were filled in: agents {"b", "a"}
// read as a, b and picks {2, 0} as 0, 2.
TEST(NotchState, SetsAndMapsReachQmlAsListsAndMaps) {
    StoredDefaults defaults({});
    NotchState state(defaults.get());
    state.setMeetingAgents({"b", "a"});
    state.setAskPicks({{2, 0}, {}});
    state.setWing({{"a1", WingActivity{.tools = {"t1"}, .todosDone = 1, .todosTotal = 3}}});
    state.setPermission(NotchPermission::microphone);

    EXPECT_EQ(state.property("meetingAgents").toStringList(), (QStringList{"a", "b"}));
    const QVariantList picks = state.property("askPicks").toList();
    ASSERT_EQ(picks.size(), 2);
    EXPECT_EQ(picks[0].toList(), (QVariantList{0, 2}));
    // An empty set of picks keeps its place as an empty list, so later entries do not shift.
    EXPECT_TRUE(picks[1].toList().isEmpty());
    // The map is keyed by agent id, and each value still converts back to the full struct.
    const WingActivity wing = qvariant_cast<WingActivity>(state.property("wing").toMap().value("a1"));
    EXPECT_EQ(wing.todosTotal, 3);
    EXPECT_EQ(qvariant_cast<NotchPermission>(state.property("permission")), NotchPermission::microphone);
}
