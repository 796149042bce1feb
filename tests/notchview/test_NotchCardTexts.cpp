/*
 * Checks the texts of the cards as a user meets them: read from the items, hovered with the real
 * pointer, typed with real keys. The helpers of NotchCardTextsTest do the looking: collectTips()
 * gathers the tool tips in the scene, openTip() picks the open one, and shownTip() gives its text
 * for the tests to wait on. A hover test waits until its control is reachable, moves the pointer
 * there, polls shownTip(), and moves the pointer away at the end. Log lines are caught through a
 * message handler that shares its state with the test at namespace level.
 */
#include "NotchCardsFixture.h"

#include <QDir>
#include <QSet>
#include <QSignalSpy>

// What a card shows of what is decided is exactly that: control and bidirectional characters as
// visible escapes, every name reachable, long texts whole on hover, through the one plain-text
// tool tip.
namespace {

// A tip is a QObject and not a visual item, so childItems() would miss it. Each item is asked for
// its direct QObject children by name, and the walk down the visual tree reaches the rest. The set
// keeps a tip from counting twice.
void collectTips(QQuickItem* from, QSet<QObject*>& tips) {
    for (QObject* tip : from->findChildren<QObject*>("notchToolTip", Qt::FindDirectChildrenOnly)) tips.insert(tip);
    for (QQuickItem* child : from->childItems()) collectTips(child, tips);
}

// At namespace level because Qt takes a plain function pointer as its message handler, which
// cannot capture anything.
QStringList logged;
QtMessageHandler previousHandler = nullptr;
void keepLines(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    logged.append(message);
    // Passed on so that the lines still reach the usual output while they are being recorded.
    if (previousHandler) previousHandler(type, context, message);
}

class NotchCardTextsTest : public NotchCardsTest {
protected:
    // The one tool tip open, or none.
    QObject* openTip() {
        QSet<QObject*> tips;
        collectTips(host->root(), tips);
        QObject* open = nullptr;
        for (QObject* tip : tips) {
            if (!tip->property("opened").toBool()) continue;
            // Two open tips count as none, so a test that waits for a certain text also proves
            // that no second tip is open beside it.
            if (open) return nullptr;
            open = tip;
        }
        return open;
    }
    QString shownTip() {
        QObject* tip = openTip();
        return tip ? tip->property("text").toString() : QString();
    }
    // For failure messages: lists each tip, open or not, with the first 30 characters of its text,
    // which tells a tip that never opened from one with the wrong text.
    std::string tipsState() {
        QSet<QObject*> tips;
        collectTips(host->root(), tips);
        std::string out;
        for (QObject* tip : tips)
            out += "[" + tip->property("text").toString().left(30).toStdString() + " hovered " +
                   std::to_string(tip->property("hovered").toBool()) + " opened " + std::to_string(tip->property("opened").toBool()) + "] ";
        return out;
    }
    void hover(QQuickItem* it) {
        // xdotool works in screen coordinates, so the item's centre is mapped out of the scene
        // first. The item must exist and be laid out.
        const QPoint at = it->mapToGlobal(QPointF(it->width() / 2, it->height() / 2)).toPoint();
        QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())});
    }
    void hoverAway() { QProcess::execute("xdotool", {"mousemove", "5", "900"}); }
    QString textOf(const QString& name) {
        QQuickItem* it = nullptr;
        (void)QTest::qWaitFor([&] { return (it = item(name)) != nullptr; }, 4000); // none: the text is empty
        // A missing item gives an empty text, so the comparison in the test fails with a message
        // instead of a null pointer being used.
        return it ? it->property("text").toString() : QString();
    }
};

} // namespace

