/*
 * Shows replies, mentions and health notices as pills and works them with a real pointer, moved
 * and clicked through the X server. A test presents an item, waits for the content size that
 * belongs to its form, finds the drawn control by object name and clicks its centre, then waits
 * for the effect in the state, the clipboard or the settings. Items queue up behind the one on
 * show, so a test that needs a fresh pill dismisses the old one first. The pointer is parked away
 * from the panel before most items appear, because resting on a long reply opens it.
 */
#include "NotchPanelFixture.h"
#include "support/EngineSim.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QQuickItem>
#include <QSignalSpy>

namespace {

// The helpers go through the panel's root item, so they are of use only after start(). The lookups
// give null when nothing has the name, and callers must check that before they take the item's
// centre.
class NotchPresencePillsTest : public NotchPanelTest {
protected:
    QRect area() const {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        return QRect(screen.center().x() - 280, 0, 560, 200);
    }
    QQuickItem* find(const char* name) { return host->root()->findChild<QQuickItem*>(name); }
    // Through the visual tree: a repeater's items are not the QObject children of their row.
    static QQuickItem* descendantNamed(QQuickItem* from, const QString& name) {
        // Goes depth first and returns the first match. The starting item itself is not compared,
        // only what lies below it.
        for (QQuickItem* child : from->childItems()) {
            if (child->objectName() == name) return child;
            if (QQuickItem* found = descendantNamed(child, name)) return found;
        }
        return nullptr;
    }
    // The centre of an item on the screen.
    QPoint screenCentre(QQuickItem* item) {
        // The centre goes from item to scene to screen coordinates. It is a snapshot: if the item
        // is still moving, the pointer will miss it, hence the pauses before clicks on animated
        // controls.
        return panel()->mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    static void xMove(const QPoint& at) {
        // Blocks until the tool has exited, but the hover it causes is seen only once the event
        // loop runs again, so callers wait for the effect afterwards.
        QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())});
    }
};

NotchPresenceItem mention(const QString& text, const std::optional<QString>& highlight = std::nullopt) {
    NotchPresenceItem item;
    item.agentId = "a";
    item.text = text;
    item.kind = NotchPresenceItem::Kind::mention;
    item.highlight = highlight;
    return item;
}

} // namespace

