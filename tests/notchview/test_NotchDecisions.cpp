/*
 * Takes requests that need a decision from their arrival to the engine's receipt of the answer. A
 * frame pushed by the simulator travels over EngineSocket to EngineEventRouter, which calls the
 * NotchController; the controller shows a card, and a click on it becomes a POST that the
 * simulator records. Some tests skip the front half and call the controller's handlers directly,
 * which suits checks on queues, expiry, preferences and request contents. Timings, preferences and
 * probes are set before the requests they govern, and recorded requests are cleared where a test
 * counts them round by round.
 */
#include "NotchPanelFixture.h"
#include "shell/EngineEventRouter.h"
#include "app/EngineSocket.h"
#include "support/EngineSim.h"

#include <QDir>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

// The decision cards end to end: frames pushed by the simulator over the real event socket, the
// cards in the overlay's window, real clicks through the X server, the answers the engine receives.
namespace {

// Adds a simulated engine and a real event socket to the panel fixture. Tests that need frames
// call startWithEngine(); the others start the controller alone and call its handlers.
class NotchDecisionsTest : public NotchPanelTest {
protected:
    void SetUp() override {
        NotchPanelTest::SetUp();
        // The simulator has to be running before its address is asked for, since the settings are
        // built from that address.
        ASSERT_TRUE(sim.start());
        engine = std::make_unique<TestSettings>(sim.baseURLString());
    }
    void TearDown() override {
        // The router holds a bare pointer to the controller. It is detached from the socket before
        // the base class takes the rest down, so a late frame cannot be passed on through it.
        socket.setReceiver(nullptr);
        NotchPanelTest::TearDown();
    }

    // The controller with its panel, fed by the socket; the socket counts as up once the engine spoke.
    void startWithEngine() {
        // The order matters: the controller comes first because the router is built around it, and
        // the receiver is set before the socket starts, so no early frame is lost. The closing
        // waits see the client on the simulator and then push one harmless frame, for an agent
        // that no test lists, because connected() turns true only after something has arrived. An
        // ASSERT in here leaves this helper, not the test that called it.
        controller->start(engine->settings.get());
        ASSERT_NE(host, nullptr);
        router = std::make_unique<EngineEventRouter>(nullptr, controller.get());
        socket.setReceiver(router.get());
        socket.start(engine->settings.get());
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim.wsStats().value("clients").toInt() == 1; }, 10000));
        sim.push(QJsonObject{{"type", "chat.done"}, {"agentId", "nobody"}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return socket.connected(); }, 10000));
    }

    // The screen once the X server shows the named card: its frame's left padding is drawn black.
    void shoot(const QString& name, const QString& card = {}, const QString& mark = {}) {
        // With no card named, or none found, the picture is taken as soon as the screen has been
        // drawn. Otherwise it waits for two signs that this very card is painted: its dark padding
        // and its close cross.
        const QRect area = panel()->geometry();
        QQuickItem* drawn = card.isEmpty() ? nullptr : item(card);
        if (!drawn) {
            saveShot(screenOnceDrawn(area), name);
            return;
        }
        // The point lies 4 pixels in from the left edge of the card's parent, halfway down the
        // card. For a card at x = 12 the local x is 4 - 12 = -8, which the parent sees as 4.
        // Subtracting the panel's corner turns the screen position into one inside the picture.
        const QPoint inside = (drawn->mapToGlobal(QPointF(4 - drawn->x(), drawn->height() / 2)).toPoint() - area.topLeft());
        // Its close control's cross is painted a moment later, on a canvas of its own.
        QQuickItem* close = item(mark.isEmpty() ? QString(card).replace("Card", "CloseButton") : mark);
        // The panel's present corner is set against the one taken at the start, so the cross is
        // still found if the panel has moved in between.
        const QRect cross = close ? close->mapRectToScene(close->boundingRect()).toRect().translated(
                                        panel()->geometry().topLeft() - area.topLeft())
                                  : QRect();
        // One pixel brighter than 90 inside the control's rectangle is enough to count as the
        // cross. Without a close control the rectangle is empty, the loops do not run and the
        // result is true, so the picture does not wait for something that will not come.
        const auto crossDrawn = [&](const QImage& shot) {
            for (int x = cross.left(); x <= cross.right(); ++x)
                for (int y = cross.top(); y <= cross.bottom(); ++y)
                    if (shot.valid(x, y) && qGray(shot.pixel(x, y)) > 90) return true;
            return cross.isEmpty();
        };
        saveShot(screenOnceDrawn(area, [&](const QImage& shot) {
            return shot.valid(inside) && qGray(shot.pixel(inside)) < 20 && crossDrawn(shot);
        }), name);
    }
    // Every answer the engine received: held messages, grants and pairing.
    QJsonArray answers() {
        QJsonArray all = sim.requestsWithPrefix("/api/agents/");
        for (const QJsonValue& pairing : sim.requestsWithPrefix("/api/pair/")) all.append(pairing);
        return all;
    }
    QString flashText() const { return controller->state()->flash().value_or(QString()); }

    // Members are destroyed from the bottom up: the router first, then the socket, then the
    // settings and the simulator the socket was started with. As the router goes before the
    // socket, TearDown has to detach it.
    EngineSim sim;
    std::unique_ptr<TestSettings> engine;
    EngineSocket socket;
    std::unique_ptr<EngineEventRouter> router;
};