TEST_F(NotchCardTextsTest, PathsAndNamesShowTheirControlCharactersAsEscapes) {
    fresh();
    controller->handlePathGrant("f1", "a1", "/srv/safe\n/etc/shadow", "read", std::nullopt, std::nullopt);
    // The doubled backslash stands for one: the card shows a backslash and an n where the path has
    // a line break.
    EXPECT_EQ(textOf("pathGrantPath"), "/srv/safe\\n/etc/shadow");

    fresh();
    const QString override = QString("/srv/safe") + QChar(0x202E) + "txt.exe";
    controller->handlePathGrant("f2", "a1", override, "read", std::nullopt, std::nullopt);
    EXPECT_EQ(textOf("pathGrantPath"), "/srv/safe\\u202Etxt.exe");

    fresh();
    controller->handlePathGrant("f3", "a1", QDir::homePath() + "/notes", "read", std::nullopt, std::nullopt);
    EXPECT_EQ(textOf("pathGrantPath"), "~/notes") << "the home folder still reads as ~";

    fresh();
    // The name with the line break is in both lists, so its escape is checked on the chip and
    // again in the line about missing names.
    controller->handleEnvGrant("e1", "a1", "deploy", {"A\nB", QString("C") + QChar(0x202E) + "D"}, std::nullopt,
                               {"A\nB"});
    EXPECT_EQ(textOf("envVar0"), "$A\\nB");
    EXPECT_EQ(textOf("envVar1"), "$C\\u202ED");
    EXPECT_TRUE(textOf("envGrantMissing").startsWith("⚠ $A\\nB not in the vault yet")) << textOf("envGrantMissing").toStdString();
    saveShot(screenOnceDrawn(panel()->geometry()), "card-env-escaped-names");

    // Off screen, the system notification names the path the same way.
    fresh();
    NotchEventPrefs prefs;
    prefs.messages = false;
    controller->setEventPrefs(prefs);
    // Has to exist before the request comes in, as a spy records nothing emitted earlier. The
    // count is checked right after the call, without a wait.
    QSignalSpy posts(&AppNotifications::shared(), &AppNotifications::posted);
    controller->handlePathGrant("f4", "a1", override, "read", std::nullopt, std::nullopt);
    // Ends the test on a wrong count, since first() on an empty list is not allowed.
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.first().at(1).toMap().value("body").toString(), "read /srv/safe\\u202Etxt.exe — open ondrel to decide.");
}

TEST_F(NotchCardTextsTest, AFolderRequestWithoutAPathIsRefusedWithALogLine) {
    fresh();
    logged.clear();
    previousHandler = qInstallMessageHandler(keepLines);
    controller->handlePathGrant("f1", "a1", "", "readwrite", QString("trust me"), std::nullopt);
    // Put back before the first check, so that no failure can leave the recording handler
    // installed for later tests.
    qInstallMessageHandler(previousHandler);
    EXPECT_FALSE(state().pathGrant());
    // An absence cannot be polled for: the scene gets time to build a card before the test looks
    // for none.
    QTest::qWait(200);
    EXPECT_EQ(item("pathGrantCard"), nullptr);
    EXPECT_TRUE(logged.contains("[ondrel-notch] folder request f1 of a1 names no path: ignored")) << logged.join("\n").toStdString();
}

TEST_F(NotchCardTextsTest, EveryVariableNameCanBeSeenBeforeGranting) {
    fresh();
    QStringList vars;
    for (int i = 1; i <= 30; ++i) vars << QString("SERVICE_%1_TOKEN").arg(i);
    controller->handleEnvGrant("e1", "a1", "deploy", vars, std::nullopt, {});
    QQuickItem* more = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return reachable(more = item("envGrantMore")); }, 4000));
    // Chips are named envVar0, envVar1 and so on without gaps, so the first name not found is
    // their number. With 4 chips drawn the rest must read "+26 more"; the count itself is left to
    // the layout.
    int chips = 0;
    while (item(QString("envVar%1").arg(chips))) ++chips;
    ASSERT_GT(chips, 0);
    EXPECT_EQ(textOf("envGrantMore").toStdString(), QString("+%1 more").arg(30 - chips).toStdString());
    hover(more);
    // The tip lists all 30 names, those already on chips included, each with its $ and two spaces
    // between them.
    QStringList all;
    for (const QString& name : vars) all << "$" + name;
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownTip() == all.join("  "); }, 4000)) << shownTip().toStdString();
    QTest::qWait(300); // drawn
    saveShot(screenOnceDrawn(panel()->geometry()), "card-env-30-variables-all-names");
    hoverAway();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownTip().isEmpty(); }, 4000));
    // A click keeps the list open while the pointer stays.
    ASSERT_TRUE(clickReachable("envGrantMore"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownTip() == all.join("  "); }, 4000));
}

