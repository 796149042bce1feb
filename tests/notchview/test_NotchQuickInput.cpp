/*
 * Sends real key presses, typed text and clicks to the notch's input row through the X server,
 * then checks the QML item tree, the shared state, the agents model and the requests the engine
 * simulator has recorded. The fixture starts the simulator and fills the process-wide agents
 * model; a test changes the roster or the simulator's answers where it needs to, then calls
 * openInput(), which starts the controller and waits for keyboard focus. Keys, QML and network all
 * run asynchronously, so results are awaited with a timeout. Fixed pauses give the screen time to
 * draw, or give an unwanted change time to show itself.
 */
#include "NotchPanelFixture.h"
#include "support/RosterAgent.h"
#include "support/EngineSim.h"
#include "support/TestFiles.h"
#include "../platformx11/X11TestSupport.h"

#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQuickItem>
#include <QPointer>
#include <functional>

// The quick input's message row with real keys through the X server, sending to the simulator.
namespace {

// Blocks until xdotool exits, so successive keys leave in order, but the application handles them
// only when the event loop runs again; callers therefore wait for the effect. The modifiers held
// at that moment are released for the key, so that a plain key stays plain.
void xKey(const QString& key) { QProcess::execute("xdotool", {"key", "--clearmodifiers", key}); }
// The text goes as one argument with no shell between, so spaces and signs arrive as written. The
// delay is 20 milliseconds between keystrokes.
void xType(const QString& text) { QProcess::execute("xdotool", {"type", "--delay", "20", text}); }

class NotchQuickInputTest : public NotchPanelTest {
protected:
    // The simulator has to run before its address is read for the settings. Agent a1 is put on
    // top, which is why the tests look for messages under a1's dispatch path. A failed assertion
    // here keeps the test body from running.
    void SetUp() override {
        NotchPanelTest::SetUp();
        ASSERT_TRUE(sim.start());
        engine = std::make_unique<TestSettings>(sim.baseURLString());
        MenuAgentsModel::shared()->setAgents({rosterAgent("a1", "Scout"), rosterAgent("a2", "Pilot")});
        MenuAgentsModel::shared()->setOnTopId("a1");
    }
    // The agents model is shared by the whole process, so the chosen agent would carry over into
    // the next test. The roster needs no reset, as SetUp replaces it.
    void TearDown() override {
        NotchPanelTest::TearDown();
        MenuAgentsModel::shared()->setOnTopId(QString());
    }
    // Opens the input and waits until the message field has the keyboard.
    void openInput() {
        // The settings stay owned by the fixture; the controller gets a plain pointer. The host is
        // looked at only after this call.
        controller->start(engine->settings.get());
        ASSERT_NE(host, nullptr);
        controller->setMode(NotchMode::input);
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel()->isActive(); }, 5000)) << "the input takes the keyboard";
        // Looked up once the panel is active, then awaited separately: an active window does not
        // yet mean that this item in it has the focus.
        field = host->root()->findChild<QQuickItem*>("messageField");
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 3000));
    }
    // Read from the root item's property on each call, so it can be polled inside a wait.
    QString draft() const { return host->root()->property("draft").toString(); }
    // Needs the row to exist, so call it after openInput(); the item found is used without a null
    // check.
    QString placeholder() const {
        return host->root()->findChild<QQuickItem*>("placeholder")->property("text").toString();
    }
    // Rounds the content outwards to whole pixels and adds ten on each side. Content from x 100.5
    // to 300.5 becomes 100 to 301, and the shot runs from 90 to 311.
    QImage shotOfInput() {
        const QRectF content = controller->visibleNotchRect();
        return grabScreen(content.toAlignedRect().adjusted(-10, -10, 10, 10));
    }

    // Declared before the settings that hold its address: members are destroyed in reverse order,
    // so the settings go first.
    EngineSim sim;
    std::unique_ptr<TestSettings> engine;
    // Not owned; it points into the QML tree and is filled by openInput().
    QQuickItem* field = nullptr;
};

} // namespace

TEST_F(NotchQuickInputTest, TypedTextAndReturnReachTheAgentWithTheChosenFolder) {
    openInput();
    EXPECT_EQ(placeholder(), "message Scout…");
    // Set directly in the state, as the picker has a test of its own; here it only has to turn up
    // in the request body.
    state().setInputFolder(QString("proj/app"));
    xType("fix the build");
    ASSERT_TRUE(QTest::qWaitFor([&] { return draft() == "fix the build"; }, 5000)) << draft().toStdString();
    QTest::qWait(300); // the compositor shows the typed text
    saveShot(shotOfInput(), "quick-input-typed");

    QList<SendFx> effects;
    // Each effect is recorded as it is signalled, because the first one soon gives way to the next
    // and polling could miss it. The connection has to stand before Return is pressed.
    QObject::connect(&state(), &NotchState::sendFxChanged, panel(), [&] { effects.append(state().sendFx()); });
    xKey("Return");
    QJsonArray sent;
    // The assignment inside the wait keeps the answer that ended it, so the body is read from the
    // same list that was counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sent = sim.requests("/api/agents/a1/dispatch")).size() == 1; }, 5000));
    const QJsonObject body = bodyOf(sent.at(0));
    EXPECT_EQ(body.value("text").toString(), "fix the build");
    EXPECT_EQ(body.value("folder").toString(), "proj/app");
    EXPECT_EQ(draft(), "") << "the row empties its draft";
    EXPECT_EQ(controller->replyWatchAgent(), "a1") << "the reply watch starts";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !effects.isEmpty(); }, 3000));
    // The first recorded effect is checked, not the current one, which may already have moved on
    // to the check mark.
    EXPECT_EQ(effects.first(), SendFx::fly) << "the send effect plays";
    EXPECT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::collapsed; }, 3000)) << "the notch collapses";
    EXPECT_TRUE(QTest::qWaitFor([&] { return state().sendFx() == SendFx::check; }, 3000)) << "the check without a notch";
}