TEST_F(NotchPresencePillsTest, AReplyFoundByTheWatchShowsAsAPillAndOpensOnHover) {
    EngineSim sim;
    ASSERT_TRUE(sim.start());
    store.defaults.setValue("engineURL", sim.baseURLString());
    // The settings object is built anew over defaults that already hold the simulator's address,
    // and before start(), so that the controller works with that address from the beginning.
    store.settings = std::make_unique<AppSettings>(&store.defaults);
    xMove(QPoint(5, 700)); // away from the overlay
    const QString reply = "The build is green again. I fixed the flaky socket test by waiting on the signal "
                          "instead of sleeping, and the suite now passes on a loaded machine.";
    // Stamped a minute ahead, so the event is later than the moment the watch begins below.
    const QString ts = QDateTime::currentDateTimeUtc().addSecs(60).toString(Qt::ISODateWithMs);
    const QJsonObject done{{"type", "task.completed"}, {"ts", ts}, {"detail", reply},
                           {"meta", QJsonObject{{"sessionId", "cli_1_u"}}}};
    sim.setState({{"timeline", QJsonObject{{"a1", QJsonObject{{"events", QJsonArray{done}}}}}}});
    controller->setReplyWatchTimings({100, 8, 240000, 3000});
    // The socket is reported as down, which leaves the watch to find the reply that the
    // simulator's timeline holds.
    controller->setSocketConnectedSource([] { return false; });
    start();
    controller->beginReplyWatch("a1");
    ASSERT_TRUE(waitShownWith(QSizeF(340, 42)));
    // Finding the reply ends the watch; it does not go on once the pill is up.
    EXPECT_FALSE(controller->replyWatchActive());
    QQuickItem* text = find("presenceText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(), reply);
    QQuickItem* mark = find("presenceMark");
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->property("symbol").toString(), QString("chevron.down")) << "a long reply";
    QTest::qWait(400);
    saveShot(grabScreen(area()), "presence-long-reply");
    const QImage shot = grabScreen(area());
    // The pill is 340 wide, so a point 160 left of the centre is 10 pixels inside its edge, and 21
    // is half its height of 42. A limit on brightness is used because the body is dark but need
    // not be pure black.
    EXPECT_LT(shot.pixelColor(280 - 160, 8 + state().topPad() + 21).value(), 40) << "the pill's dark body";

    xMove(screenCentre(text));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().expanded(); }, 3000)) << "hovering a long reply opens it";
    // The pointer leaves as soon as the reply is open. The steps that follow need it to stay open
    // without the hover that opened it.
    xMove(QPoint(5, 700));
    // The height is 0 until the view has laid out the text and reported it. Waiting for that comes
    // before the size check, which is built from the measured value.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().expandedH() > 0; }, 3000)) << "the panel measures its text";
    EXPECT_GE(state().expandedH(), 76);
    EXPECT_LE(state().expandedH(), 340);
    ASSERT_TRUE(waitShownWith(QSizeF(470, state().expandedH())));
    QTest::qWait(500);
    saveShot(grabScreen(area()), "presence-expanded");

    QQuickItem* copy = find("copyButton");
    ASSERT_NE(copy, nullptr);
    // Emptied first, so that finding the reply on the clipboard can only be the work of this
    // click.
    QGuiApplication::clipboard()->clear();
    xClick(screenCentre(copy));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text() == reply; }, 3000));
    EXPECT_TRUE(copy->property("copied").toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !copy->property("copied").toBool(); }, 3000)) << "the check mark goes again";

    // The reply's own speed control sets the teleprompter's pace.
    QQuickItem* speed = find("expandedSpeedControl");
    ASSERT_NE(speed, nullptr);
    ASSERT_TRUE(speed->isVisible());
    xMove(screenCentre(speed));
    QQuickItem* slowest = nullptr;
    // The dot is looked up again on every poll, since it may not be there until the hover has
    // opened the control.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        slowest = descendantNamed(speed, "speedDot0");
        return slowest && slowest->isVisible();
    }, 3000));
    QTest::qWait(300);  // the dots open on a spring
    xClick(screenCentre(slowest));
    EXPECT_TRUE(QTest::qWaitFor([&] { return state().teleSpeed() == 0; }, 3000));
    EXPECT_TRUE(state().expanded()) << "a pick does not close the reply";
    controller->dismissPresence();
}

TEST_F(NotchPresencePillsTest, TheExpandedReplyRendersItsTextAsRichTextSafely) {
    QTemporaryDir dir;
    // The path in the reply has to exist on disk, because a path becomes a link only after it has
    // been checked. An empty file is enough.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("src/app")));
    const QString path = dir.filePath("src/app/main.cpp");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    start();
    xMove(QPoint(5, 700));
    NotchPresenceItem item;
    item.agentId = "a";
    // One text carries each case: paired stars become bold, the path and the address can become
    // links, the tag must come out escaped, and the star without a partner stays a plain star.
    item.text = "Done: **tests green**, see `" + path + "` and https://example.test/log.\n<img src=x> stays text, *half open";
    controller->present(item);
    controller->expandPresence();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().expandedH() > 0; }, 3000));
    ASSERT_TRUE(waitShownWith(QSizeF(470, state().expandedH())));
    QQuickItem* body = find("replyText");
    ASSERT_NE(body, nullptr);
    const QString fileLink = "href=\"" + QUrl::fromLocalFile(path).toString() + "\"";
    // The check of the path finishes after the panel is shown, so the link arrives in a later
    // update of the text. The direct call to replyHtml below comes after this wait and can
    // therefore expect the link as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return body->property("text").toString().contains(fileLink); }, 5000))
        << "the path's link follows its check";
    const QString rendered = controller->replyHtml(item.text, QColor("#32d2f5"));
    EXPECT_TRUE(rendered.contains("<b>tests green</b>"));
    EXPECT_TRUE(rendered.contains("href=\"" + QUrl::fromLocalFile(path).toString() + "\""));
    EXPECT_TRUE(rendered.contains("&lt;img src=x&gt;"));
    EXPECT_TRUE(rendered.contains("*half open"));
    // What the user sees keeps the tag as text.
    EXPECT_TRUE(body->property("text").toString().contains("&lt;img src=x&gt;"));
    QTest::qWait(500);
    saveShot(grabScreen(area()), "presence-expanded-markdown");
    controller->dismissPresence();
}

