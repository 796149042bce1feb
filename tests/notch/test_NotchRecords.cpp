/*
 * Checks the value records behind the notch: how an item's text splits into words, which records
 * count as equal, which event switches start on, which risk text a capability key yields, and how
 * a script reads the records. The tests are independent of each other and build their records in
 * place. Equality gets the most attention, because a queue removes its entries by equality; those
 * tests copy a record, change one field and expect the two to differ. The last test hands records
 * to a script engine as variants and reads them back by property name.
 */
#include "notch/NotchRecords.h"

#include <QJSEngine>
#include <QJSValue>
#include <gtest/gtest.h>
#include <vector>

namespace {
// Sets only these four fields. The others keep their defaults, which the equality twins and the
// script test rely on, for instance an unset channel.
NotchPresenceItem reply(const QString& text) {
    NotchPresenceItem item;
    item.agentId = "a1";
    item.sessionId = "web_s1";
    item.text = text;
    item.kind = NotchPresenceItem::Kind::reply;
    return item;
}
} // namespace

TEST(NotchPresenceItemWords, SplitsAtSpacesLineFeedsAndTabsByWholeCharacters) {
    // Pairs of a text and its expected words. Runs of separators give no empty words, so a blank
    // text yields an empty list.
    const std::vector<std::pair<QString, QStringList>> cases = {
        {" one\ttwo\n\nthree ", {"one", "two", "three"}},
        {"", {}},
        {" \t\n  \n\t", {}},
        {"a  b", {"a", "b"}},
        // CR LF is one character, and not a line feed.
        {"a\r\nb", {"a\r\nb"}},
        {"a\r\n", {"a\r\n"}},
        // LF then CR are two characters: the line feed splits, the carriage return stays.
        {"a\n\rb", {"a", "\rb"}},
        {"a\rb", {"a\rb"}},
        {QString::fromUtf8("a\u00A0b c"), {QString::fromUtf8("a\u00A0b"), "c"}},
        {QString::fromUtf8("a\u2003b"), {QString::fromUtf8("a\u2003b")}},
        // A space carrying a combining mark is one character that is not a space.
        {QString::fromUtf8("x \u0301y"), {QString::fromUtf8("x \u0301y")}},
        {QString::fromUtf8("e\u0301 \U0001F44D\U0001F3FD ok"),
         {QString::fromUtf8("e\u0301"), QString::fromUtf8("\U0001F44D\U0001F3FD"), "ok"}},
    };
    for (const auto& [text, words] : cases) {
        EXPECT_EQ(reply(text).words(), words) << text.toStdString();
    }
}

TEST(NotchRecordsEquality, PresenceItemsDifferInEveryField) {
    const NotchPresenceItem base = reply("hello");
    // Starts from six equal copies and changes one field in each, so a comparison that ignored
    // that field would fail on exactly that twin.
    std::vector<NotchPresenceItem> twins(6, base);
    twins[0].highlight = "hello";
    twins[1].transient = true;
    twins[2].notice = NotchNotice::health;
    twins[3].sessionId = std::nullopt;
    twins[4].channel = "slack";
    twins[5].kind = NotchPresenceItem::Kind::mention;
    for (const auto& twin : twins) EXPECT_NE(twin, base);
    EXPECT_EQ(reply("hello"), base);

    // Removing a pill by equality leaves its near twins queued.
    QList<NotchPresenceItem> queue{twins[0], base, twins[1], twins[2]};
    // Goes through the records' own equality: four entries become three, and the remaining ones
    // keep their order.
    queue.removeAll(base);
    EXPECT_EQ(queue, (QList<NotchPresenceItem>{twins[0], twins[1], twins[2]}));
}

TEST(NotchRecordsEquality, FilesBoxComparesSelectionAndExpansion) {
    NotchFileItem file{.relPath = "out/report.pdf", .name = "report.pdf"};
    NotchFilesBox box{.agentId = "a1", .items = {file}};
    NotchFilesBox selected = box;
    // The id was copied into the box along with the file, so the selection refers to the item that
    // the box holds.
    selected.selected.insert(file.id);
    NotchFilesBox expanded = box;
    expanded.expanded = true;
    EXPECT_NE(selected, box);
    EXPECT_NE(expanded, box);
    // Copying keeps the ids of the files inside. If a copy drew fresh ids, a box would never equal
    // its own copy.
    EXPECT_EQ(NotchFilesBox(box), box);

    // Every file gets an id of its own: two files built alike are still two files.
    EXPECT_NE(NotchFileItem{.relPath = "a"}, NotchFileItem{.relPath = "a"});
    EXPECT_NE(PendingFile{.name = "a"}, PendingFile{.name = "a"});
}

TEST(NotchRecordsEquality, NestedRecordsAndSetsCompareByValue) {
    StickyItem parked{.id = "a-1", .agentId = "a1", .text = " → Ann",
                      .approval = NotchApproval{.id = "1", .agentId = "a1", .channel = "mail", .action = "send"}};
    StickyItem other = parked;
    // Changes the approval of the copy only. If the two items shared one approval, the change
    // would show in both and they would still compare equal.
    other.approval->to = "Ann";
    EXPECT_NE(parked, other);

    NotchAsk ask{.escalationId = "e1", .agentId = "a1", .questions = {{.question = "Go?", .options = {"Yes", "No"}}}};
    NotchAsk multi = ask;
    // The flag sits on a question inside the list, so the comparison has to go down into the
    // elements and not stop at the list's length.
    multi.questions[0].multi = true;
    EXPECT_NE(ask, multi);

    // The same two tools in another order: order is no part of equality here, while a differing
    // total below is.
    WingActivity a{.tools = {"t1", "t2"}};
    WingActivity b{.tools = {"t2", "t1"}};
    EXPECT_EQ(a, b);
    b.todosTotal = 3;
    EXPECT_NE(a, b);

    NotchCreditsDepleted credits{.id = "a1|", .agentId = "a1", .agentName = "Ann", .message = "out"};
    NotchCreditsDepleted withAvatar = credits;
    // Sets an avatar against an unset one, so having a value at all already counts as a
    // difference.
    withAvatar.avatar = AgentAvatar{.rows = {"r."}, .colors = {{"r", "#FF0000"}}};
    EXPECT_NE(credits, withAvatar);
}