TEST_F(NotchQuickInputTest, TheMessageRowKeys) {
    openInput();
    NotchPresenceItem reply;
    reply.agentId = "a2";
    reply.text = "done";
    // One key press with its preparation and the condition it must lead to. The condition is a
    // function because it is polled after the key and read once more later.
    struct Row {
        const char* name;
        std::function<void()> before;
        QString key;
        std::function<bool()> after;
    };
    auto top = [] { return MenuAgentsModel::shared()->onTopId(); };
    // The rows run in order and build on each other. Tab takes the top agent from a1 to a2 and
    // shift+Tab takes it back; the reply set for ctrl+3 is still there for ctrl+period to end.
    // Moving a row or adding one in between changes what the later ones start from.
    const std::vector<Row> rows = {
        {"return with an empty draft sends nothing", [] {}, "Return", [&] { return draft().isEmpty() && state().mode() == NotchMode::input; }},
        {"shift+return adds a line to an empty draft", [] {}, "shift+Return", [&] { return draft() == "\n"; }},
        {"tab with text is the field's", [&] { host->root()->setProperty("draft", " "); }, "Tab", [&] { return top() == "a1"; }},
        {"tab with an empty draft moves on", [&] { host->root()->setProperty("draft", ""); }, "Tab", [&] { return top() == "a2"; }},
        {"shift+tab moves back", [] {}, "shift+Tab", [&] { return top() == "a1"; }},
        {"ctrl+3 beyond the roster changes nothing", [&] { state().setReplyTo(reply); }, "ctrl+3",
         [&] { return top() == "a1" && state().replyTo().has_value(); }},
        {"ctrl+period ends the reply", [] {}, "ctrl+period", [&] { return !state().replyTo() && top() == "a1"; }},
        {"ctrl+2 ends a reply and picks the second agent", [&] { state().setReplyTo(reply); }, "ctrl+2",
         [&] { return top() == "a2" && !state().replyTo(); }},
    };
    for (const Row& row : rows) {
        row.before();
        // The preparation changes the draft or the reply, so the focus is confirmed again before
        // the key; otherwise the key could land in another item.
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 3000)) << row.name;
        xKey(row.key);
        // For a key that must change nothing, the condition holds before the key is handled and
        // this wait ends at once. The pause and second check below are what would catch a late
        // change.
        EXPECT_TRUE(QTest::qWaitFor(row.after, 3000)) << row.name;
        QTest::qWait(100);
        EXPECT_TRUE(row.after()) << row.name << " (still so a moment later)";
    }
    // Both agents are checked, since the table moves the top place between them and a stray
    // message could have gone to either.
    EXPECT_TRUE(sim.requests("/api/agents/a1/dispatch").isEmpty()) << "no key of the table sent a message";
    EXPECT_TRUE(sim.requests("/api/agents/a2/dispatch").isEmpty());
}