// One row of the table: the frame to push, the controls to click, and what the engine must receive
// and the user must see afterwards.
struct CardCase {
    const char* name;
    QJsonObject frame;
    const char* card;          // objectName of the card
    const char* preClick;      // a control clicked first, or null
    const char* button;
    QString path;              // the path the engine must receive, encoded ids as one segment
    QByteArray body;           // exact compact body; empty for none
    QString flash;
};

// The envelope for pairing, grants and capabilities, with the details under "request". Held
// messages carry theirs under "item" instead, so their rows are written out.
QJsonObject request(const QString& type, const QJsonObject& body) { return {{"type", type}, {"request", body}}; }

// The argument goes into every id, so that calls with different arguments give requests that do
// not collide. Within one call the accepting and the refusing row of a kind share an id. The slash
// in the ids and the space in "a 1" are there to test the encoding: "q/3" must arrive as "q%2F3"
// and the agent as "a%201", each as one path segment.
QList<CardCase> cardCases(const QString& n) {
    const QString home = QDir::homePath();
    // The channel comes back in the flash, "sending via email". The body contains markup as a
    // message might.
    const QJsonObject held{{"id", "q/" + n}, {"agentId", "a 1"}, {"status", "pending"}, {"channel", "email"},
                           {"toName", "Ann"}, {"title", "Quarterly numbers"}, {"body", "<b>Hi Ann</b>, the numbers are in."}};
    const QJsonObject pairing{{"id", "p/" + n}, {"name", "Pixel"}, {"ip", "10.0.0.2"}, {"sas", "12345678"}};
    const QJsonObject env{{"id", "e/" + n}, {"agentId", "a 1"}, {"scope", "deploy"},
                          {"vars", QJsonArray{"REGION", "DB_URL"}}, {"missing", QJsonArray{"DB_URL"}},
                          {"reason", "to push the release"}};
    // The session id shapes the answer: with one, approving untouched sends the scope "session";
    // without one it sends "24h", as the remote engine test below shows.
    const QJsonObject folder{{"id", "f/" + n}, {"agentId", "a 1"}, {"path", home + "/projects/site"},
                             {"mode", "readwrite"}, {"sessionId", "s1"}, {"reason", "to build the site"}};
    const QJsonObject capability{{"id", "c/" + n}, {"agentId", "a 1"}, {"enable", QJsonArray{"shell", "internet"}},
                                 {"reason", "to fetch the data"}};
    const QString q = "/api/agents/a%201/quarantine/q%2F" + n;
    const QString e = "/api/agents/a%201/env-grants/requests/e%2F" + n;
    const QString f = "/api/agents/a%201/path-grants/requests/f%2F" + n;
    const QString c = "/api/agents/a%201/capability-requests/c%2F" + n;
    // Bodies are compared as exact bytes. A JSON object writes its keys in alphabetical order,
    // hence "mode" before "scope". Held messages, pairings and the two grant refusals send no body
    // at all, while a capability answer sends "{}" even when it refuses.
    return {
        {"approve", {{"type", "quarantine"}, {"item", held}}, "approvalCard", nullptr, "approvalApprove",
         q + "/approve", "", "✓ approved — sending via email"},
        {"reject", {{"type", "quarantine"}, {"item", held}}, "approvalCard", nullptr, "approvalReject",
         q + "/reject", "", "✕ rejected"},
        {"pair", request("pairing", pairing), "pairingCard", nullptr, "pairingAccept",
         "/api/pair/p%2F" + n + "/approve", "", "✓ Pixel paired"},
        {"unpair", request("pairing", pairing), "pairingCard", nullptr, "pairingReject",
         "/api/pair/p%2F" + n + "/reject", "", "✕ pairing rejected"},
        {"env", request("env.request", env), "envGrantCard", "envTtl-1mo", "envGrantAllow", e + "/approve",
         R"({"ttl":"1mo"})", "✓ allowed for 30 days"},
        {"noenv", request("env.request", env), "envGrantCard", nullptr, "envGrantReject", e + "/reject", "",
         "✕ env access denied"},
        {"folder", request("path.request", folder), "pathGrantCard", nullptr, "pathGrantApprove", f + "/approve",
         R"({"mode":"readwrite","scope":"session"})", "✓ read + write this session"},
        {"nofolder", request("path.request", folder), "pathGrantCard", nullptr, "pathGrantDeny", f + "/reject", "",
         "✕ file access denied"},
        {"capability", request("capability.request", capability), "capabilityCard", nullptr, "capabilityAllow",
         c + "/approve", "{}", "✓ shell, internet enabled"},
        {"nocapability", request("capability.request", capability), "capabilityCard", nullptr, "capabilityRefuse",
         c + "/reject", "{}", "✕ access refused"},
    };
}

} // namespace

