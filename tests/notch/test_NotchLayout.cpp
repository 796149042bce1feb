/*
 * Checks the sizes computed for the notch window from a NotchState, without drawing anything.
 * Small builders make queue items, cards and file boxes; a table of cases applies them to a new
 * state and compares the resulting content size. The expected sizes are written as sums, so a
 * failing row shows which part of the stack moved: the notch or top pad first, then the input row
 * or the card under it. Separate tests cover the extra width beside the notch, the height guessed
 * for an expanded reply, and the geometry derived from screen measurements.
 */
#include "notch/NotchLayout.h"
#include "notch/NotchState.h"
#include "StoredDefaults.h"

#include <QString>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The kind is left at its default, which the table treats as a reply.
NotchPresenceItem reply(const QString& text) {
    NotchPresenceItem item;
    item.agentId = "a";
    item.text = text;
    return item;
}

// Differs from a reply in its kind alone, so a difference in expected size comes from the kind and
// the queue length.
NotchPresenceItem mention(const QString& text) {
    NotchPresenceItem item = reply(text);
    item.kind = NotchPresenceItem::Kind::mention;
    return item;
}

// "w w w ..." with `words` words and exactly `chars` characters.
QString wordsText(int words, int chars) {
    QString text;
    // Fourteen words take 14 letters and 13 spaces, 27 characters. The padding then lengthens the
    // last word, so the word count holds; chars must be at least 2 * words - 1 or the text comes
    // out longer than asked.
    for (int i = 0; i < words; ++i) text += i ? " w" : "w";
    while (text.size() < chars) text += "w";
    // The table uses this on both sides of two limits. With 14 words and 90 characters a reply is
    // still a short one, 462 wide; 91 characters, or 15 words in only 29 characters, turn it into
    // the 340-wide pill.
    return text;
}

NotchFileItem file(int i) {
    NotchFileItem item;
    item.relPath = QString("f%1").arg(i);
    item.name = item.relPath;
    return item;
}

// Collapsed, the box is a pill of fixed size. Expanded, the expected heights climb in steps of 64:
// 108 with no items, 172 with six, 236 with seven. Forty items expect 300, where the growth has
// stopped.
NotchFilesBox filesBox(int items, bool expanded) {
    NotchFilesBox box;
    box.agentId = "a";
    for (int i = 0; i < items; ++i) box.items.append(file(i));
    box.expanded = expanded;
    return box;
}

// Builds exactly one question, so step 0 is the last valid step. Two options with multiple choice
// expect 90 + 70 + 26, which is 35 an option; nine would reach 90 + 315 = 405, above the 360 the
// table expects.
NotchAsk ask(int options, bool multi) {
    NotchAsk a;
    a.escalationId = "e";
    a.agentId = "a";
    NotchAsk::Q q;
    q.question = "?";
    for (int i = 0; i < options; ++i) q.options.append(QString::number(i));
    q.multi = multi;
    a.questions = {q};
    return a;
}

// The id is derived from the agent, so items for different agents never share an id.
StickyItem sticky(const QString& agentId) {
    StickyItem item;
    item.id = "m-" + agentId;
    item.agentId = agentId;
    item.text = "t";
    return item;
}

// One row of the size table. The set function receives a new state, and the context carries what
// the state does not hold: the top agent's id and the extra activity width. Rows that leave it out
// get an empty context.
struct Case {
    const char* name;
    std::function<void(NotchState&)> set;
    QSizeF expected;
    NotchLayout::Context context = {};
};

// With these values a notch row starts from a height of 32, and a collapsed one from a width of
// 200 + 18.
void notched(NotchState& s) {
    s.setHasNotch(true);
    s.setNotchW(200);
    s.setNotchH(32);
}

// Rows with something to show add this 38 to their height. With nothing to show the size is 0 by
// 0, so the pad alone takes up no room.
void plain(NotchState& s) { s.setTopPad(38); } // a 28-point top panel