// Typed as a user types: characters through the X server (emoji and CJK by their keysyms, as a
// keyboard or an input method delivers them), shift+Return for a new line, Return to send.
TEST_F(NotchQuickInputTest, ShiftReturnPutsALineFeedAtTheCaretAndTheAgentGetsTheFieldAsTyped) {
    // Either text to type at the caret or one or more key names separated by spaces.
    struct Step {
        enum { type, key } kind;
        QString what;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        QString draftBeforeSend;
    };
    // In the second row, five Lefts after "helloworld" put the caret behind "hello", so the line
    // feed and "!" give "hello", a new line and "!world". In the third, three shift+Lefts select
    // "XYZ", which the line feed replaces before "def" follows.
    const std::vector<Row> rows = {
        {"three lines", {{Step::type, "line one"}, {Step::key, "shift+Return"}, {Step::type, "line two"},
                         {Step::key, "shift+Return"}, {Step::type, "line three"}},
         "line one\nline two\nline three"},
        {"a line feed in the middle", {{Step::type, "helloworld"}, {Step::key, "Left Left Left Left Left"},
                                       {Step::key, "shift+Return"}, {Step::type, "!"}},
         "hello\n!world"},
        {"a selection is replaced", {{Step::type, "abcXYZ"}, {Step::key, "shift+Left shift+Left shift+Left"},
                                     {Step::key, "shift+Return"}, {Step::type, "def"}},
         "abc\ndef"},
        {"emoji and CJK", {{Step::type, "héllo 😀"}, {Step::key, "shift+Return"}, {Step::type, "日本語です"}},
         "héllo 😀\n日本語です"},
    };
    // The keyboard has keys for the letters, emoji and CJK of the table, as a layout or an input
    // method would deliver them; xdotool then types them by those keys.
    XClient keyboard(qgetenv("DISPLAY"));
    ASSERT_TRUE(keyboard.isOpen());
    QList<uint32_t> keysyms;
    // X gives Latin-1 characters their own code as keysym and the rest their code point with
    // 0x1000000 set: é is 0xE9, 日 (U+65E5) is 0x10065E5. Going through UCS-4 keeps the emoji one
    // value, where UTF-16 would split it into two surrogates.
    for (const char32_t c : QStringLiteral("é😀日本語です").toUcs4()) keysyms.append(c < 0x100 ? c : 0x1000000 | c);
    // Bound before any text is typed, and the client stays in scope until the test ends.
    ASSERT_TRUE(keyboard.bindKeysyms(keysyms));
    openInput();
    // The simulator keeps the requests of earlier rows, so each row expects one more than were
    // sent before it.
    int sent = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The first row finds the input open from openInput(); the later ones find it collapsed by
        // the send before. They wait until that send's effect has ended before they open it again.
        if (state().mode() != NotchMode::input) {
            // The capsule is made anew each time the input opens.
            ASSERT_TRUE(QTest::qWaitFor([&] { return state().sendFx() == SendFx::none; }, 5000));
            controller->setMode(NotchMode::input);
            ASSERT_TRUE(QTest::qWaitFor([&] {
                // Looked up again on each poll, so the steps below never use a pointer from the
                // previous opening.
                field = host->root()->findChild<QQuickItem*>("messageField");
                return field && field->hasActiveFocus();
            }, 5000));
        }
        for (const Step& step : row.steps) {
            if (step.kind == Step::type) {
                xType(step.what);
                // Tests for containment, as the draft also holds the text of earlier steps. The
                // wait matters for the next step: arrow keys sent before all the text has arrived
                // would count from the wrong caret position.
                ASSERT_TRUE(QTest::qWaitFor([&] { return draft().contains(step.what); }, 5000))
                    << draft().toStdString();
            } else {
                // Splitting makes "Left Left" two key arguments of one xdotool call. Nothing is
                // awaited here, because a caret move leaves no trace in the draft; the comparison
                // after the loop covers these steps.
                QProcess::execute("xdotool", QStringList{"key", "--clearmodifiers"} + step.what.split(' '));
            }
        }
        // The whole draft must be right before Return, so a wrong edit is reported here and not as
        // a wrong request.
        ASSERT_TRUE(QTest::qWaitFor([&] { return draft() == row.draftBeforeSend; }, 3000)) << draft().toStdString();
        xKey("Return");
        QJsonArray requests;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (requests = sim.requests("/api/agents/a1/dispatch")).size() == sent + 1; }, 5000));
        ++sent;
        // The newest request is this row's. Comparing it with the same string as the draft shows
        // that line feeds, accents and emoji pass through the request unchanged.
        EXPECT_EQ(bodyOf(requests.last()).value("text").toString(), row.draftBeforeSend);
        EXPECT_EQ(draft(), "");
        ASSERT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::collapsed; }, 3000));
    }
}

// A new user's first message, with an engine that has no agents yet.
TEST_F(NotchQuickInputTest, ReturnWithNoAgentFlashesWhyAndKeepsTheDraft) {
    // Emptied before the input opens, so that the row comes up with nobody to address.
    MenuAgentsModel::shared()->setAgents({});
    openInput();
    xType("hello there");
    ASSERT_TRUE(QTest::qWaitFor([&] { return draft() == "hello there"; }, 5000));
    xKey("Return");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().flash().has_value(); }, 3000));
    EXPECT_EQ(*state().flash(), "⚠︎ no agent to send to — your message stays here");
    // Gives a mistaken send time to clear the draft, collapse the notch or show a check; right
    // after the flash the next three checks could pass too early.
    QTest::qWait(600);
    EXPECT_EQ(draft(), "hello there") << "nothing was sent, so the text stays";
    EXPECT_EQ(state().mode(), NotchMode::input);
    EXPECT_NE(state().sendFx(), SendFx::check) << "no check for a send that did not happen";
    // Asks for the requests to all paths, since with no agent there is no single dispatch path to
    // look under. Other requests, such as loading data, are allowed.
    for (const QJsonValue& request : sim.requests())
        EXPECT_FALSE(request.toObject().value("path").toString().contains("dispatch")) << "nothing was dispatched";
}