// Plays each row against one running panel: push, click, then compare the one request and the
// flash. The flash is read after the card has gone.
TEST_F(NotchDecisionsTest, EachCardSendsExactlyItsAnswerAndFlashesIt) {
    MenuAgent agent;
    agent.id = "a 1";
    agent.displayName = "Ada";
    MenuAgentsModel::shared()->setAgents({agent});
    startWithEngine();
    int round = 0;
    for (const CardCase& c : cardCases("1")) {
        SCOPED_TRACE(c.name);
        const QString n = QString::number(++round);
        // The names come from the outer row and the ids from a table built for this round. In
        // round 3 that is the third row with the id "p/3", expected at /api/pair/p%2F3/approve, so
        // no round repeats an id that an earlier one has answered.
        const CardCase fresh = cardCases(n).at(round - 1);
        // Empties the record, so the single answer counted below belongs to this round.
        sim.clearRequests();
        ASSERT_GE(sim.push(fresh.frame), 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return item(c.card) != nullptr; }, 5000));
        if (c.preClick) {
            ASSERT_TRUE(clickItem(c.preClick));
            // The chosen duration has to be in the state before Allow is clicked, or the answer
            // could go out without it.
            ASSERT_TRUE(QTest::qWaitFor([&] { return state().envGrantTtl() == "1mo"; }, 5000));
        }
        // The rows come in pairs of accept and refuse for one card, so the odd rounds give one
        // picture per card.
        if (round % 2 == 1) {
            ASSERT_TRUE(onScreen(c.card));
            shoot(QString("decision-") + c.card, c.card);
        }
        ASSERT_TRUE(clickItem(c.button));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answers().isEmpty(); }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return item(c.card) == nullptr; }, 5000));
        EXPECT_EQ(flashText(), fresh.flash);
        const QJsonArray sent = answers();
        ASSERT_EQ(sent.size(), 1) << QJsonDocument(sent).toJson().toStdString();
        const QJsonObject got = sent.first().toObject();
        EXPECT_EQ(got.value("method").toString(), "POST");
        EXPECT_EQ(got.value("path").toString(), fresh.path);
        EXPECT_EQ(got.value("body").toString().toUtf8(), fresh.body);
        EXPECT_FALSE(got.value("headers").toObject().contains("x-ondrel-token"));
        // Grant and capability answers are labelled as JSON even when the body is empty, as with a
        // refused environment request. Held messages and pairings carry no content type.
        const bool grant = fresh.path.contains("-grants/") || fresh.path.contains("/capability-requests/");
        EXPECT_EQ(got.value("headers").toObject().value("content-type").toString(), grant ? "application/json" : "");
    }
}

// The card shows the panel at once, ahead of the controller's next placement: it must not appear
// in the screen's corner first.
TEST_F(NotchDecisionsTest, TheFirstCardShowsThePanelAtTheTopCentre) {
    startWithEngine();
    // Turns a rectangle into text, so that a mismatch prints readable positions, such as "680,0
    // 560x440".
    const auto place = [](const QRect& r) { return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString(); };
    std::vector<std::string> shownAt;
    // Together the two connections record each place the user could have seen: where the panel is
    // when it becomes visible, and each horizontal move after that. A panel shown in the corner
    // first and moved later would leave two entries where one is expected.
    QObject::connect(panel(), &QWindow::visibleChanged, [&](bool visible) {
        if (visible) shownAt.push_back(place(panel()->geometry()));
    });
    QObject::connect(panel(), &QWindow::xChanged, [&] {
        if (panel()->isVisible()) shownAt.push_back(place(panel()->geometry()));
    });
    const CardCase first = cardCases("1").first();
    ASSERT_GE(sim.push(first.frame), 1);
    ASSERT_TRUE(onScreen(first.card));
    QTest::qWait(100); // the controller's own placement, had it still to move the panel
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // QRect's centre rounds down, so on a screen 1920 wide it is 959, and the added 1 gives the
    // true middle. 960 - 280 = 680 leaves 680 free on each side of the 560 wide panel.
    EXPECT_EQ(shownAt, std::vector<std::string>{place(QRect(screen.center().x() + 1 - 280, screen.top(), 560, 440))});
}

