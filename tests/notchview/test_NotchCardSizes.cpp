/*
 * Raises a card for each row of a table and checks that it takes its expected width, draws nothing
 * outside itself and keeps its controls reachable. sizeCases() builds the rows, each with a lambda
 * that drives the controller or the state and the object name of the card that should come up. The
 * first test calls fresh() before each row, waits for the size, then asks keptInView() which
 * controls to look for. The second test stands apart from the table: it sets up a screen with a
 * notch and a 40-key request in input mode, and measures the card against the room left.
 */
#include "NotchCardsFixture.h"

#include <QDir>
#include <QHash>

// Each card is drawn at the size the panel's click shape takes, in every state: nothing of it is
// swallowed below it, and nothing it draws lies outside it, where clicks would fall through.
namespace {

// Adds the stem and a space until the text is long enough, then cuts it to the exact count.
// "Archibald" gives 10 characters a round and reaches 300 in 30 rounds, ending in a space;
// "deeply/nested" gives 14, so 29 rounds make 406 and the cut leaves 400. An empty stem still ends
// the loop, since the space alone adds one each time.
QString longText(const QString& stem, int characters) {
    QString out;
    while (out.size() < characters) out += stem + ' ';
    return out.left(characters);
}

struct SizeCase {
    const char* name;
    // Called by the test after fresh(), long after the row was built, so the fixture, controller
    // and state come in as arguments.
    std::function<void(NotchCardsTest&, NotchController&, NotchState&)> raise;
    // The card's object name: the test finds the item by it and keptInView() uses it as its key,
    // so the two have to match.
    const char* card;
    qreal width;
    const char* shot; // saved as a screenshot when set
};

// The lambdas outlive this function, so those that need home, name300, vars30 or keys40 capture
// with [=]; a reference would dangle by the time the test calls them.
QList<SizeCase> sizeCases() {
    using T = NotchCardsTest;
    using C = NotchController;
    using S = NotchState;
    const QString home = QDir::homePath();
    const QString name300 = longText("Archibald", 300);
    QStringList vars30;
    for (int i = 1; i <= 30; ++i) vars30 << QString("SERVICE_%1_TOKEN").arg(i);
    const QStringList keys9{"shell", "computer", "coding", "internet", "comms", "schedule", "media", "search", "files"};
    QStringList keys40;
    // Indexes 0 to 8 take the nine named keys and 9 to 39 become extra_9 to extra_39, so 31 of the
    // 40 keys are not in the named list.
    for (int i = 0; i < 40; ++i) keys40 << (i < 9 ? keys9[i] : QString("extra_%1").arg(i));
    return {
        {"microphone permission", [](T&, C& c, S&) { c.showPermission(NotchPermission::microphone); }, "permissionCard", 470, "card-permission-microphone"},
        {"screen permission", [](T&, C& c, S&) { c.showPermission(NotchPermission::screenRecording); }, "permissionCard", 470, nullptr},
        {"accessibility permission", [](T&, C& c, S&) { c.showPermission(NotchPermission::accessibility); }, "permissionCard", 470, nullptr},
        {"bare held message", [](T&, C& c, S&) { c.handleQuarantine(heldMessage("m1", {{"toName", QJsonValue::Null}})); }, "approvalCard", 470, nullptr},
        {"held message with title", [](T&, C& c, S&) { c.handleQuarantine(heldMessage("m1", {{"title", "Quarterly numbers"}})); }, "approvalCard", 470, nullptr},
        {"held message, long", [=](T&, C& c, S&) {
             c.handleQuarantine(heldMessage("m1", {{"title", longText("Quarterly numbers", 200)}, {"toName", name300},
                                                   {"body", longText("The numbers are in and they look good", 600)}}));
         }, "approvalCard", 470, "card-approval-longest"},
        {"pairing", [](T&, C& c, S&) { c.handlePairing("p1", "Pixel", "10.0.0.2", "12345678"); }, "pairingCard", 470, nullptr},
        {"pairing, long name", [=](T&, C& c, S&) { c.handlePairing("p1", name300, "10.0.0.2", "12345678"); }, "pairingCard", 470, "card-pairing-longest"},
        {"environment", [](T&, C& c, S&) { c.handleEnvGrant("e1", "a1", "deploy", {"REGION"}, std::nullopt, {}); }, "envGrantCard", 470, nullptr},
        {"environment with reason and missing", [](T&, C& c, S&) {
             c.handleEnvGrant("e1", "a1", "deploy", {"REGION", "DB_URL"}, longText("to push the release", 300), {"DB_URL"});
         }, "envGrantCard", 470, nullptr},
        {"environment, 30 variables", [=](T&, C& c, S&) {
             c.handleEnvGrant("e1", "a1", "deploy", vars30, QString("to reach every service"), vars30.mid(0, 3));
         }, "envGrantCard", 470, "card-env-30-variables"},
        {"folder", [=](T&, C& c, S&) { c.handlePathGrant("f1", "a1", home + "/site", "read", std::nullopt, std::nullopt); }, "pathGrantCard", 470, nullptr},
        {"folder with reason", [=](T&, C& c, S&) {
             c.handlePathGrant("f1", "a1", home + "/site", "readwrite", longText("to build the site", 200), QString("s1"));
         }, "pathGrantCard", 470, nullptr},
        {"folder, path with a newline", [](T&, C& c, S&) {
             c.handlePathGrant("f1", "a1", "/srv/safe\n/etc/shadow", "readwrite", QString("to read the logs"), std::nullopt);
         }, "pathGrantCard", 470, "card-folder-newline"},
        {"folder, path with a right-to-left override", [](T&, C& c, S&) {
             // U+202E makes a renderer that obeys it lay out what follows from right to left, so
             // txt.exe would read as exe.txt.
             c.handlePathGrant("f1", "a1", QString("/srv/safe") + QChar(0x202E) + "txt.exe", "read", std::nullopt, std::nullopt);
         }, "pathGrantCard", 470, "card-folder-rtl-override"},
        {"folder, very long path", [](T&, C& c, S&) {
             c.handlePathGrant("f1", "a1", "/srv/" + longText("deeply/nested", 400), "read", QString("why not"), std::nullopt);
         }, "pathGrantCard", 470, "card-folder-long-path"},
        {"capability", [](T&, C& c, S&) { c.handleCapabilityRequest("c1", "a1", {"shell"}, std::nullopt); }, "capabilityCard", 470, nullptr},
        {"capability with reason", [](T&, C& c, S&) {
             c.handleCapabilityRequest("c1", "a1", {"shell", "internet"}, longText("to fetch the data", 300));
         }, "capabilityCard", 470, nullptr},
        {"capability, 40 keys", [=](T&, C& c, S&) { c.handleCapabilityRequest("c1", "a1", keys40, QString("everything")); }, "capabilityCard", 470, "card-capability-40-keys"},
        {"credits", [](T&, C& c, S&) { c.handleCreditsDepleted("a1", "Ada", std::nullopt, QString("pc1"), std::nullopt, "No credits left.", QString("t1")); }, "creditsCard", 470, nullptr},
        {"credits, long", [=](T&, C& c, S&) {
             c.handleCreditsDepleted("a1", name300, std::nullopt, QString("pc1"), QString("team workspace of the whole company"),
                                     longText("Your workspace has no AI credits left", 400), QString("t1"));
         }, "creditsCard", 470, "card-credits-300-character-name"},
        {"question, one option", [](T&, C& c, S&) { c.handleCliAsk("a1", "", "q1", {askQuestion("Deploy?", {"yes"})}); }, "questionCard", 470, nullptr},
        {"question, several of three", [](T&, C& c, S&) {
             c.handleCliAsk("a1", "", "q1", {askQuestion("Regions?", {"eu", "us", "asia"}, true), askQuestion("Why?", {})});
         }, "questionCard", 470, nullptr},
        {"question, 12 options", [](T&, C& c, S&) { c.handleCliAsk("a1", "", "q1", {askQuestion("Which one?", numbered("option ", 12))}); }, "questionCard", 470, "card-question-12-options"},
        {"question without options, field closed", [](T&, C& c, S&) { c.handleCliAsk("a1", "", "q1", {askQuestion("When?", {})}); }, "questionCard", 470, nullptr},
        {"question without options, field open", [](T&, C& c, S& s) {
             c.handleCliAsk("a1", "", "q1", {askQuestion("When?", {})});
             // The row before this one raises the same question and leaves the field closed, so
             // the pair covers the card with and without it.
             s.setAskOtherOpen(true);
         }, "questionCard", 470, nullptr},
        {"question, field open after options", [](T&, C& c, S& s) {
             c.handleCliAsk("a1", "", "q1", {askQuestion("Pick", {"a", "b"})});
             s.setAskOtherOpen(true);
         }, "questionCard", 470, nullptr},
        {"question, 2,000 characters", [](T&, C& c, S&) {
             c.handleCliAsk("a1", "", "q1", {askQuestion(longText("Should the release go out", 2000), {"yes", longText("no, wait", 300)})});
         }, "questionCard", 470, "card-question-2000-characters"},
        {"files pill", [](T& t, C& c, S&) {
             c.presentFilesBox("a1", std::nullopt, {NotchFileItem{QUuid::createUuid(), t.engine->dir.path() + "/a.txt", "a.txt", false, false}});
         }, "filesBoxPill", 340, nullptr},
        {"files card, 13 files", [](T& t, C& c, S&) {
             QList<NotchFileItem> items;
             for (int i = 0; i < 13; ++i)
                 items.append(NotchFileItem{QUuid::createUuid(), t.engine->dir.path() + QString("/f%1.txt").arg(i), QString("f%1.txt").arg(i), false, false});
             c.presentFilesBox("a1", std::nullopt, items);
             // Without this step the box stays the pill of the row before, and filesBoxCard would
             // not come up.
             c.expandFilesBox();
         }, "filesBoxCard", 470, nullptr},
        {"sticky, one row", [](T&, C& c, S&) {
             c.handleQuarantine(heldMessage("m1"));
             c.minimizeApproval();
             c.setMode(NotchMode::input);
         }, "stickyStack", 460, nullptr},
        {"sticky, 13 rows", [](T&, C& c, S&) {
             for (int i = 1; i <= 13; ++i) {
                 c.handleQuarantine(heldMessage(QString("m%1").arg(i), {{"toName", QString("person %1").arg(i)}}));
                 // minimizeApproval() takes no id, so each message is put away before the next one
                 // arrives. After the loop m1 to m13 have each been minimized and the stack has 13
                 // rows to fit.
                 c.minimizeApproval();
             }
             c.setMode(NotchMode::input);
         }, "stickyStack", 460, "card-sticky-13-rows"},
    };
}

} // namespace