// The chips are set in the app's own font, and the meeting chip detaches only on its ✕.
TEST_F(NotchQuickInputTest, TheChipsKeepTheAppFontAndTheMeetingChipDetachesOnItsCrossOnly) {
    openInput();
    // The thread id is needed for the ask-agent button, which stays hidden for a reply without
    // one.
    NotchPresenceItem thread;
    thread.agentId = "a1";
    thread.text = "which release?";
    thread.channel = "slack";
    thread.threadId = "t1";
    state().setReplyTo(thread);
    host->root()->setProperty("draft", "the next one");
    state().setMeetingEndedFor(QString("a1"));
    state().setMeetingEndedId(QString("m1"));
    QQuickItem* meeting = nullptr;
    QQuickItem* ask = nullptr;
    // Both chips are polled together, so the pointers kept are from a moment when both were on
    // screen.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        meeting = onScreen("meetingChip");
        ask = onScreen("askAgentButton");
        return meeting && ask;
    }, 3000));
    // Reads fontInfo and not font: it tells the family actually in use after any substitution,
    // where font tells the one asked for. QML hands the value over as a QJSValue, so the family is
    // taken from that.
    const auto familyOf = [](QQuickItem* text) {
        return text->property("fontInfo").value<QJSValue>().property("family").toString().toStdString();
    };
    // The placeholder serves as the reference for the app's font. An empty family is ruled out
    // first, as two failed reads would otherwise compare equal.
    const std::string appFamily = familyOf(host->root()->findChild<QQuickItem*>("placeholder"));
    ASSERT_FALSE(appFamily.empty());
    for (QQuickItem* chip : {meeting, ask}) {
        SCOPED_TRACE(chip->objectName().toStdString());
        EXPECT_EQ(familyOf(findInTree(chip, "chipLabel")), appFamily);
    }
    QTest::qWait(300);
    saveShot(shotOfInput(), "quick-input-chips");

    // A tap on the chip's words leaves the meeting attached; its ✕ detaches it.
    QQuickItem* label = findInTree(meeting, "chipLabel");
    // The click goes through the X server, so the label's centre is turned into screen
    // coordinates.
    xClick(label->mapToGlobal(QPointF(label->width() / 2, label->height() / 2)).toPoint());
    // Nothing is expected to happen, so there is no condition to wait for; the pause gives a wrong
    // detach time to occur.
    QTest::qWait(300);
    EXPECT_EQ(state().meetingEndedFor(), QString("a1"));
    QQuickItem* cross = findInTree(meeting, "chipClose");
    ASSERT_NE(cross, nullptr);
    xClick(cross->mapToGlobal(QPointF(cross->width() / 2, cross->height() / 2)).toPoint());
    // Detaching clears the agent and the meeting id together, and with them the live attachment.
    // Only the first needs a wait; the others are read right after it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state().meetingEndedFor(); }, 3000));
    EXPECT_FALSE(state().meetingEndedId());
    EXPECT_FALSE(state().meetingAttachLive());
}

TEST_F(NotchQuickInputTest, AReplyShowsItsChipAndPlaceholder) {
    openInput();
    // Starts without a thread id, so the same reply can first show the chip alone and then, with
    // the id added, the button as well.
    NotchPresenceItem reply;
    reply.agentId = "a2";
    reply.text = "done";
    reply.channel = "slack";
    state().setReplyTo(reply);
    ASSERT_TRUE(QTest::qWaitFor([&] { return placeholder() == "reply…"; }, 3000));
    const auto* label = host->root()->findChild<QQuickItem*>("replyChipLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->property("text").toString(), "reply on slack");
    const auto* ask = host->root()->findChild<QQuickItem*>("askAgentButton");
    ASSERT_NE(ask, nullptr);
    // The button exists in the tree even while hidden, so its visibility is checked and not its
    // absence. The same pointer is then used to see it appear.
    EXPECT_FALSE(ask->isVisible()) << "no thread id: no ask-agent button";
    reply.threadId = "t1";
    state().setReplyTo(reply);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ask->isVisible(); }, 3000));
    QTest::qWait(300);
    saveShot(shotOfInput(), "quick-input-reply");
}

TEST_F(NotchQuickInputTest, TheFolderPickerKeys) {
    // Set before the input opens, so that the options it loads are these two folders for a1.
    sim.setState({{"folders", QJsonObject{{"a1", QJsonObject{{"folders", QJsonArray{"src", "docs"}}}}}}});
    openInput();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().folderOptions().size() >= 2; }, 5000)) << "the options load";
    QQuickItem* search = nullptr;
    // Opens the picker and reports whether its search field got the keyboard. A missing field
    // gives false, which the callers' assertions turn into a failure.
    auto openPicker = [&] {
        state().setShowFolderPick(true);
        search = host->root()->findChild<QQuickItem*>("folderSearch");
        return search && QTest::qWaitFor([&] { return search->hasActiveFocus(); }, 3000);
    };
    ASSERT_TRUE(openPicker()) << "the search takes the keyboard";
    QTest::qWait(200);
    saveShot(shotOfInput(), "quick-input-folders");
    // Counts rows from 0. Row 0 stands for the current folder and the options follow, so with src
    // and docs the highlight runs from 0 to 2.
    auto highlight = [&] { return host->root()->property("folderHighlight").toInt(); };
    struct Row {
        const char* name;
        QString key;
        std::function<bool()> after;
    };
    // Each row starts from the highlight the one before left: 0, 1, 2, still 2, then 1. Typing "d"
    // leaves docs as the only option and goes back to 0; the current-folder row stays on top, so
    // one Down reaches docs at 1.
    const std::vector<Row> rows = {
        {"up at the top stays", "Up", [&] { return highlight() == 0; }},
        {"down moves", "Down", [&] { return highlight() == 1; }},
        {"down again", "Down", [&] { return highlight() == 2; }},
        {"down at the last row stays", "Down", [&] { return highlight() == 2; }},
        {"up moves back", "Up", [&] { return highlight() == 1; }},
        {"typing searches and resets the highlight", "d", [&] {
             return host->root()->property("folderQuery").toString() == "d" && highlight() == 0; }},
        {"down in the filtered list", "Down", [&] { return highlight() == 1; }},
    };
    for (const Row& row : rows) {
        xKey(row.key);
        EXPECT_TRUE(QTest::qWaitFor(row.after, 3000)) << row.name;
    }
    // Takes the highlighted row, now docs, and closes the picker. The query is emptied too, so the
    // next opening starts with the full list.
    xKey("Return");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().showFolderPick(); }, 3000));
    EXPECT_EQ(state().inputFolder(), "docs") << "the only match of \"d\"";
    EXPECT_EQ(state().inputFolderLabel(), "docs");
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 3000)) << "the message field has the keyboard again";
    EXPECT_EQ(host->root()->property("folderQuery").toString(), "");

    // With nothing moved or typed, the highlight is on row 0, so Return clears the docs folder
    // chosen just before.
    ASSERT_TRUE(openPicker());
    xKey("Return");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().showFolderPick(); }, 3000));
    EXPECT_FALSE(state().inputFolder()) << "the current-folder row sends no folder";
    EXPECT_EQ(state().inputFolderLabel(), "");

    ASSERT_TRUE(openPicker());
    xKey("Escape");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().showFolderPick(); }, 3000));
    EXPECT_EQ(state().mode(), NotchMode::input) << "esc closes the picker only";

    // A list longer than the picker shows where it is scrolled to.
    QList<NotchFolderOption> many;
    // Put straight into the state in place of the two loaded ones; the simulator has no part in
    // this list.
    for (int i = 0; i < 15; ++i) many.append({QString("folder%1").arg(i), QString("folder%1").arg(i), false});
    state().setFolderOptions(many);
    ASSERT_TRUE(openPicker());
    QQuickItem* indicator = findInTree(host->root(), "folderScrollIndicator");
    ASSERT_NE(indicator, nullptr);
    // The size is the share of the list in view and the position is where that share begins, both
    // as fractions of the whole. A size of 1 would mean that everything fits.
    EXPECT_TRUE(QTest::qWaitFor([&] { return indicator->property("size").toReal() > 0 && indicator->property("size").toReal() < 1; }, 3000));
    // Moves the highlight from row 0 to row 10, beyond the rows first in view, so the list has to
    // scroll for it to be seen.
    for (int i = 0; i < 10; ++i) xKey("Down");
    EXPECT_TRUE(QTest::qWaitFor([&] { return indicator->property("position").toReal() > 0; }, 3000)) << "it follows the highlight";
    saveShot(shotOfInput(), "quick-input-folders-scrolled");
    xKey("Escape");
}