class NotchLayoutTest : public ::testing::Test {
protected:
    // Starts from an empty object, so no saved preference can shift a size. GoogleTest builds a
    // new fixture for each test.
    StoredDefaults defaults{QJsonObject{}};
};

} // namespace

TEST_F(NotchLayoutTest, ContentSizeFollowsTheStateRowByRow) {
    // Heights add up from the top. The notch input row is 32 + 52 + 8 = 92, and a card below the
    // notch adds 8 and its own height. The 148 in the teleprompter row is the height a new state
    // gives it. Rows that set several things at once fix the precedence, for instance that a
    // permission card hides both a queued reply and a flash.
    const std::vector<Case> cases = {
        {"plain screen, collapsed, nothing queued", [](NotchState& s) { plain(s); }, {0, 0}},
        {"plain screen, a two-character flash", [](NotchState& s) { plain(s); s.setFlash("ok"); }, {96, 40 + 38}},
        {"plain screen, input row", [](NotchState& s) { plain(s); s.setMode(NotchMode::input); }, {440, 52 + 38}},
        {"plain screen, input row measured low",
         [](NotchState& s) { plain(s); s.setMode(NotchMode::input); s.setInputHeight(30); }, {440, 44 + 38}},
        {"plain screen, input hides the cards under it",
         [](NotchState& s) { plain(s); s.setMode(NotchMode::input); s.setPairing(NotchPairing{"p", "Phone", "1", "12"}); },
         {440, 52 + 38}},
        // Sounder than the bare table: what the layer draws under the input row is counted.
        {"plain screen, input with the sent check",
         [](NotchState& s) { plain(s); s.setMode(NotchMode::input); s.setSendFx(SendFx::check); }, {440, 52 + 8 + 24 + 38}},
        {"plain screen, input with the meeting teleprompter",
         [](NotchState& s) { plain(s); s.setMode(NotchMode::input); s.setShowMeeting(true); s.setMeetingHostAgent(QString("a")); },
         {460, 52 + 8 + 148 + 102 + 38}},
        {"plain screen, input with two parked items",
         [](NotchState& s) { plain(s); s.setMode(NotchMode::input); s.setSticky({sticky("a"), sticky("b")}); },
         {460, 52 + 8 + 62 + 37 + 38}},
        {"notch, collapsed, chrome only", [](NotchState& s) { notched(s); }, {218, 32}},
        {"notch, collapsed, wings out and activity",
         [](NotchState& s) { notched(s); s.setWingsOut(true); }, {200 + 84 + 26 + 18, 32}, {"a", 26}},
        {"notch, input", [](NotchState& s) { notched(s); s.setMode(NotchMode::input); }, {474, 32 + 52 + 8}},
        {"notch, the sent check is not drawn",
         [](NotchState& s) { notched(s); s.setSendFx(SendFx::check); }, {218, 32}},
        {"files box pill", [](NotchState& s) { notched(s); s.setFilesBox(filesBox(3, false)); }, {340, 32 + 8 + 42}},
        {"files box card, no items", [](NotchState& s) { notched(s); s.setFilesBox(filesBox(0, true)); }, {470, 32 + 8 + 108}},
        {"files box card, 6 items", [](NotchState& s) { notched(s); s.setFilesBox(filesBox(6, true)); }, {470, 32 + 8 + 172}},
        {"files box card, 7 items", [](NotchState& s) { notched(s); s.setFilesBox(filesBox(7, true)); }, {470, 32 + 8 + 236}},
        {"files box card, 40 items", [](NotchState& s) { notched(s); s.setFilesBox(filesBox(40, true)); }, {470, 32 + 8 + 300}},
        {"question with 9 options is capped",
         [](NotchState& s) { notched(s); s.setAsk(ask(9, false)); }, {470, 32 + 8 + 360}},
        {"question with 2 options, multiple choice",
         [](NotchState& s) { notched(s); s.setAsk(ask(2, true)); }, {470, 32 + 8 + 90 + 70 + 26}},
        {"question with its free-text field open",
         [](NotchState& s) { notched(s); s.setAsk(ask(2, false)); s.setAskOtherOpen(true); }, {470, 32 + 8 + 118}},
        {"question past its last step gives way to the approval",
         [](NotchState& s) {
             // The single question is step 0, so step 1 lies past the end. The ask stays set, yet
             // the approval card is the one measured, at 96 + 15 = 111.
             notched(s);
             s.setAsk(ask(2, false));
             s.setAskStep(1);
             s.setApproval(NotchApproval{"m", "a", "mail", "send", std::nullopt, std::nullopt, std::nullopt});
         },
         {470, 32 + 8 + 96 + 15}},
        {"approval with a title and a 300-character body",
         [](NotchState& s) {
             // The title and the long body raise the approval card from 111, its height without
             // them, to 174.
             notched(s);
             s.setApproval(NotchApproval{"m", "a", "mail", "send", std::nullopt, QString("T"), QString(300, 'x')});
         },
         {470, 32 + 8 + 174}},
        {"pairing", [](NotchState& s) { notched(s); s.setPairing(NotchPairing{"p", "Phone", "1", "12"}); }, {470, 32 + 8 + 84}},
        {"environment grant with a reason and missing names",
         [](NotchState& s) {
             // The same key is listed as requested and as missing, so the row covers the
             // missing-names part together with the reason.
             notched(s);
             s.setEnvGrant(NotchEnvGrant{"e", "a", "tool", {"K"}, QString(100, 'r'), {"K"}});
         },
         {470, 32 + 8 + 132 + 8 + 24 + 32}},
        {"folder grant with a long reason",
         [](NotchState& s) {
             // The long reason adds 26 to the 104 that the next row expects with a null reason.
             notched(s);
             s.setPathGrant(NotchPathGrant{"g", "a", "/p", "read", QString(200, 'r'), std::nullopt});
         },
         {470, 32 + 8 + 130}},
        {"folder grant without a reason",
         [](NotchState& s) { notched(s); s.setPathGrant(NotchPathGrant{"g", "a", "/p", "read", QString(), std::nullopt}); },
         {470, 32 + 8 + 104}},
        {"capability request with three keys",
         [](NotchState& s) {
             // The 45 on top of 86 is 15 for each of the three keys.
             notched(s);
             s.setCapabilityRequest(NotchCapabilityRequest{"c", "a", {"shell", "files", "search"}, std::nullopt});
         },
         {470, 32 + 8 + 86 + 45}},
        {"credits card with a 130-character message",
         [](NotchState& s) {
             notched(s);
             NotchCreditsDepleted c;
             c.id = "c";
             c.agentId = "a";
             c.message = QString(130, 'm');
             s.setCreditsDepleted(c);
         },
         {470, 32 + 8 + 102 + 28}},
        {"short reply of 90 characters and 14 words",
         [](NotchState& s) { notched(s); s.setQueue({reply(wordsText(14, 90))}); }, {462, 32 + 8 + 52}},
        {"reply of 91 characters",
         [](NotchState& s) { notched(s); s.setQueue({reply(wordsText(14, 91))}); }, {340, 32 + 8 + 42}},
        {"reply of 15 words", [](NotchState& s) { notched(s); s.setQueue({reply(wordsText(15, 29))}); }, {340, 32 + 8 + 42}},
        {"mention with two queued", [](NotchState& s) { notched(s); s.setQueue({mention("m"), reply("r")}); }, {380, 32 + 8 + 51}},
        {"short reply with four queued",
         [](NotchState& s) { notched(s); s.setQueue({reply("a"), reply("b"), reply("c"), reply("d")}); }, {462, 32 + 8 + 66}},
        {"expanded reply before it is measured",
         [](NotchState& s) { notched(s); s.setQueue({reply(QString(200, 'x'))}); s.setExpanded(true); }, {470, 32 + 8 + 130}},
        {"expanded reply once measured",
         [](NotchState& s) { notched(s); s.setQueue({reply("x")}); s.setExpanded(true); s.setExpandedH(250); }, {470, 32 + 8 + 250}},
        {"expanded in input mode is sized as a pill",
         [](NotchState& s) {
             // Input mode overrides the expanded flag. The 92 is the notch with its input row,
             // then come a gap of 8 and the 52 of a short reply, not the 130 of an expanded one.
             notched(s);
             s.setMode(NotchMode::input);
             s.setQueue({reply("x")});
             s.setExpanded(true);
         },
         {474, 92 + 8 + 52}},
        {"the card outranks the queued reply and the flash",
         [](NotchState& s) { notched(s); s.setQueue({reply("x")}); s.setFlash("f"); s.setPermission(NotchPermission::microphone); },
         {470, 32 + 8 + 96}},
        {"a long flash is capped at 500", [](NotchState& s) { plain(s); s.setFlash(QString(100, 'f')); }, {500, 40 + 38}},
        {"a flash with badge, offline mark and a parked item of the top agent",
         [](NotchState& s) {
             // A flash is 6.2 a character plus 66, and the badge, the offline mark and the parked
             // item widen it further. The parked item counts because its agent is the top one; in
             // the next row it belongs to another agent and adds nothing. Two characters would
             // give 78.4 but expect the minimum of 96, and a hundred would give 686 but expect
             // 500.
             plain(s);
             s.setFlash(QString(10, 'f'));
             s.setFlashBadge(QString("3"));
             s.setFlashOffline(true);
             s.setSticky({sticky("top")});
         },
         {6.2 * 10 + 66 + 26 + 26 + 22, 40 + 38}, {"top", 0}},
        {"a badge without parked items of the top agent",
         [](NotchState& s) { plain(s); s.setFlash("five5"); s.setFlashBadge(QString("1")); s.setSticky({sticky("other")}); },
         {97 + 26, 40 + 38}, {"top", 0}},
        // Characters, not code units: five flags are five characters.
        {"a flash counts user-perceived characters",
         [](NotchState& s) { plain(s); s.setFlash(QString::fromUtf8("🇫🇷🇩🇪🇮🇹🇪🇸🇬🇧xxxxxxxxxxxx")); }, {6.2 * 17 + 66, 40 + 38}},
    };
    // Each case gets a new state, so nothing set by one row reaches the next. The comparison
    // allows a tiny difference because multiples of 6.2 are not exact in binary floating point.
    for (const Case& c : cases) {
        NotchState state(defaults.get());
        c.set(state);
        const QSizeF size = NotchLayout::contentSize(state, c.context);
        EXPECT_NEAR(size.width(), c.expected.width(), 1e-9) << c.name;
        EXPECT_NEAR(size.height(), c.expected.height(), 1e-9) << c.name;
    }
}