// The controls each card keeps in view whatever it holds: its close control and its answers.
QStringList keptInView(const QString& card) {
    // Built once, on the first call. Each list has to hold for all the rows that raise its card:
    // for questionCard that is the close control alone, whatever the options, and for stickyStack
    // the first row and its close control, whether there is one row or 13.
    static const QHash<QString, QStringList> controls{
        {"permissionCard", {"permissionCloseButton", "permissionOpen", "permissionNotNow"}},
        {"approvalCard", {"approvalCloseButton", "approvalReject", "approvalApprove"}},
        {"pairingCard", {"pairingCloseButton", "pairingReject", "pairingAccept"}},
        {"envGrantCard", {"envGrantCloseButton", "envGrantReject", "envGrantAllow"}},
        {"pathGrantCard", {"pathGrantCloseButton", "pathGrantOpenInApp", "pathGrantDeny", "pathGrantApprove"}},
        {"capabilityCard", {"capabilityCloseButton", "capabilityRefuse", "capabilityAllow"}},
        {"creditsCard", {"creditsCloseButton", "creditsLater", "creditsTopUp"}},
        {"questionCard", {"askCloseButton"}},
        {"filesBoxPill", {"filesBoxPillClose"}},
        {"filesBoxCard", {"filesBoxCloseButton", "filesBoxReveal", "filesBoxVoice", "filesBoxSend"}},
        {"stickyStack", {"stickyRow0", "stickyClose0"}},
    };
    // A card without an entry gives an empty list, and the test's loop then has no control to
    // check, so a new card in sizeCases() needs its entry here too.
    return controls.value(card);
}