TEST_F(NotchDecisionsTest, AnAnswerTheEngineRefusesIsFollowedByTheFailureFlash) {
    startWithEngine();
    // From here each POST below /api/ is answered with 500, whichever card it comes from.
    sim.override(QJsonObject{{"method", "POST"}, {"prefix", "/api/"}, {"status", 500}, {"json", QJsonObject{}}});
    const QList<CardCase> cases = cardCases("fail");
    for (const CardCase& fresh : cases) {
        const CardCase& c = fresh;
        // The refusing rows are left out by the names of their buttons. One accepting row per card
        // remains, so each id is pushed once although all rows come from a single table.
        if (QString(c.button).contains(QRegularExpression("Reject|Deny|Refuse"))) continue;
        SCOPED_TRACE(c.name);
        ASSERT_GE(sim.push(fresh.frame), 1);
        ASSERT_TRUE(clickItem(c.button));
        // The acknowledgment first, then the engine's refusal replaces it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return flashText().startsWith("⚠︎ ") && flashText().endsWith("answered 500"); }, 8000))
            << flashText().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return item(c.card) == nullptr; }, 5000));
    }
    ASSERT_TRUE(onScreen("flashPill"));
    shoot("decision-failure-flash");
}

TEST_F(NotchDecisionsTest, AnUnreachableEngineGivesTheFailureFlash) {
    startWithEngine();
    controller->handlePairing("p1", "Pixel", "", "123456");
    // Closes the connection without any reply, so there is no status to report and the flash must
    // speak of an engine out of reach instead of "answered 500".
    sim.override(QJsonObject{{"method", "POST"}, {"prefix", "/api/pair/"}, {"drop", true}});
    ASSERT_TRUE(clickItem("pairingAccept"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return flashText() == "⚠︎ pairing answer not sent — couldn't reach the engine"; }, 8000))
        << flashText().toStdString();
}

TEST_F(NotchDecisionsTest, HeldMessagesQueueBehindTheCardAndOthersExpire) {
    startWithEngine();
    // Shortened before any request comes in, so that a card's expiry can be watched within the
    // test.
    controller->setDecisionTimings({.expiryMs = 400});
    QSignalSpy posts(&AppNotifications::shared(), &AppNotifications::posted);
    const auto held = [](const QString& id, const QString& status = "pending") {
        return QJsonObject{{"id", id}, {"agentId", "a1"}, {"status", status}, {"channel", "slack"}};
    };
    controller->handleQuarantine(held("m1"));
    controller->handleQuarantine(held("m2"));
    // The repeated m2 must not be queued twice: m1 has the card, and m2 and m3 make the queue of
    // two.
    controller->handleQuarantine(held("m2"));
    controller->handleQuarantine(held("m3"));
    ASSERT_TRUE(state().approval());
    EXPECT_EQ(state().approval()->id, "m1");
    ASSERT_EQ(controller->approvalQueue().size(), 2);
    // A held message reported as no longer pending leaves the queue without touching the card.
    controller->handleQuarantine(held("m3", "approved"));
    EXPECT_EQ(controller->approvalQueue().size(), 1);

    controller->handleEnvGrant("e1", "a1", "deploy", {"A"}, std::nullopt, {});
    ASSERT_TRUE(state().envGrant());
    // The spy is created after the card is up, so the first change it sees is the card going. No
    // event loop runs in between, so the expiry cannot slip past it.
    QSignalSpy envGone(controller->state(), &NotchState::envGrantChanged);
    ASSERT_TRUE(envGone.wait(5000));
    EXPECT_FALSE(state().envGrant());
    controller->handleEnvGrant("e1", "a1", "deploy", {"A"}, std::nullopt, {});
    EXPECT_FALSE(state().envGrant()) << "an expired request is not shown again";
    ASSERT_TRUE(state().approval()) << "a held message does not expire";
    EXPECT_EQ(state().approval()->id, "m1");

    ASSERT_TRUE(clickItem("approvalApprove"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().approval() && state().approval()->id == "m2"; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requests("/api/agents/a1/quarantine/m1/approve").size() == 1; }, 5000));
    ASSERT_TRUE(onScreen("approvalCard"));
    shoot("decision-second-held-message", "approvalCard");
    EXPECT_TRUE(controller->approvalQueue().isEmpty());
    // A button of a card that has been replaced answers nothing.
    controller->decideApproval(true, "m1");
    EXPECT_EQ(state().approval()->id, "m2");
    // Nothing was posted as a desktop notification, because the requests had their place in the
    // overlay.
    EXPECT_TRUE(posts.isEmpty());
}