TEST_F(NotchCardTextsTest, ControlsAndCutTextsExplainThemselvesOnHover) {
    // repeated() leaves a space at the end and trimmed() drops it, so the tip can be compared
    // exactly. The option comes to 4 × 56 - 1 = 223 characters, and the name to 30 × 10 - 1 = 299.
    const QString longOption = QString("deploy to every region of the world, one after another, ").repeated(4).trimmed();
    const QString longQuestion = QString("Should the release go out today? ").repeated(60).trimmed();
    const QString name300 = QString("Archibald ").repeated(30).trimmed();
    // Holds both things the tip treats differently: the home folder is written out in full there,
    // not as ~, while the line break is still escaped.
    const QString path = QDir::homePath() + "/projects/a\nb";
    const struct {
        const char* name;
        std::function<void(NotchController&)> raise;
        const char* control;
        QString tip;
    } cases[] = {
        {"later", [](NotchController& c) { c.handleCreditsDepleted("a1", "Ada", std::nullopt, QString("pc"), std::nullopt, "m", QString("1")); },
         "creditsLater", "Hide this — nothing changes, and ondrel says it again if it stays unpaid"},
        {"top up", [](NotchController& c) { c.handleCreditsDepleted("a1", "Ada", std::nullopt, QString("pc"), std::nullopt, "m", QString("1")); },
         "creditsTopUp", "Open a checkout for this workspace's credits in your browser"},
        {"a 300-character name", [=](NotchController& c) { c.handleCreditsDepleted("a1", name300, std::nullopt, std::nullopt, std::nullopt, "m", QString("1")); },
         "creditsHeader", name300 + " ran out of AI credits"},
        {"deny", [=](NotchController& c) { c.handlePathGrant("f1", "a1", path, "read", std::nullopt, std::nullopt); },
         "pathGrantDeny", "No — and don't ask again today"},
        {"open in the app", [=](NotchController& c) { c.handlePathGrant("f1", "a1", path, "read", std::nullopt, std::nullopt); },
         "pathGrantOpenInApp", "Open ondrel — narrower access, a longer lifetime, or just more room to think"},
        {"the path", [=](NotchController& c) { c.handlePathGrant("f1", "a1", path, "read", std::nullopt, std::nullopt); },
         "pathGrantPath", QDir::homePath() + "/projects/a\\nb"},
        {"an option cut on its row", [=](NotchController& c) { c.handleCliAsk("a1", "", "q1", {askQuestion("Where?", {"here", longOption})}); },
         "askOption2", longOption},
        {"a 2,000-character question", [=](NotchController& c) { c.handleCliAsk("a1", "", "q1", {askQuestion(longQuestion, {"yes"})}); },
         "askQuestion", longQuestion},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        c.raise(*controller);
        QQuickItem* control = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return reachable(control = item(c.control)); }, 4000));
        QTest::qWait(300); // the card has come to rest
        hover(control);
        // Once this holds, openTip() below cannot be null: no expected text is empty, and no
        // events run in between.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownTip() == c.tip; }, 4000)) << shownTip().toStdString() << tipsState();
        // Drawn as written, and whole inside the panel.
        QObject* tip = openTip();
        auto* text = tip->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->property("textFormat").toInt(), 0 /* Text.PlainText */);
        // The content's parent is the tip's whole drawn box, padding included, so it is this that
        // has to fit the 560 by 440 panel.
        QQuickItem* frame = text->parentItem();
        ASSERT_NE(frame, nullptr);
        const QRectF drawn = sceneRect(frame);
        EXPECT_TRUE(QRectF(0, 0, 560, 440).contains(drawn)) << rectText(drawn);
        QTest::qWait(200);
        saveShot(screenOnceDrawn(panel()->geometry()), QString("card-tip-") + QString(c.name).replace(' ', '-'));
        hoverAway();
        // A tip left open would count as a second one in the next case, and openTip() would then
        // report none.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownTip().isEmpty(); }, 4000));
    }
}