// Every control of the teleprompter pill is drawn inside it and does what it says.
TEST_F(NotchPresencePillsTest, TheTeleprompterPillCarriesTheReplyActions) {
    start();
    xMove(QPoint(5, 700));
    NotchPresenceItem reply;
    reply.agentId = "a";
    reply.sessionId = "cli_7_u";
    reply.text = "The build is green again";
    // Used three times, since the reply and open actions take the panel out of the teleprompter.
    // It succeeds only when the content has its size of 462 by 52 and the pill item exists.
    const auto showTeleprompter = [&] {
        controller->present(reply);
        controller->startTeleIfNeeded();
        return waitShownWith(QSizeF(462, 52)) && QTest::qWaitFor([&] { return find("teleprompterPill") != nullptr; }, 3000);
    };
    ASSERT_TRUE(showTeleprompter());
    QQuickItem* pill = find("teleprompterPill");
    // The pill and its controls are both mapped to scene coordinates, as a control's own rectangle
    // is relative to itself and could not be compared with the pill's.
    const QRectF plate = pill->mapRectToScene(pill->boundingRect());
    for (const char* name : {"copyButton", "replyActionReply", "replyActionVoice", "replyActionOpen"}) {
        SCOPED_TRACE(name);
        QQuickItem* control = descendantNamed(pill, name);
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->isVisible());
        EXPECT_TRUE(plate.contains(control->mapRectToScene(control->boundingRect()))) << "drawn inside the pill";
    }
    QTest::qWait(400);
    saveShot(grabScreen(area()), "teleprompter-actions");

    QGuiApplication::clipboard()->clear();
    xClick(screenCentre(descendantNamed(pill, "copyButton")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text() == reply.text; }, 3000));
    EXPECT_TRUE(state().teleActive()) << "copying does not open the reply";

    xClick(screenCentre(descendantNamed(pill, "replyActionReply")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::input; }, 3000));
    ASSERT_TRUE(state().replyTo());
    EXPECT_EQ(state().replyTo()->text, reply.text);
    controller->setMode(NotchMode::collapsed);

    // The item is still present after the input closes. Without this the next present() would
    // queue a second copy behind it.
    controller->dismissPresence();
    ASSERT_TRUE(showTeleprompter());
    ASSERT_TRUE(clickItem("replyActionVoice"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().replyTo().has_value(); }, 3000)) << "a voice reply answers the item";
    EXPECT_EQ(state().replyTo()->text, reply.text);
    // The voice reply is cancelled before the panel is collapsed, so no recording is left over for
    // the next round.
    controller->cancelVoice(true);
    controller->setMode(NotchMode::collapsed);

    controller->dismissPresence();
    ASSERT_TRUE(showTeleprompter());
    ASSERT_TRUE(clickItem("replyActionOpen"));
    // The link is put together from the item's agentId and sessionId, here "a" and "cli_7_u".
    EXPECT_TRUE(QTest::qWaitFor([&] { return store.settings->deepLinkPath() == "/?agent=a&session=cli_7_u"; }, 3000))
        << store.settings->deepLinkPath().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state().presence(); }, 3000)) << "opening the session dismisses the pill";
}