TEST_F(NotchQuickInputTest, TheAgentPickerTilesAndKeys) {
    // Shares its name with an agent of the fixture's roster but has an id of its own, and the tile
    // is looked up by id.
    MenuAgent remote = rosterAgent("a3", "Scout");
    remote.host = "studio";
    remote.hostOffline = true;
    MenuAgentsModel::shared()->setAgents({rosterAgent("a1", "Nova"), rosterAgent("a2", "Pilot"), remote});
    openInput();
    state().setShowPicker(true);
    QQuickItem* tile = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (tile = findInTree(host->root(), "agentTile_a3")) && tile->isVisible(); }, 3000));
    EXPECT_EQ(tile->property("tip").toString(), "Scout — Ctrl+Alt+3 · offline (studio unreachable)");
    // The range in the hint follows the roster: three agents give 1–3.
    EXPECT_EQ(host->root()->findChild<QQuickItem*>("pickerHint")->property("text").toString(), "Ctrl+Alt+1–3 pick · Ctrl+Alt+A cycle");
    QTest::qWait(200);
    saveShot(shotOfInput(), "quick-input-agents");

    // The top agent is a1, the first tile, so Left goes round to a3 and the next Left to a2. The
    // choice takes effect with each key while the picker stays open; Return then just closes it.
    xKey("Left");
    EXPECT_TRUE(QTest::qWaitFor([&] { return MenuAgentsModel::shared()->onTopId() == "a3"; }, 3000)) << "left wraps";
    EXPECT_TRUE(state().showPicker());
    xKey("Left");
    EXPECT_TRUE(QTest::qWaitFor([&] { return MenuAgentsModel::shared()->onTopId() == "a2"; }, 3000));
    xKey("Return");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().showPicker(); }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 3000)) << "the caret comes back";

    state().setShowPicker(true);
    QQuickItem* second = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (second = findInTree(host->root(), "agentTile_a1")) && second->isVisible(); }, 3000));
    QTest::qWait(200);
    // A point 20 pixels in from the tile's top-left corner, in screen coordinates. The top agent
    // is a2 at this moment, so ending at a1 shows that the click made the choice.
    const QPointF centre = second->mapToGlobal(QPointF(20, 20));
    xClick(centre.toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().showPicker(); }, 3000));
    EXPECT_EQ(MenuAgentsModel::shared()->onTopId(), "a1");
}

namespace {
// The agent tiles the picker has made, by agent id.
QHash<QString, QQuickItem*> tilesIn(QQuickItem* from) {
    // Follows the visual children, as delegates hang in the view by their parent item. Hidden
    // tiles are included, which lets a test count those made but not shown. Cutting the ten
    // characters of "agentTile_" leaves the id: "agentTile_agent-3" is stored under "agent-3".
    QHash<QString, QQuickItem*> tiles;
    // A std::function, because the lambda has to call itself by name.
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName().startsWith("agentTile_")) tiles.insert(item->objectName().mid(10), item);
        for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(from);
    return tiles;
}
// Pixels of `shot` that pass `test`.
int pixelsWhere(const QImage& shot, const std::function<bool(const QColor&)>& test) {
    // Each test result adds 0 or 1. A null image has no rows or columns and gives 0.
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) count += test(shot.pixelColor(x, y));
    return count;
}
// Gray means channels close to each other, and the lower bound on red leaves out a dark
// background. (150, 155, 165) passes with differences of 5 and 10; (90, 90, 115) fails on the 25
// between green and blue.
bool grayish(const QColor& p) {
    return p.red() > 60 && std::abs(p.red() - p.green()) < 16 && std::abs(p.green() - p.blue()) < 20;
}
// (40, 180, 200) passes, while a middle gray such as (150, 150, 150) fails on its red.
bool cyanish(const QColor& p) { return p.blue() > 120 && p.green() > 100 && p.red() < 90; }
} // namespace