TEST_F(NotchCardsTest, EachCardIsDrawnAtTheSizeTheClickShapeTakesInEveryState) {
    for (const SizeCase& c : sizeCases()) {
        SCOPED_TRACE(c.name);
        fresh();
        c.raise(*this, *controller, state());
        // A card that did not reach its size ends this row but not the test: the checks below need
        // the card in place, and the remaining rows still run.
        if (!waitCardSized(c.card, c.width)) continue;
        const QStringList outside = drawnOutsideCard(item(c.card));
        EXPECT_TRUE(outside.isEmpty()) << "drawn outside the card: " << outside.join("; ").toStdString();
        for (const QString& control : keptInView(c.card)) EXPECT_TRUE(reachable(item(control))) << control.toStdString();
        if (c.shot) saveShot(screenOnceDrawn(panel()->geometry()), c.shot);
    }
}

// On a screen with a notch, in input mode, the room under the input is smaller than a long
// card: the card gets the room, and its answers stay inside the panel and its click shape.
TEST_F(NotchCardsTest, ACardTallerThanThePanelsRoomGetsTheRoom) {
    // Set before fresh(), so that the request and the change of mode below already find the notch.
    NotchController::setNotchInfoSource([] {
        return std::optional<NotchInfo>(NotchInfo{QGuiApplication::primaryScreen(), true, 200, 32});
    });
    QStringList keys;
    for (int i = 0; i < 40; ++i) keys << QString("key_%1").arg(i);
    fresh();
    controller->handleCapabilityRequest("c1", "a1", keys, std::nullopt);
    controller->setMode(NotchMode::input);
    QQuickItem* card = nullptr;
    qreal room = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        card = item("capabilityCard");
        // Measured again on each poll, because the layer's top can still move while input mode
        // comes in. With the top at 120 the room is 320, and a card from 319 to 321 high passes as
        // long as its bottom is not below 440.
        room = 440 - layerTop();
        return state().mode() == NotchMode::input && card && std::abs(card->height() - room) <= 1 &&
               sceneRect(card).bottom() <= 440;
    }, 4000)) << (card ? rectText(sceneRect(card)) : "no card") << ", room " << room;
    // The room was measured from a bottom edge at 440, so the content has to have exactly that
    // height for the measure to mean anything.
    EXPECT_EQ(controller->contentSize().height(), 440);
    for (const char* control : {"capabilityRefuse", "capabilityAllow", "capabilityCloseButton"})
        EXPECT_TRUE(reachable(item(control))) << control;
    saveShot(screenOnceDrawn(panel()->geometry()), "card-capability-under-input");
}