TEST_F(NotchPresencePillsTest, TheExpandedMentionRepliesFromItsHeader) {
    start();
    xMove(QPoint(5, 700));
    NotchPresenceItem item = mention("Ada asked in #launch whether the docs are ready");
    // The channel's name ends up in the button's tool tip, which is compared word for word below.
    item.channel = "slack";
    controller->present(item);
    controller->expandPresence();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().expandedH() > 0; }, 3000));
    ASSERT_TRUE(waitShownWith(QSizeF(470, state().expandedH())));
    QQuickItem* button = find("mentionReplyButton");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    QObject* tip = button->findChild<QObject*>("notchToolTip");
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->property("text").toString(), "Reply on slack (Ctrl+Alt+R) — ↑ sends as you, or hand it to the agent");
    // Passes both when the row was never created and when it exists but is hidden.
    EXPECT_FALSE(find("replyActions") && find("replyActions")->isVisible()) << "a mention has no action row";
    QTest::qWait(400);
    saveShot(grabScreen(area()), "expanded-mention");
    xClick(screenCentre(button));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().mode() == NotchMode::input; }, 3000));
    ASSERT_TRUE(state().replyTo());
    EXPECT_EQ(state().replyTo()->kind, NotchPresenceItem::Kind::mention);
    controller->setMode(NotchMode::collapsed);
}

// A long reply as agents write them: links, code and emphasis, scrolled in the panel, which keeps
// the keyboard for the controller's keys.
TEST_F(NotchPresencePillsTest, AFiveThousandCharacterReplyRendersItsLinksCodeAndEmphasisAndScrolls) {
    start();
    xMove(QPoint(5, 700));
    const QString paragraph =
        "Step %1: I fixed **the flaky socket test** in `tests/app/test_EngineSocket.cpp` by waiting on the _signal_ "
        "instead of sleeping; see https://example.com/reset_password_token and [the docs](https://docs.example.com/ws). "
        "The helper my_var_name stays as written, and 2*3*4 is arithmetic.\n"
        "```\nctest -R EngineSocket --output-on-failure\n```\n";
    QString text;
    // Numbered paragraphs are added until the text has at least 5000 characters, then it is cut to
    // exactly 5000, wherever that falls in the last one. The renderer therefore also has to cope
    // with markup that may break off.
    for (int step = 1; text.size() < 5000; ++step) text += paragraph.arg(step);
    text.truncate(5000);
    NotchPresenceItem reply;
    reply.agentId = "a";
    reply.text = text;
    controller->present(reply);
    controller->expandPresence();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().expandedH() > 0; }, 3000));
    ASSERT_TRUE(waitShownWith(QSizeF(470, state().expandedH())));
    // The same 340 that limits the shorter reply's height: a text this long reaches the cap and
    // has to scroll.
    EXPECT_EQ(state().expandedH(), 340);
    QQuickItem* panelItem = find("expandedPanel");
    ASSERT_NE(panelItem, nullptr);
    QQuickItem* catcher = descendantNamed(panelItem, "keyCatcher");
    ASSERT_NE(catcher, nullptr);
    // Keys arrive only when both hold: the item has the focus within its window, and the window is
    // the active one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return catcher->hasActiveFocus() && panel()->isActive(); }, 3000))
        << "the panel keeps the keyboard while open";
    const QString html = controller->replyHtml(text, QColor("#32d2f5"));
    // The underscores in the address must not be read as emphasis, or the link would be broken up.
    // The same goes for my_var_name, while the code fences are markup and must vanish.
    EXPECT_TRUE(html.contains("<a href=\"https://example.com/reset_password_token\" style=\"color:#32d2f5\">"));
    EXPECT_TRUE(html.contains("<b>the flaky socket test</b>"));
    EXPECT_TRUE(html.contains("my_var_name"));
    EXPECT_FALSE(html.contains("```"));
    QTest::qWait(500);
    // The grabbed area is 200 high, too little for a 340 high panel, so it is extended by 260 to
    // 460.
    saveShot(grabScreen(area().adjusted(0, 0, 0, 260)), "expanded-long-reply");

    QQuickItem* indicator = descendantNamed(panelItem, "expandedScrollIndicator");
    ASSERT_NE(indicator, nullptr);
    // The size is the visible share of the text, so below 0.5 means the text is more than twice as
    // tall as the view.
    EXPECT_LT(indicator->property("size").toReal(), 0.5) << "the body shows a small part of the text";
    xMove(screenCentre(panelItem));
    // On X11 button 5 is the wheel turned down; the first 5 is the number of repeats. The wheel
    // acts on what is under the pointer, so the pointer is moved onto the panel first.
    QProcess::execute("xdotool", {"click", "--repeat", "5", "5"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return indicator->property("position").toReal() > 0; }, 3000)) << "it scrolls";
    EXPECT_TRUE(indicator->property("active").toBool() || indicator->property("position").toReal() > 0);
    QTest::qWait(150);
    saveShot(grabScreen(area().adjusted(0, 0, 0, 260)), "expanded-long-reply-scrolled");
    xMove(QPoint(5, 700));
    controller->dismissPresence();
}