// A roster of a thousand: the picker makes tiles for what is in view only, a status push changes
// the pushed agent's tile in place, and scrolling to the end reuses tiles rather than making more.
TEST_F(NotchQuickInputTest, TheAgentPickerMakesTilesForWhatIsInViewAndChangesOneForOneAgent) {
    QList<MenuAgent> roster;
    for (int i = 0; i < 1000; ++i) roster << rosterAgent(QStringLiteral("agent-%1").arg(i), QStringLiteral("Agent %1").arg(i));
    MenuAgentsModel::shared()->setAgents(roster);
    openInput();
    state().setShowPicker(true);
    QQuickItem* strip = nullptr;
    // Waits for agent-3 in particular, since the status push below needs its tile to exist.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        strip = findInTree(host->root(), "agentStrip");
        return strip && strip->isVisible() && tilesIn(strip).contains("agent-3");
    }, 3000));
    const QHash<QString, QQuickItem*> shown = tilesIn(strip);
    EXPECT_LT(shown.size(), 40) << "tiles made for 1,000 agents";
    QTest::qWait(200);
    saveShot(shotOfInput(), "quick-input-agents-1000");
    // A QPointer turns null when its item is destroyed, so a tile made anew can be told from one
    // that was kept. The plain pointers above could not show that.
    QHash<QString, QPointer<QQuickItem>> held;
    for (auto it = shown.begin(); it != shown.end(); ++it) held.insert(it.key(), it.value());

    MenuAgentsModel::shared()->applyStatus("agent-3", "thinking");
    EXPECT_TRUE(QTest::qWaitFor([&] { return held.value("agent-3") && held.value("agent-3")->property("busy").toBool(); }, 2000));
    // Two separate checks: the first finds a tile that was destroyed, the second a tile that lives
    // on but now stands for another agent.
    for (auto it = held.begin(); it != held.end(); ++it) {
        EXPECT_FALSE(it.value().isNull()) << it.key().toStdString() << "'s tile was made anew";
        EXPECT_EQ(tilesIn(strip).value(it.key()), it.value().data()) << it.key().toStdString();
    }

    // The view's own QML method, called by name because it has no C++ interface here. It jumps to
    // the end without a key or wheel event.
    QMetaObject::invokeMethod(strip, "positionViewAtEnd");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tilesIn(strip).contains("agent-999"); }, 3000));
    EXPECT_LT(tilesIn(strip).size(), 40);
    EXPECT_EQ(host->root()->findChild<QQuickItem*>("pickerHint")->property("text").toString(), "Ctrl+Alt+1–9 pick · Ctrl+Alt+A cycle");

    // A tile far down the roster picks its agent as the first ones do; tiles past the ninth carry no number.
    QQuickItem* last = tilesIn(strip).value("agent-998");
    ASSERT_NE(last, nullptr);
    // Zero stands for no shortcut number, and the tip accordingly is the bare name without a key.
    EXPECT_EQ(last->property("number").toInt(), 0);
    EXPECT_EQ(last->property("tip").toString(), "Agent 998");
    QTest::qWait(200); // the scrolled strip is on screen
    xClick(last->mapToGlobal(QPointF(20, 20)).toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().showPicker(); }, 3000)) << "the click closes the picker";
    EXPECT_EQ(MenuAgentsModel::shared()->onTopId(), "agent-998");
    EXPECT_TRUE(QTest::qWaitFor([&] { return placeholder() == "message Agent 998…"; }, 2000)) << placeholder().toStdString();
}

// A roster of one: the face opens the picker on one centred tile, with the hint to cycle only.
TEST_F(NotchQuickInputTest, OneAgentOpensThePickerOnOneCentredTile) {
    MenuAgentsModel::shared()->setAgents({rosterAgent("a1", "Scout")});
    openInput();
    QTest::qWait(200);
    saveShot(shotOfInput(), "quick-input-1-agent");
    QQuickItem* face = item("agentFace");
    ASSERT_NE(face, nullptr);
    xClick(face->mapToGlobal(QPointF(face->width() / 2, face->height() / 2)).toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().showPicker(); }, 3000)) << "the face opens the picker";
    QQuickItem* strip = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        strip = findInTree(host->root(), "agentStrip");
        return strip && strip->isVisible() && tilesIn(strip).contains("a1");
    }, 3000));
    QQuickItem* tile = tilesIn(strip).value("a1");
    EXPECT_EQ(tilesIn(strip).size(), 1);
    // Measured in the strip's own coordinates, so the panel's place on the screen does not matter.
    // The tolerance of one pixel allows for rounding when the free space does not halve evenly.
    const QPointF centre = tile->mapToItem(strip, QPointF(tile->width() / 2, tile->height() / 2));
    EXPECT_NEAR(centre.x(), strip->width() / 2, 1) << "the tile sits centred";
    EXPECT_EQ(host->root()->findChild<QQuickItem*>("pickerHint")->property("text").toString(), "Ctrl+Alt+A to cycle");
    QTest::qWait(200);
    saveShot(shotOfInput(), "quick-input-agents-1");
    xClick(tile->mapToGlobal(QPointF(20, 20)).toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().showPicker(); }, 3000)) << "its tile closes the picker";
    // The agent was on top already, so the tile leaves the choice as it was and closes the picker
    // all the same.
    EXPECT_EQ(MenuAgentsModel::shared()->onTopId(), "a1");
}