TEST(NotchEventPrefs, AllOnButFullScreenMutingAndEverySwitchCounts) {
    const NotchEventPrefs prefs;
    // Member pointers let one loop read and flip thirteen switches by turns. A switch added to the
    // record needs a line here, and the expected count below changes if it starts on.
    bool NotchEventPrefs::*const switches[] = {
        &NotchEventPrefs::approvals,    &NotchEventPrefs::asks,           &NotchEventPrefs::mentions,
        &NotchEventPrefs::secrets,      &NotchEventPrefs::pairing,        &NotchEventPrefs::money,
        &NotchEventPrefs::credits,      &NotchEventPrefs::notchEnabled,   &NotchEventPrefs::messages,
        &NotchEventPrefs::allActivity,  &NotchEventPrefs::hideFullscreen, &NotchEventPrefs::muteFullscreen,
        &NotchEventPrefs::respectFocus,
    };
    int on = 0;
    for (auto member : switches) {
        if (prefs.*member) ++on;
        // A fresh copy on each pass keeps the flips from adding up, so exactly one switch differs
        // from the defaults.
        NotchEventPrefs flipped = prefs;
        flipped.*member = !(prefs.*member);
        EXPECT_NE(flipped, prefs);
    }
    // Twelve of the thirteen are on; together with the next check this settles which one is off.
    EXPECT_EQ(on, 12);
    EXPECT_FALSE(prefs.muteFullscreen);
}

TEST(NotchCapabilityRisk, NineKeysAndNothingElse) {
    const std::vector<std::pair<QString, QString>> table = {
        {"shell", QString::fromUtf8("run any command on this computer — and load its own custom tools")},
        {"computer", "control this computer (mouse, keyboard, screen)"},
        {"coding", "run a coding CLI over your project folders"},
        {"internet", "reach the internet"},
        {"comms", "send messages out (still quarantined)"},
        {"schedule", "run itself on a schedule, unattended"},
        {"media", "generate media with your provider keys"},
        {"search", "search the web with your provider keys"},
        {"files", "read and write files in its workspace"},
    };
    for (const auto& [key, risk] : table) EXPECT_EQ(notchCapabilityRisk(key), risk) << key.toStdString();
    // The lookup is exact: another case, a leading space or an empty key gives no value, not a
    // default text.
    for (const QString key : {"Shell", "", "extra", " shell"}) {
        EXPECT_FALSE(notchCapabilityRisk(key).has_value()) << key.toStdString();
    }
}

TEST(NotchRecordsInQml, FieldsReadByName) {
    QJSEngine engine;
    NotchPresenceItem mention = reply("hi there");
    mention.kind = NotchPresenceItem::Kind::mention;
    mention.highlight = "there";
    StickyItem parked{.id = "m-1", .agentId = "a1", .text = "hi", .presence = mention};
    engine.globalObject().setProperty("parked", engine.toScriptValue(QVariant::fromValue(parked)));

    NotchFileItem file{.relPath = "out/a.png", .name = "a.png", .isImage = true};
    NotchFilesBox box{.agentId = "a1", .items = {file}, .selected = {file.id}};
    engine.globalObject().setProperty("box", engine.toScriptValue(QVariant::fromValue(box)));

    NotchAsk ask{.escalationId = "e1", .agentId = "a1", .questions = {{.question = "Go?", .options = {"Yes", "No"}}}};
    engine.globalObject().setProperty("ask", engine.toScriptValue(QVariant::fromValue(ask)));

    // Reports a script error as a test failure and returns the result as text, so booleans and
    // numbers are compared by their spelling.
    const auto eval = [&](const char* script) {
        const QJSValue v = engine.evaluate(script);
        EXPECT_FALSE(v.isError()) << script << ": " << v.toString().toStdString();
        return v.toString();
    };
    EXPECT_EQ(eval("parked.presence.agentId + '|' + parked.presence.sessionId + '|' + parked.presence.highlight"),
              "a1|web_s1|there");
    // The words are derived from the text "hi there" when the script asks for them; the test sets
    // no such field.
    EXPECT_EQ(eval("parked.presence.words.join(',')"), "hi,there");
    // Strict comparison separates undefined from null: an optional without a value must reach the
    // script as undefined.
    EXPECT_EQ(eval("String(parked.approval === undefined) + String(parked.presence.channel === undefined)"),
              "truetrue");
    EXPECT_EQ(eval("String(parked.presence.transient)"), "false");
    EXPECT_EQ(eval("box.items[0].name + '|' + box.items[0].isImage + '|' + box.items.length"), "a.png|true|1");
    // An id from the selection and one from the item must match under strict equality, so scripts
    // can look up a selected file without converting ids.
    EXPECT_EQ(eval("box.selected[0] === box.items[0].id"), "true");
    // The second option is "No" and the unset flag reads as false, which joins up to "Go?Nofalse".
    EXPECT_EQ(eval("ask.questions[0].question + ask.questions[0].options[1] + ask.questions[0].multi"), "Go?Nofalse");
}