// The file tile's name on hover, light on the dark plate every tip of the notch has.
TEST_F(NotchCardTextsTest, AFileTilesTipIsReadable) {
    fresh();
    NotchFilesBox box;
    box.agentId = "a1";
    box.items = {NotchFileItem{QUuid::createUuid(), engine->dir.filePath("report.pdf"), "report.pdf", false, false}};
    box.expanded = true;
    // The box goes straight into the state, already expanded, so the controller is told to
    // reposition afterwards. No file is written here; the path is just built.
    state().setFilesBox(box);
    controller->reposition();
    QQuickItem* tile = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return reachable(tile = item("fileTile0")); }, 4000));
    QTest::qWait(300);
    hover(tile);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownTip() == "report.pdf"; }, 4000)) << shownTip().toStdString();
    QObject* tip = openTip();
    const QColor ink = tip->property("contentItem").value<QQuickItem*>()->property("color").value<QColor>();
    const QColor plate = tip->property("background").value<QQuickItem*>()->property("color").value<QColor>();
    EXPECT_GT(ink.lightnessF(), 0.8);
    EXPECT_LT(plate.lightnessF(), 0.2);
    QTest::qWait(200);
    saveShot(screenOnceDrawn(panel()->geometry()), "card-tip-file-tile");
    hoverAway();
}

// Past its lines the free-text field scrolls with its caret, both ways.
TEST_F(NotchCardTextsTest, TheFreeTextFieldKeepsItsCaretInView) {
    fresh();
    controller->handleCliAsk("a1", "", "q1", {askQuestion("Notes?", {"none"})});
    // The question has one option, so pick 2 is the entry after it: the free-text field.
    controller->askPick(2);
    QQuickItem* field = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        field = item("askField");
        // Both are needed: xdotool types into the window with the keyboard, and the window passes
        // the keys to its focused item.
        return field && field->hasActiveFocus() && QGuiApplication::focusWindow() == panel();
    }, 5000)) << "the field has the keyboard";
    QQuickItem* view = item("askFieldView");
    ASSERT_NE(view, nullptr);
    const auto caretShown = [&] {
        // The caret's rectangle is in the field's own coordinates, and contentY says how far the
        // view has scrolled over them. With contentY at 40 and a view 60 high, a caret from 80 to
        // 100 is in view and one from 90 to 110 is not; half a pixel is allowed for rounding.
        const QRectF caret = field->property("cursorRectangle").toRectF();
        const qreal top = view->property("contentY").toDouble();
        return caret.top() >= top - 0.5 && caret.bottom() <= top + view->height() + 0.5;
    };
    for (int line = 1; line <= 8; ++line) {
        QProcess::execute("xdotool", {"type", "--delay", "20", QString("line %1").arg(line)});
        if (line < 8) QProcess::execute("xdotool", {"key", "shift+Return"});
    }
    // Eight lines have seven breaks, as the last gets none. Waiting for them makes sure the added
    // lines have arrived before the caret is judged.
    ASSERT_TRUE(QTest::qWaitFor([&] { return root()->property("askOtherDraft").toString().count('\n') == 7; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor(caretShown, 2000)) << "the caret on the last line is in view";
    EXPECT_GT(view->property("contentY").toDouble(), 0) << "the first lines scrolled away";
    saveShot(screenOnceDrawn(panel()->geometry()), "card-question-free-text-8-lines");
    QProcess::execute("xdotool", {"key", "--delay", "20", "ctrl+Home"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return caretShown() && view->property("contentY").toDouble() == 0; }, 2000))
        << "back at the first line, it is in view again";
    EXPECT_TRUE(state().ask()) << "shift+return added lines and sent nothing";
}

// A long agent name in the opened reply's header gives way to the controls beside it.
TEST_F(NotchCardTextsTest, ALongNameInTheOpenedReplyStopsShortOfItsControls) {
    MenuAgentsModel::shared()->setAgents({rosterAgent("a1", QString("Archibald ").repeated(30).trimmed())});
    fresh();
    NotchPresenceItem reply;
    reply.agentId = "a1";
    reply.text = QString("The long answer goes on. ").repeated(10);
    controller->present(reply);
    controller->expandPresence();
    QQuickItem* name = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (name = item("expandedName")) && name->width() > 0 && layerAtRest(); }, 4000));
    QQuickItem* speed = item("expandedSpeedControl");
    ASSERT_NE(speed, nullptr);
    EXPECT_LT(sceneRect(name).right(), sceneRect(speed).left()) << rectText(sceneRect(name)) << " " << rectText(sceneRect(speed));
    // Shows that the name really was too long, so the check above did not pass merely because it
    // fitted.
    EXPECT_TRUE(name->property("truncated").toBool());
    saveShot(screenOnceDrawn(panel()->geometry()), "expanded-300-character-name");
}