TEST_F(NotchDecisionsTest, SwitchedOffOrOffScreenRequestsGiveNoCard) {
    startWithEngine();
    QSignalSpy posts(&AppNotifications::shared(), &AppNotifications::posted);
    NotchEventPrefs prefs;
    prefs.approvals = false;
    controller->setEventPrefs(prefs);
    controller->handleQuarantine(QJsonObject{{"id", "m1"}, {"agentId", "a1"}, {"status", "pending"}});
    EXPECT_FALSE(state().approval());
    EXPECT_TRUE(posts.isEmpty()) << "approvals switched off give no notification either";

    // A fresh set of preferences turns approvals back on and switches off only the messages in the
    // overlay. The same requests now become notifications.
    prefs = NotchEventPrefs{};
    prefs.messages = false;
    controller->setEventPrefs(prefs);
    controller->handleQuarantine(QJsonObject{{"id", "m1"}, {"agentId", "a1"}, {"status", "pending"}});
    controller->handlePairing("p1", "Pixel", "", "12345678");
    EXPECT_FALSE(state().approval());
    EXPECT_FALSE(state().pairing());
    ASSERT_EQ(posts.size(), 2);
    // The second argument of the signal holds the notification's texts. This test lists no agent,
    // so the title falls back to "An agent".
    EXPECT_EQ(posts.at(0).at(1).toMap().value("title").toString(), "An agent — approval needed");
    EXPECT_EQ(posts.at(0).at(1).toMap().value("body").toString(), "A message is waiting for you to approve.");
    EXPECT_EQ(posts.at(1).at(1).toMap().value("title").toString(), "Pairing request");

    // Connected to a remote engine, pairing requests are not this machine's business.
    engine->makeRemote(sim.baseURLString(), "tok");
    controller->handlePairing("p2", "Pixel", "", "12345678");
    EXPECT_EQ(posts.size(), 2);
}

TEST_F(NotchDecisionsTest, TheFolderPollFollowsTheSocketAndNotifiesOncePerRequest) {
    bool socketUp = false;
    // The probe reads the local flag at each query, so flipping the flag further down is all it
    // takes to change the poll's cadence. This test opens no real socket.
    controller->setSocketUpProbe([&] { return socketUp; });
    controller->setDecisionTimings({.folderPollMs = 150});
    NotchEventPrefs prefs;
    // With messages off a pending folder request turns into a notification, which the test can
    // count.
    prefs.messages = false;
    controller->setEventPrefs(prefs);
    sim.setState(QJsonObject{{"pathGrantRequests",
                              QJsonObject{{"requests", QJsonArray{QJsonObject{{"id", "g1"}, {"agentId", "a1"},
                                                                              {"path", "/srv/data"}, {"mode", "read"},
                                                                              {"reason", QJsonValue::Null}}}}}}});
    QSignalSpy posts(&AppNotifications::shared(), &AppNotifications::posted);
    QElapsedTimer clock;
    clock.start();
    controller->start(engine->settings.get());
    const auto polls = [&] { return sim.requests("/api/path-grant-requests").size(); };
    // Socket down: every tick polls; four polls take 0.45 s, where every sixth tick would take 2.7 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return polls() >= 5; }, 10000));
    EXPECT_LT(clock.elapsed(), 3000) << "the poll ran at the socket-up cadence";
    EXPECT_EQ(posts.size(), 1) << "a pending request is notified once, not at every poll";

    socketUp = true;
    // The first poll after the switch may come at any distance from the last one, so the gap is
    // measured between the second and the third.
    const int before = polls();
    ASSERT_TRUE(QTest::qWaitFor([&] { return polls() >= before + 3; }, 15000));
    const QJsonArray all = sim.requests("/api/path-grant-requests");
    const qint64 gap = qint64(all.at(before + 2).toObject().value("at").toDouble() -
                              all.at(before + 1).toObject().value("at").toDouble());
    // Six ticks of 150 ms make 900 ms between polls. The bound of 5 * 150 - 50 = 700 leaves room
    // for uneven timers and is still far above the 150 ms of the cadence with the socket down.
    EXPECT_GE(gap, 5 * 150 - 50) << "with the socket up only every sixth tick polls";
    EXPECT_FALSE(all.first().toObject().value("headers").toObject().contains("x-ondrel-token"));
    EXPECT_EQ(posts.size(), 1);
}