TEST_F(NotchPresencePillsTest, MentionsMarkTheirTermAndActOnlyOnATap) {
    start();
    xMove(QPoint(5, 700));
    // The term matches whatever its case, so STRASSE and strasse are both marked, while Straße is
    // not, as its ß is one letter where the term has two. The text's own tags are escaped, and
    // only the marks around a match are real markup.
    controller->present(mention("Straße <b>STRASSE</b> strasse & more", QString("strasse")));
    ASSERT_TRUE(waitShownWith(QSizeF(380, 44)));
    QQuickItem* text = find("presenceText");
    ASSERT_NE(text, nullptr);
    const QString styled = text->property("text").toString();
    EXPECT_TRUE(styled.contains("&lt;b&gt;<b><font color=\"#ffd60a\">STRASSE</font></b>&lt;/b&gt;")) << styled.toStdString();
    EXPECT_TRUE(styled.contains("<b><font color=\"#ffd60a\">strasse</font></b> &amp; more")) << styled.toStdString();
    EXPECT_TRUE(styled.startsWith("Straße ")) << "ß is not matched by a lower-cased copy's shifted range";
    QTest::qWait(400);
    saveShot(grabScreen(area()), "presence-mention");

    xMove(screenCentre(text));
    QTest::qWait(300);
    // The pause gives the hover time to act, since an immediate check would pass before any event
    // had come in. A long reply would have opened here.
    EXPECT_FALSE(state().expanded()) << "hovering a mention does nothing";

    controller->present(mention("second"));
    QQuickItem* close = find("escXButton");
    ASSERT_NE(close, nullptr);
    xClick(screenCentre(close));
    // Two items were presented and one was closed, so a size of 1 with "second" on show means that
    // the queue counts the item being shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().queue().size() == 1 && state().presence()->text == "second"; }, 3000))
        << "the close cross dismisses and the next one shows";
    controller->dismissPresence();
}

TEST_F(NotchPresencePillsTest, TheHealthPillOpensTheHealthViewAndAStackPeeksBelow) {
    start();
    xMove(QPoint(5, 700));
    controller->handleHealthProblems(1, QString("git is missing"), QString("a"));
    NotchPresenceItem waiting;
    waiting.agentId = "a";
    waiting.text = "done";
    controller->present(waiting);
    NotchPresenceItem third = waiting;
    third.text = "also done";
    controller->present(third);
    // The pill is 44 high and the two items waiting behind it add 14 in all, not 14 each, so the
    // stack is 58 high.
    ASSERT_TRUE(waitShownWith(QSizeF(380, 44 + 14)));
    QQuickItem* stack = find("presenceStack");
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->height(), 44 + 14);
    QTest::qWait(400);
    saveShot(grabScreen(area()), "presence-health-stack");

    QQuickItem* pill = find("presencePill");
    ASSERT_NE(pill, nullptr);
    // The pill is 380 wide, 190 to each side, so 100 left of the centre is still 90 pixels inside
    // its edge.
    xClick(screenCentre(pill) - QPoint(100, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return store.settings->deepLinkPath() == "/?health=1"; }, 3000));
    // The pill that waited longest comes next, "done" before "also done". The presence is tested
    // before it is read, because it can be empty.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state().presence() && state().presence()->text == "done"; }, 3000))
        << "the health pill is taken down";
}