// With the input open and the picker closed, a roster of a thousand costs the row nothing: no tile
// for each agent waits hidden, and a status push, for the addressed agent or another, makes none
// anew while the row's face follows the addressed one.
TEST_F(NotchQuickInputTest, TheOpenInputMakesNoTileForEachAgentAndAPushChangesOnlyItsOwn) {
    QList<MenuAgent> roster;
    for (int i = 0; i < 1000; ++i) roster << rosterAgent(QStringLiteral("agent-%1").arg(i), QStringLiteral("Agent %1").arg(i));
    MenuAgentsModel::shared()->setAgents(roster);
    // An agent far down the roster, so the row must show its name and face without the picker
    // having a tile for it.
    MenuAgentsModel::shared()->setOnTopId("agent-750");
    openInput();
    EXPECT_EQ(placeholder(), "message Agent 750…");
    QTest::qWait(300); // whatever the row makes on showing is made
    saveShot(shotOfInput(), "quick-input-1000-agents");
    // Searched from the root and not from the strip, so tiles waiting anywhere in the tree are
    // counted.
    const QHash<QString, QQuickItem*> made = tilesIn(host->root());
    EXPECT_LT(made.size(), 40) << "tiles waiting hidden for 1,000 agents";
    QHash<QString, QPointer<QQuickItem>> held;
    for (auto it = made.begin(); it != made.end(); ++it) held.insert(it.key(), it.value());
    QQuickItem* face = item("agentFace");
    ASSERT_NE(face, nullptr);
    // The first child of the face is the view that shows the busy state. It is held by a QPointer
    // to notice a replacement; an empty child list gives null, which the assertion catches.
    const QPointer<QQuickItem> faceView = face->childItems().value(0);
    ASSERT_FALSE(faceView.isNull());

    // An early agent, the addressed one and the last one.
    for (const char* pushed : {"agent-1", "agent-750", "agent-999"}) {
        SCOPED_TRACE(pushed);
        MenuAgentsModel::shared()->applyStatus(pushed, "thinking");
        // Runs the event loop, so that a rebuild set off by the push has happened before the tiles
        // are compared.
        QTest::qWait(50);
        for (auto it = held.begin(); it != held.end(); ++it)
            EXPECT_FALSE(it.value().isNull()) << it.key().toStdString() << "'s tile was made anew";
        EXPECT_EQ(tilesIn(host->root()).size(), made.size());
    }
    EXPECT_FALSE(faceView.isNull()) << "the row's face was made anew";
    // The push for agent-999 came last, so the face being busy also shows that another agent's
    // push did not overwrite its state.
    EXPECT_TRUE(QTest::qWaitFor([&] { return faceView && faceView->property("busy").toBool(); }, 2000))
        << "the face shows its agent busy";
    MenuAgentsModel::shared()->applyStatus("agent-750", "ready");
    EXPECT_TRUE(QTest::qWaitFor([&] { return faceView && !faceView->property("busy").toBool(); }, 2000));
}

// The input row is made once: closing and opening it again shows the same row, field and picker.
TEST_F(NotchQuickInputTest, OpeningTheInputAgainRebuildsNothing) {
    openInput();
    // Held by QPointers for the whole test, so that destruction at either reopening shows as null.
    const QPointer<QQuickItem> capsule = item("inputCapsule");
    const QPointer<QQuickItem> messageField = field;
    ASSERT_FALSE(capsule.isNull());
    for (int again = 0; again < 2; ++again) {
        controller->setMode(NotchMode::collapsed);
        // The panel must really be gone first; otherwise the next mode change could be met by the
        // row that is still showing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel()->isVisible(); }, 3000));
        controller->setMode(NotchMode::input);
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel()->isExposed() && messageField && messageField->hasActiveFocus(); }, 3000));
        EXPECT_FALSE(capsule.isNull()) << "the input row was made anew";
        EXPECT_EQ(item("inputCapsule"), capsule.data());
        // The same item has to come back to full opacity and size after each opening; a row kept
        // alive but left faded would fail here.
        EXPECT_TRUE(QTest::qWaitFor([&] { return capsule->opacity() == 1.0 && capsule->scale() == 1.0; }, 2000))
            << "it fades in again, to " << capsule->opacity();
    }
}