TEST_F(NotchDecisionsTest, TopUpAsksForTheCheapestPackAndOpensTheCheckout) {
    startWithEngine();
    QList<QUrl> opened;
    bool opens = true;
    // Notes the address before it reports the result, so a refused link is counted as well. The
    // flag is read at each call, which lets later steps have the desktop refuse.
    controller->setBrowserOpenerForTesting([&](const QUrl& url) {
        opened << url;
        return opens;
    });
    // Three packs, one of them without a price. The cheapest one that has a price is "small" at
    // 300, and a missing price must not pass for zero.
    sim.setState(QJsonObject{
        {"creditPacks", QJsonObject{{"aiCreditPacks", QJsonArray{QJsonObject{{"pack", "big"}, {"priceCents", 500}},
                                                                 QJsonObject{{"pack", "small"}, {"priceCents", 300}},
                                                                 QJsonObject{{"pack", "free"}}}}}},
        {"checkout", QJsonObject{{"url", "https://pay.example.test/c/1"}}}});
    controller->handleCreditsDepleted("a1", "Ada", std::nullopt, QString("pc/1"), QString("team space"),
                                      "Your workspace has no AI credits left.", QString("t1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("creditsCard") != nullptr; }, 5000));
    ASSERT_TRUE(onScreen("creditsCard"));
    shoot("decision-creditsCard", "creditsCard");
    ASSERT_TRUE(clickItem("creditsTopUp"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return flashText() == "↗ opening checkout…"; }, 10000)) << flashText().toStdString();
    const QJsonArray packs = sim.requests("/api/cloud/credits");
    ASSERT_EQ(packs.size(), 1);
    // The same computer id appears in two forms: percent-encoded in the query, where it reads
    // pc%2F1, and as it stands in the JSON body of the checkout below.
    EXPECT_EQ(packs.first().toObject().value("query").toString(), "computerId=pc%2F1");
    const QJsonArray checkout = sim.requests("/api/cloud/credits-checkout");
    ASSERT_EQ(checkout.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(checkout.first().toObject().value("body").toString().toUtf8()).object(),
              (QJsonObject{{"computerId", "pc/1"}, {"pack", "small"}}));
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://pay.example.test/c/1")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return item("creditsCard") == nullptr; }, 5000));

    // A link the desktop refuses to open is a failed top-up: the agent's page opens in its place,
    // through the one route that opens sessions.
    opens = false;
    QSignalSpy posts(&AppNotifications::shared(), &AppNotifications::posted);
    controller->handleCreditsDepleted("a1", "Ada", std::nullopt, QString("pc/1"), std::nullopt, "none left", QString("t3"));
    ASSERT_TRUE(clickItem("creditsTopUp"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return flashText() == "✕ couldn't open the checkout link"; }, 10000))
        << flashText().toStdString();
    // The second address was handed to the opener too; it was the opener that refused.
    EXPECT_EQ(opened.size(), 2);
    EXPECT_FALSE(state().creditsDepleted());
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.first().at(0).toString(), AppNotificationNames::reopenMainWindow);
    EXPECT_EQ(engine->settings->deepLinkPath(), QString("/?agent=a1"));
    // Lets the opener accept again, so the failure in the next step cannot come from a refused
    // link.
    opens = true;

    // A checkout address that is not a web address is never opened.
    sim.setState(QJsonObject{{"checkout", QJsonObject{{"url", "file:///etc/passwd"}}}});
    controller->handleCreditsDepleted("a1", "Ada", std::nullopt, QString("pc/1"), std::nullopt, "none left", QString("t2"));
    // Serves the failure message alone: it tells how many flashes went by before the wait gave up.
    QSignalSpy flashes(controller->state(), &NotchState::flashChanged);
    ASSERT_TRUE(clickItem("creditsTopUp"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return flashText() == "✕ the cloud didn't mint a checkout link"; }, 10000))
        << flashText().toStdString() << " after " << flashes.size() << " flashes, "
        << sim.requests("/api/cloud/credits-checkout").size() << " checkouts";
}