TEST_F(NotchLayoutTest, ActivityExtraWidthIsOneOfFourValues) {
    // The wing field separates two cases: no value leaves the record unset, while an empty
    // WingActivity stores a record with nothing running.
    struct Row {
        const char* name;
        bool hasNotch;
        NotchMode mode;
        bool engineFlash;
        int health;
        std::optional<WingActivity> wing;
        qreal expected;
    };
    WingActivity running;
    running.tools = {"t1"};
    // The engine flash brings 74 and needs no activity record. The 26 needs both a health count
    // and a record with something in it. Together they make 100, and without a notch or in input
    // mode the result is 0 whatever else is set.
    const std::vector<Row> rows = {
        {"no notch", false, NotchMode::collapsed, true, 2, running, 0},
        {"input mode", true, NotchMode::input, true, 2, running, 0},
        {"engine flash only", true, NotchMode::collapsed, true, 0, std::nullopt, 74},
        {"health and activity", true, NotchMode::collapsed, false, 2, running, 26},
        {"both", true, NotchMode::collapsed, true, 2, running, 100},
        {"health with an empty record", true, NotchMode::collapsed, false, 2, WingActivity{}, 0},
        {"activity without health", true, NotchMode::collapsed, false, 0, running, 0},
    };
    for (const Row& r : rows) {
        NotchState state(defaults.get());
        state.setHasNotch(r.hasNotch);
        state.setMode(r.mode);
        if (r.engineFlash) state.setEngineFlash(QString("pi"));
        state.setHealthCount(r.health);
        // The key must match the agent id passed to the call below, because the record is looked
        // up by the top agent.
        if (r.wing) state.setWing({{"top", *r.wing}});
        EXPECT_EQ(NotchLayout::activityExtraWidth(state, "top"), r.expected) << r.name;
    }
    // Health and a running tool are both present here, so the 0 can come only from the missing
    // agent id.
    NotchState state(defaults.get());
    state.setHasNotch(true);
    state.setHealthCount(1);
    state.setWing({{"top", running}});
    EXPECT_EQ(NotchLayout::activityExtraWidth(state, QString()), 0) << "no top-input agent";
}