// An agent on an unreachable computer shows the crossed-out globe in its tile's corner, gray; one
// on a reachable computer the plain globe in its accent.
TEST_F(NotchQuickInputTest, AnUnreachableHostShowsTheCrossedOutGlobe) {
    MenuAgent offline = rosterAgent("a3", "Scout");
    offline.host = "studio";
    offline.hostOffline = true;
    MenuAgent reachable = rosterAgent("a4", "Relay");
    reachable.host = "lab";
    MenuAgentsModel::shared()->setAgents({rosterAgent("a1", "Nova"), offline, reachable});
    openInput();
    state().setShowPicker(true);
    // Gives a picture of the host badge in the named tile, or a null image if none appears. It
    // uses EXPECT because ASSERT returns without a value and cannot stand in a lambda that returns
    // an image. A null image counts 0 pixels, so the checks for a globe then fail as well.
    const auto badgeShot = [&](const QString& tileName) {
        QQuickItem* badge = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            QQuickItem* tile = findInTree(host->root(), tileName);
            badge = tile ? findInTree(tile, "hostBadge") : nullptr;
            return badge && badge->isVisible() && badge->width() > 0;
        }, 3000));
        if (!badge) return QImage();
        // Scene coordinates start at the panel's corner, so adding the panel's position gives the
        // place on the screen.
        const QRect area = badge->mapRectToScene(badge->boundingRect()).toAlignedRect().translated(panel()->position());
        // The glyphs paint a frame after their badge.
        return screenOnceDrawn(area, [](const QImage& shot) {
            // Five light pixels or more count as drawn.
            return pixelsWhere(shot, [](const QColor& p) { return p.lightness() > 80; }) > 4;
        });
    };
    const QImage crossed = badgeShot("agentTile_a3");
    const QImage plain = badgeShot("agentTile_a4");
    EXPECT_GT(pixelsWhere(crossed, grayish), 8) << "no gray globe on the unreachable host";
    EXPECT_EQ(pixelsWhere(crossed, cyanish), 0);
    // The hint line, gray, runs over the last tile's corner: the reachable globe is told by its colour.
    EXPECT_GT(pixelsWhere(plain, cyanish), 4) << "the reachable host's globe is in the accent";
    saveShot(shotOfInput(), "quick-input-agents-offline-host");
}

TEST_F(NotchQuickInputTest, TheCameraStagesTheScreenAndItsThumbnailRemovesIt) {
    openInput();
    controller->captureScreenshot();
    // The capture arrives later through the state, so the wait is longer than for a key.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().pendingShot().has_value(); }, 10000)) << "read off the GUI thread";
    EXPECT_FALSE(QImage::fromData(*state().pendingShot(), "PNG").isNull()) << "a PNG of the screen";
    auto* thumbnail = host->root()->findChild<QQuickItem*>("shotThumbnail");
    ASSERT_NE(thumbnail, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return thumbnail->isVisible(); }, 3000));
    // The draft is empty here, so the button can be active only because of the staged picture.
    EXPECT_TRUE(QTest::qWaitFor([&] { return host->root()->findChild<QQuickItem*>("sendButton")->property("active").toBool(); }, 3000))
        << "a screenshot alone can be sent";
    QTest::qWait(200);
    saveShot(shotOfInput(), "quick-input-screenshot");

    // The thumbnail has round corners: a red picture leaves its corners dark.
    QImage red(120, 80, QImage::Format_RGB32);
    red.fill(Qt::red);
    state().setPendingShot(testfiles::pngBytes(red));
    QQuickItem* image = host->root()->findChild<QQuickItem*>("shotImage");
    ASSERT_NE(image, nullptr);
    // The picture's box in screen coordinates; pixel positions in the shot below are relative to
    // its corner.
    const QRect box = QRectF(image->mapToGlobal(QPointF(0, 0)), image->size()).toAlignedRect();
    const auto isRed = [](QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60; };
    // Waits for a red centre before looking at the corners. In a shot taken too early the corners
    // would not be red either, and the test would pass without showing anything.
    const QImage drawn = screenOnceDrawn(box, [&](const QImage& shot) { return isRed(shot.pixel(box.width() / 2, box.height() / 2)); });
    saveShot(drawn.scaled(drawn.size() * 4), "quick-input-screenshot-thumbnail");
    EXPECT_FALSE(isRed(drawn.pixel(1, 1))) << "top-left corner";
    // The mirror image of pixel (1, 1): with a width of 30 the pixels run from 0 to 29, and 28 is
    // one in from the right.
    EXPECT_FALSE(isRed(drawn.pixel(box.width() - 2, box.height() - 2))) << "bottom-right corner";
    // Shows that the dark corners come from the rounding and not from a dark border along the
    // whole edge.
    EXPECT_TRUE(isRed(drawn.pixel(box.width() / 2, 1))) << "the top edge's middle";

    state().setPendingShot(QByteArray("not an image"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !thumbnail->isVisible(); }, 3000)) << "undecodable data shows no thumbnail";
    state().setPendingShot(std::nullopt);
}

TEST_F(NotchQuickInputTest, TheKeyCatcherTakesTheKeyboardInThePanel) {
    openInput();
    QQmlComponent component(&qml, QUrl("qrc:/qml/notchview/KeyCatcher.qml"));
    // The test owns the catcher. If the component fails to load, the cast gives null and the
    // assertion prints the component's errors.
    std::unique_ptr<QQuickItem> catcher(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(catcher) << component.errorString().toStdString();
    // A parent item places it in the scene without taking ownership, so it is destroyed at the end
    // of the test body, before the fixture takes the panel down.
    catcher->setParentItem(host->root());
    ASSERT_TRUE(QTest::qWaitFor([&] { return catcher->hasActiveFocus(); }, 3000)) << "it takes the focus on its own";
    EXPECT_FALSE(field->hasActiveFocus());
    xType("zz");
    // The draft is expected to stay empty, so the pause gives stray letters time to arrive in it.
    QTest::qWait(200);
    EXPECT_EQ(draft(), "") << "typing lands in the catcher, not in the message";
    xKey("Escape");
    EXPECT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::collapsed; }, 3000)) << "esc reaches the key rules";
}