TEST_F(NotchDecisionsTest, ParkedApprovalsWaitInTheStickyStack) {
    startWithEngine();
    MenuAgent agent;
    agent.id = "a1";
    agent.displayName = "Ada";
    MenuAgentsModel::shared()->setAgents({agent});
    controller->handleQuarantine(QJsonObject{{"id", "m1"}, {"agentId", "a1"}, {"status", "pending"},
                                             {"channel", "email"}, {"toName", "Ann"}});
    controller->minimizeApproval();
    ASSERT_EQ(state().sticky().size(), 1);
    // A parked approval is stored under its own id with "a-" in front. Its text is made of title
    // and recipient; this message has no title, so the text begins with the space before the
    // arrow.
    EXPECT_EQ(state().sticky().first().id, "a-m1");
    EXPECT_EQ(state().sticky().first().text, " → Ann");
    EXPECT_FALSE(state().approval());
    controller->setMode(NotchMode::input);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("stickyStack") != nullptr; }, 5000));
    ASSERT_TRUE(onScreen("stickyStack"));
    // The name "stickyStack" has no "Card" in it to replace, so the first row's close control is
    // named outright.
    shoot("decision-sticky-stack", "stickyStack", "stickyClose0");
    // Clicking the row is the way back: the item leaves the stack, becomes the card again, and the
    // input closes to make room for it.
    ASSERT_TRUE(clickItem("stickyRow0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().approval() && state().approval()->id == "m1"; }, 5000));
    EXPECT_TRUE(state().sticky().isEmpty());
    EXPECT_EQ(state().mode(), NotchMode::collapsed);

    // Decided elsewhere while parked: the row leaves the stack.
    controller->minimizeApproval();
    controller->handleQuarantine(QJsonObject{{"id", "m1"}, {"agentId", "a1"}, {"status", "rejected"}});
    EXPECT_TRUE(state().sticky().isEmpty());
    EXPECT_TRUE(sim.requestsWithPrefix("/api/agents/a1/quarantine").isEmpty()) << "parking sends nothing";
}

TEST_F(NotchDecisionsTest, ARemoteEngineGetsTheTokenOnlyWithHeldMessagesAndFolders) {
    // Made remote before the controller starts. The socket is not needed here, because requests
    // and decisions are given to the controller directly.
    engine->makeRemote(sim.baseURLString(), "remote-secret");
    controller->start(engine->settings.get());
    controller->handleQuarantine(QJsonObject{{"id", "m1"}, {"agentId", "a1"}, {"status", "pending"}});
    controller->decideApproval(true);
    controller->handlePathGrant("f1", "a1", "/srv", "read", std::nullopt, std::nullopt);
    controller->decidePathGrant(true);
    controller->handleEnvGrant("e1", "a1", "deploy", {"A"}, std::nullopt, {});
    controller->decideEnvGrant(true);
    controller->handleCapabilityRequest("c1", "a1", {"shell"}, std::nullopt);
    controller->decideCapabilityRequest(false);
    // Four decisions mean four requests, sent without waiting for each other. They may arrive in
    // any order, so each is looked up by its path.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers().size() == 4; }, 8000));
    // An empty string stands for no token: a missing header reads as an empty string, so one
    // comparison covers both kinds of answer.
    const QHash<QString, QString> expected{
        {"/api/agents/a1/quarantine/m1/approve", "remote-secret"},
        {"/api/agents/a1/path-grants/requests/f1/approve", "remote-secret"},
        {"/api/agents/a1/env-grants/requests/e1/approve", ""},
        {"/api/agents/a1/capability-requests/c1/reject", ""},
    };
    for (const QJsonValue& sent : answers()) {
        const QString path = sent.toObject().value("path").toString();
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(expected.contains(path));
        EXPECT_EQ(sent.toObject().value("headers").toObject().value("x-ondrel-token").toString(), expected.value(path));
    }
    // Without a session id the approval falls back to the "24h" scope, where the folder row of the
    // card table has "session".
    EXPECT_EQ(QJsonDocument::fromJson(sim.requests("/api/agents/a1/path-grants/requests/f1/approve")
                                          .first().toObject().value("body").toString().toUtf8()).object(),
              (QJsonObject{{"mode", "read"}, {"scope", "24h"}}));
}

TEST_F(NotchDecisionsTest, TheCheckoutNamesTheCheapestPackAndShowsTheEnginesReason) {
    controller->start(engine->settings.get());
    // A pack without cents has no "priceCents" key at all, which is different from a price of
    // zero.
    const auto pack = [](const QString& name, std::optional<int> cents) {
        QJsonObject p{{"pack", name}};
        if (cents) p.insert("priceCents", *cents);
        return p;
    };
    struct Case {
        const char* name;
        QJsonValue packs; // undefined: no "aiCreditPacks"
        QJsonValue chosen; // undefined: the body has no "pack"
    };
    // The last row shows that one malformed pack discards the whole list: "a" is well formed and
    // priced, yet no pack is named in the checkout.
    const QList<Case> cases{
        {"cheapest", QJsonArray{pack("big", 500), pack("small", 300), pack("none", std::nullopt)}, "small"},
        {"tie goes to the earlier", QJsonArray{pack("a", 300), pack("b", 300)}, "a"},
        {"no prices: the first", QJsonArray{pack("x", std::nullopt), pack("y", std::nullopt)}, "x"},
        {"no packs", QJsonArray{}, QJsonValue::Undefined},
        {"a pack without a name spoils the reply", QJsonArray{pack("a", 100), QJsonObject{{"priceCents", 50}}},
         QJsonValue::Undefined},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject reply;
        if (!c.packs.isUndefined()) reply.insert("aiCreditPacks", c.packs);
        // The checkout fails in each round with a reason that contains the case's name. The flash
        // waited for can then belong to this round alone, not to the one before.
        sim.setState(QJsonObject{{"creditPacks", reply}, {"checkout", QJsonObject{{"error", QString("no card on file: ") + c.name}}}});
        sim.clearRequests();
        controller->handleCreditsDepleted("a1", "Ada", std::nullopt, QString("pc1"), std::nullopt, "out",
                                          QString::number(++n));
        controller->topUpCredits();
        ASSERT_TRUE(QTest::qWaitFor([&] { return flashText() == QString("✕ no card on file: ") + c.name; }, 8000))
            << flashText().toStdString();
        const QJsonArray checkout = sim.requests("/api/cloud/credits-checkout");
        ASSERT_EQ(checkout.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(checkout.first().toObject().value("body").toString().toUtf8()).object();
        // A key that is absent reads as undefined, which equals the Undefined of the rows without
        // a pack; an empty or null pack would not.
        EXPECT_EQ(body.value("pack"), c.chosen);
        EXPECT_EQ(body.value("computerId").toString(), "pc1");
        EXPECT_FALSE(state().creditsDepleted()) << "a failed top-up takes the card down";
    }

    // The engine's reason is shown whole up to 90 characters, cut to 88 and an ellipsis from 91,
    // counted as the user sees them: an accented letter is one, never split.
    const QString accented = QStringLiteral("e\u0301");
    const struct {
        QString reason, shown;
    } reasons[] = {
        {QString(90, 'r'), QString(90, 'r')},
        {QString(91, 'r'), QString(88, 'r') + "…"},
        {accented.repeated(90), accented.repeated(90)},
        {accented.repeated(91), accented.repeated(88) + "…"},
    };
    for (const auto& r : reasons) {
        sim.setState(QJsonObject{{"checkout", QJsonObject{{"error", r.reason}}}});
        controller->handleCreditsDepleted("a1", "Ada", std::nullopt, QString("pc1"), std::nullopt, "out",
                                          QString::number(++n));
        controller->topUpCredits();
        EXPECT_TRUE(QTest::qWaitFor([&] { return flashText() == "✕ " + r.shown; }, 8000)) << r.reason.size();
    }

    // Without a computer id nothing is asked: the card goes and the agent opens in the app, as every
    // session opens: with no main window, through the deep link.
    QSignalSpy posts(&AppNotifications::shared(), &AppNotifications::posted);
    // Drops the cloud requests of the loops above, so that the emptiness checked below speaks for
    // this call alone.
    sim.clearRequests();
    controller->handleCreditsDepleted("a/1", "Ada", std::nullopt, std::nullopt, std::nullopt, "out", QString("last"));
    // The outcome is checked without waiting: with no computer id there is no reply to wait for,
    // and the card is gone when the call returns.
    controller->topUpCredits();
    EXPECT_FALSE(state().creditsDepleted());
    EXPECT_TRUE(sim.requestsWithPrefix("/api/cloud/").isEmpty());
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.last().at(0).toString(), AppNotificationNames::reopenMainWindow);
    EXPECT_EQ(engine->settings->deepLinkPath(), QString("/?agent=a/1"));
}

TEST_F(NotchDecisionsTest, TheFolderCardsOpenTakesTheSessionRoute) {
    startWithEngine();
    QSignalSpy posts(&AppNotifications::shared(), &AppNotifications::posted);
    // The ampersand would split the link's query in two if it were left as it is, so the link
    // below must carry it as %26.
    controller->handlePathGrant("g1", "a1", "/srv/data", "read", std::nullopt, QString("s&1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("pathGrantCard") != nullptr; }, 5000));
    // Opening the session takes the card down but is not an answer: the request gets neither an
    // approval nor a refusal.
    ASSERT_TRUE(clickItem("pathGrantOpenInApp"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().pathGrant(); }, 5000));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.first().at(0).toString(), AppNotificationNames::reopenMainWindow);
    EXPECT_EQ(engine->settings->deepLinkPath(), QString("/?agent=a1&session=s%261"));
    EXPECT_TRUE(sim.requestsWithPrefix("/api/agents/a1/path-grants").isEmpty()) << "opening decides nothing";
}