TEST_F(NotchLayoutTest, ExpandedHeightEstimateAndTheNotchMeasurement) {
    // The heights fit 58 plus 18 for each line of 52 characters. Five full lines give 58 + 90 =
    // 148, and one more character starts a sixth line, 166. Short text is held at 130 and very
    // long text at 340.
    EXPECT_EQ(NotchLayout::estimatedExpandedHeight(reply("")), 130);
    EXPECT_EQ(NotchLayout::estimatedExpandedHeight(reply(QString(52 * 5, 'x'))), 148);
    EXPECT_EQ(NotchLayout::estimatedExpandedHeight(reply(QString(52 * 5 + 1, 'x'))), 166);
    EXPECT_EQ(NotchLayout::estimatedExpandedHeight(reply(QString(5000, 'x'))), 340);

    // The notch width is what the two side areas leave of the screen: 1512 - 656 - 656 = 200. With
    // 700 on each side 112 would remain, and the minimum of 120 applies. A missing or zero area
    // falls back to 200. Without a top inset there is no notch, even when both areas are given.
    EXPECT_EQ(NotchLayout::notchInfoFromAreas(nullptr, 0, 1512, 700.0, 700.0), (NotchInfo{nullptr, false, 0, 0}));
    EXPECT_EQ(NotchLayout::notchInfoFromAreas(nullptr, 32, 1512, std::nullopt, std::nullopt), (NotchInfo{nullptr, true, 200, 32}));
    EXPECT_EQ(NotchLayout::notchInfoFromAreas(nullptr, 32, 1512, 656.0, 656.0), (NotchInfo{nullptr, true, 200, 32}));
    EXPECT_EQ(NotchLayout::notchInfoFromAreas(nullptr, 32, 1512, 700.0, 700.0), (NotchInfo{nullptr, true, 120, 32}));
    EXPECT_EQ(NotchLayout::notchInfoFromAreas(nullptr, 32, 1512, 0.0, 700.0), (NotchInfo{nullptr, true, 200, 32}));

    // The panel is 560 wide and centred on its screen. The screen's own left edge has to be
    // included, or the panel for a second monitor would land on the first.
    EXPECT_EQ(NotchLayout::panelFrame(QRectF(1920, 0, 1280, 800)), QRectF(1920 + 640 - 280, 0, 560, 440));
    // The pad is the gap between the full and the available area plus 10, so 28 gives 38 and no
    // panel gives 10. A notched screen gets 0 even when such a gap exists.
    EXPECT_EQ(NotchLayout::topPad(false, QRectF(0, 0, 1920, 1080), QRectF(0, 28, 1920, 1052)), 38);
    EXPECT_EQ(NotchLayout::topPad(false, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080)), 10);
    EXPECT_EQ(NotchLayout::topPad(true, QRectF(0, 0, 1920, 1080), QRectF(0, 28, 1920, 1052)), 0);
}
