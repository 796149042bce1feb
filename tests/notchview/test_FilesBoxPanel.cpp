/*
 * Drives the files box from end to end: a box is raised through the controller, the panel is
 * worked with pointer and key events from xdotool, and the outcome is read from the notch state,
 * the QML items and the requests the simulator recorded. Input and drawing are asynchronous, so a
 * step is followed by a wait for its effect before the next one starts. Before pressing on the
 * card, a test waits until the card accepts presses and the target has stopped moving. Before
 * typing, it waits for the field to have focus.
 */
#include "NotchPanelFixture.h"
#include "platform/AppPaths.h"
#include "platform/FileOpener.h"
#include "support/EngineSim.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

// The files pill and card on a real panel, against the simulator: a settled turn's files, the
// pointer opening the pill, real clicks picking a tile and real keys sending the reply.
namespace {
// These helpers block until xdotool exits, but the panel handles the events later, in its own
// event loop. Keys go to whichever window has the focus, so the caller must have secured that
// first.
void xType(const char* text) { QProcess::execute("xdotool", {"type", "--delay", "30", text}); }
void xKey(const char* key) { QProcess::execute("xdotool", {"key", key}); }
void xMove(const QPoint& at) { QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())}); }

// PNG bytes of a plain picture whose top left quarter is white, so that it is recognisable in a
// screenshot.
QByteArray picture(const QColor& color, const QSize& size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height() / 2), Qt::white);
    painter.end();
    return testfiles::pngBytes(image);
}

using testfiles::writeFile;

// The display name matters: titles such as "Writer wrote 2 files" are built from it.
MenuAgent writer(const QString& id) {
    MenuAgent a;
    a.id = id;
    a.displayName = "Writer";
    a.status = "ready";
    return a;
}

// Gives a test a running simulator, a controller started on settings that point to it, and a
// roster holding one agent with a workspace folder of its own.
class FilesBoxPanelTest : public NotchPanelTest {
protected:
    void SetUp() override {
        NotchPanelTest::SetUp();
        ASSERT_TRUE(sim.start());
        // The simulator must be started by now, because the settings take its base URL.
        local = std::make_unique<TestSettings>(sim.baseURLString());
        controller->start(local->settings.get());
        ASSERT_NE(host, nullptr);
        // A random id gives the test its own folder below the agents' home, so files from another
        // run cannot mix in. The same id appears in the request paths checked later.
        agentId = "files-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        workspace = AppPaths::agentsHome() + "/" + agentId + "/workspace";
        MenuAgentsModel::shared()->setAgents({writer(agentId)});
    }
    void TearDown() override {
        QDir(AppPaths::agentsHome() + "/" + agentId).removeRecursively();
        NotchPanelTest::TearDown();
    }
    // Depth-first search of the visual tree, starting with the item itself; the first match wins.
    // Hidden items are found too, which is why most lookups go through shown().
    static QQuickItem* itemNamed(QQuickItem* from, const QString& name) {
        if (!from) return nullptr;
        if (from->objectName() == name) return from;
        for (QQuickItem* child : from->childItems()) {
            if (QQuickItem* found = itemNamed(child, name)) return found;
        }
        return nullptr;
    }
    QQuickItem* shown(const QString& name) {
        QQuickItem* item = itemNamed(host->root(), name);
        // Visibility here includes the ancestors: an item inside a hidden parent counts as not
        // shown. The result may be null at any moment while the card is changing, so waits test it
        // again on each pass.
        return item && item->isVisible() ? item : nullptr;
    }
    // xdotool needs screen coordinates, so the centre goes from item to scene and from the panel
    // to the screen.
    QPoint globalCentre(QQuickItem* item) {
        const QPointF scene = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        return panel()->mapToGlobal(scene.toPoint());
    }
    // Where a shown item's centre rests once the card has stopped moving.
    // The card takes the pill's place, so it takes no press for the double-click interval.
    bool cardTakesPresses() {
        return QTest::qWaitFor([&] {
            // The guard sits on some ancestor of the card, so the walk goes up to the first item
            // that has a "guarding" property and waits for it to be false. With no card shown the
            // loop ends at once and the wait goes on.
            for (QQuickItem* up = shown("filesBoxCard"); up; up = up->parentItem())
                if (const QVariant guarding = up->property("guarding"); guarding.isValid()) return !guarding.toBool();
            return false;
        }, 5000);
    }
    QPoint settledCentre(const QString& name) {
        // No real centre is expected at this start value, so the first look does not count as
        // still and at least two looks are needed.
        QPoint last(-1, -1);
        QPoint now;
        const bool settled = QTest::qWaitFor([&] {
            QQuickItem* item = shown(name);
            if (!item) return false;
            now = globalCentre(item);
            const bool still = now == last;
            last = now;
            // The pause spreads the two looks apart; taken back to back, they could read the same
            // position in the middle of a movement.
            if (!still) QTest::qWait(120);
            return still;
        }, 5000);
        // Records a failure without stopping the test; the caller still gets the last centre seen,
        // or (0, 0) if the item was never shown.
        if (!settled) ADD_FAILURE() << name.toStdString() << " never came to rest";
        return now;
    }
    int loadedThumbs() {
        int loaded = 0;
        // Looks at the first six tiles only, so the result is at most 6 however many files the box
        // holds.
        for (int i = 0; i < 6; ++i) {
            QQuickItem* tile = itemNamed(host->root(), "fileTile" + QString::number(i));
            QQuickItem* thumb = tile ? itemNamed(tile, "fileThumb") : nullptr;
            if (thumb && thumb->isVisible() && thumb->property("status").toInt() == 1) ++loaded;
        }
        return loaded;
    }
    QImage drawnShot() {
        auto* window = qobject_cast<QQuickWindow*>(panel());
        // The spy must exist before the update is requested, or the frame it waits for could be
        // missed. The short wait afterwards gives the screen time to show that frame before it is
        // grabbed.
        QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
        window->update();
        EXPECT_TRUE(swapped.wait(3000));
        QTest::qWait(150);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        return grabScreen(QRect(screen.center().x() - 280, 0, 560, 260));
    }

    // Declared before the settings, so it is destroyed after them.
    EngineSim sim;
    std::unique_ptr<TestSettings> local;
    QString agentId;
    QString workspace;
};
} // namespace

// Follows one box through its whole life: activity, pill, card, pick, reply. Of the two files
// written only the picked one may be in the request.
TEST_F(FilesBoxPanelTest, ASettledTurnsFilesOpenIntoTheCardAndThePickedOneGoesWithTheReply) {
    const QByteArray orange = picture(QColor(255, 140, 0), QSize(300, 200));
    ASSERT_TRUE(writeFile(workspace + "/out/orange.png", orange));
    ASSERT_TRUE(writeFile(workspace + "/out/violet.png", picture(QColor(140, 60, 220), QSize(120, 240))));
    for (const QString& name : {"out/orange.png", "out/violet.png"})
        controller->handleActivity(agentId, "start", name, false, QString("Write"), workspace + "/" + name, std::nullopt);
    // The start events only report the files; settling the turn is what brings up the box.
    controller->turnSettled(agentId);

    ASSERT_TRUE(waitShownWith(QSizeF(340, 42)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("filesBoxPill") != nullptr; }, 5000));
    EXPECT_EQ(shown("filesBoxPillTitle")->property("text").toString(), "Writer wrote 2 files");
    saveShot(drawnShot(), "files-pill");

    // The pointer entering the pill opens it; no click needed.
    xMove(globalCentre(shown("filesBoxPill")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().filesBox() && state().filesBox()->expanded; }, 5000));
    ASSERT_TRUE(waitShownWith(QSizeF(470, 172)));
    // Thumbnails load asynchronously, so both are awaited before the screenshot; the count in the
    // message tells a slow load from a missing card.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("filesBoxCard") && loadedThumbs() == 2; }, 10000))
        << "thumbnails loaded: " << loadedThumbs();
    EXPECT_EQ(shown("filesBoxHint")->property("text").toString(), "click files to pick a subset, or reply to send all");
    EXPECT_EQ(shown("filesBoxPlaceholder")->property("text").toString(), "reply — attaches all 2…");
    saveShot(drawnShot(), "files-card");

    ASSERT_TRUE(cardTakesPresses());
    xClick(settledCentre("fileTile0"));
    // The selection in the state and the text on the card are awaited separately, since the text
    // follows the state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().filesBox()->selected.size() == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return shown("filesBoxHint")->property("text").toString() == "1 of 2 selected — click files to toggle";
    }, 3000));
    EXPECT_EQ(shown("filesBoxPlaceholder")->property("text").toString(), "reply — attaches the 1 selected…");
    saveShot(drawnShot(), "files-card-picked");

    xClick(settledCentre("filesBoxField"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("filesBoxField")->hasActiveFocus(); }, 5000));
    xType("the orange one");
    // Return must wait until the whole text has arrived in the draft, otherwise the reply could go
    // out with its end missing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->root()->property("filesDraft").toString() == "the orange one"; }, 5000));
    xKey("Return");

    QJsonArray sent;
    // The assignment inside the condition keeps the list that satisfied it, so the checks below
    // read the same request that ended the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sent = sim.requests("/api/agents/" + agentId + "/dispatch")).size() == 1; }, 10000));
    // The simulator keeps the request body as a string within its record, so it is parsed a second
    // time.
    const QJsonObject body = QJsonDocument::fromJson(sent[0].toObject()["body"].toString().toUtf8()).object();
    EXPECT_EQ(body.value("text").toString(), "the orange one");
    const QJsonArray files = body.value("files").toArray();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0]["name"].toString(), "orange.png");
    // Decoding gives back the exact bytes written to the workspace: the picture is sent as it is,
    // not scaled or encoded again.
    EXPECT_EQ(QByteArray::fromBase64(files[0]["data"].toString().toLatin1()), orange);
    // A sent reply removes the box and empties the draft, unlike a dismissal, which keeps the
    // draft.
    EXPECT_FALSE(state().filesBox());
    EXPECT_TRUE(host->root()->property("filesDraft").toString().isEmpty());
}

TEST_F(FilesBoxPanelTest, ShiftReturnKeepsTypingAndTheCrossDismissesTheCard) {
    ASSERT_TRUE(writeFile(workspace + "/a.txt", "a"));
    NotchFileItem item;
    item.relPath = "a.txt";
    item.name = "a.txt";
    // Raises the box directly, without any activity; the given text takes the place of the title
    // made from the agent's name.
    controller->presentFilesBox(agentId, QString("Have a look"), {item});
    ASSERT_TRUE(waitShownWith(QSizeF(340, 42)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("filesBoxPill") != nullptr; }, 5000));
    EXPECT_EQ(shown("filesBoxPillTitle")->property("text").toString(), "Have a look");
    xClick(globalCentre(shown("filesBoxPill")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("filesBoxCard") != nullptr; }, 5000));
    ASSERT_TRUE(waitShownWith(QSizeF(470, 172)));
    EXPECT_EQ(shown("filesBoxTitle")->property("text").toString(), "Have a look");

    ASSERT_TRUE(cardTakesPresses());
    xClick(settledCentre("filesBoxField"));
    // The streamed details are evaluated only if the wait fails; they tell a panel without focus
    // from a click that missed the field.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("filesBoxField") && shown("filesBoxField")->hasActiveFocus(); }, 5000))
        << "focus window is the panel " << (QGuiApplication::focusWindow() == panel()) << ", field at "
        << globalCentre(shown("filesBoxField")).x() << "," << globalCentre(shown("filesBoxField")).y() << ", active item "
        << (qobject_cast<QQuickWindow*>(panel())->activeFocusItem() ? qPrintable(qobject_cast<QQuickWindow*>(panel())->activeFocusItem()->objectName()) : "none");
    xType("one");
    xKey("shift+Return");
    xType("two");
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->root()->property("filesDraft").toString() == "one\ntwo"; }, 5000));
    EXPECT_TRUE(state().filesBox()) << "shift-return never sends";
    // The card grows with its field, and so does the area that takes clicks: send stays reachable.
    ASSERT_TRUE(waitShownWith(QSizeF(470, 172 + 16)));
    const QPoint send = settledCentre("filesBoxSend");
    // The input area is in the panel's own coordinates, so the screen point is mapped back before
    // the comparison.
    EXPECT_TRUE(host->inputRect().contains(panel()->mapFromGlobal(send)))
        << "send at " << send.y() << ", shape to " << host->inputRect().bottom();
    saveShot(drawnShot(), "files-card-two-lines");

    xClick(settledCentre("filesBoxCloseButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().filesBox(); }, 5000));
    EXPECT_EQ(host->root()->property("filesDraft").toString(), "one\ntwo") << "unsent text stays for the next card";
    // Neither shift-return nor the cross may have caused a dispatch.
    EXPECT_TRUE(sim.requests("/api/agents/" + agentId + "/dispatch").isEmpty());
}

TEST_F(FilesBoxPanelTest, ThirteenFilesScrollWithinTheGridAndARemotePictureComesFromTheEngine) {
    // With remote settings the picture has to be fetched over HTTP; nothing is written to the
    // local workspace in this test.
    local->makeRemote(sim.baseURLString(), "tok");
    QList<NotchFileItem> items;
    for (int i = 0; i < 13; ++i) {
        NotchFileItem item;
        // Item 0 is a picture with an absolute remote path, items 1 to 11 are notes and item 12 is
        // a folder, so exactly one thumbnail is expected.
        item.relPath = i == 0 ? "/remote/home/workspace/shot.png" : QString("notes-%1.md").arg(i);
        item.name = QFileInfo(item.relPath).fileName();
        item.isImage = i == 0;
        item.isFolder = i == 12;
        items.append(item);
    }
    // The picture is stored under the agent's id and its path within the workspace. It must be in
    // place before the box is presented, as the card may ask for it as soon as it opens.
    sim.setState({{"rawFiles", QJsonObject{{agentId, QJsonObject{{"shot.png", QJsonObject{
        {"base64", QString::fromLatin1(picture(QColor(30, 200, 90), QSize(64, 64)).toBase64())}}}}}}}});
    controller->presentFilesBox(agentId, std::nullopt, items);
    controller->expandFilesBox();
    ASSERT_TRUE(waitShownWith(QSizeF(470, 300)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("filesBoxCard") && loadedThumbs() == 1; }, 10000));
    EXPECT_EQ(shown("filesBoxTitle")->property("text").toString(), "13 files from Writer");
    QQuickItem* grid = shown("filesBoxGrid");
    ASSERT_NE(grid, nullptr);
    // The grid stops growing at 176 while its content is taller, so the remaining rows are reached
    // by scrolling.
    EXPECT_EQ(grid->height(), 176);
    EXPECT_GT(grid->property("contentHeight").toReal(), 176);
    const QJsonArray raw = sim.requests("/api/agents/" + agentId + "/file-raw");
    ASSERT_EQ(raw.size(), 1) << "only the picture is fetched, once";
    // The absolute path is cut down to the part below the workspace:
    // "/remote/home/workspace/shot.png" is requested as "shot.png".
    EXPECT_EQ(raw[0].toObject()["query"].toString(), "path=shot.png");
    saveShot(drawnShot(), "files-card-thirteen");
}

TEST_F(FilesBoxPanelTest, ADoubleClickOpensATileAndEscapeTakesTheCardAndTheKeyboardAway) {
    ASSERT_TRUE(writeFile(workspace + "/report.pdf", "%PDF-1.4\n"));
    QStringList opened;
    // The hook notes the path and returns true in place of opening the file in a real application.
    FileOpener::setHookForTesting([&](const QString& path) { return opened.append(path), true; });
    NotchFileItem item;
    item.relPath = "report.pdf";
    item.name = "report.pdf";
    controller->presentFilesBox(agentId, std::nullopt, {item});
    controller->expandFilesBox();
    ASSERT_TRUE(waitShownWith(QSizeF(470, 172)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == panel(); }, 5000))
        << "the card takes the keyboard";
    EXPECT_EQ(shown("filesBoxTitle")->property("text").toString(), "1 file from Writer");

    const QPoint tile = settledCentre("fileTile0");
    ASSERT_TRUE(cardTakesPresses());
    // One command moves the pointer and clicks twice 80 ms apart, which keeps the pair within the
    // double-click interval; two separate processes would leave the gap to chance.
    QProcess::execute("xdotool", {"mousemove", QString::number(tile.x()), QString::number(tile.y()), "click",
                                  "--repeat", "2", "--delay", "80", "1"});
    const bool wasOpened = QTest::qWaitFor([&] { return !opened.isEmpty(); }, 5000);
    // The hook holds a reference to the local list, so it is removed before the assertion, which
    // would leave the test early on failure.
    FileOpener::setHookForTesting({});
    ASSERT_TRUE(wasOpened);
    EXPECT_EQ(opened, QStringList{workspace + "/report.pdf"});
    // The first click selects the tile and the second clears it, so opening a file leaves the
    // selection as it was.
    EXPECT_TRUE(state().filesBox()->selected.isEmpty()) << "the double click's two clicks pick and unpick";

    xKey("Escape");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().filesBox(); }, 5000));
    // The window flag changes some time after the box is gone from the state, hence a wait of its
    // own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(panel()->flags() & Qt::WindowDoesNotAcceptFocus); }, 3000))
        << "the panel no longer takes the keyboard once the card is gone";
}

TEST_F(FilesBoxPanelTest, TheSendButtonLeavesA40MegabyteFileOutWithTheLimitsFlash) {
    const QString big = workspace + "/capture.mov";
    // Opening a file does not create its folder, so the workspace is made first.
    QDir().mkpath(workspace);
    QFile sparse(big);
    // Resizing sets the length to 40,000,000 bytes without writing them, which keeps the test
    // quick; only the size matters, being well above the 15 MB limit.
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly) && sparse.resize(40'000'000));
    sparse.close();
    ASSERT_TRUE(writeFile(workspace + "/summary.txt", "short"));
    NotchFileItem movie, summary;
    movie.relPath = "capture.mov";
    movie.name = "capture.mov";
    summary.relPath = "summary.txt";
    summary.name = "summary.txt";
    controller->presentFilesBox(agentId, std::nullopt, {movie, summary});
    controller->expandFilesBox();
    ASSERT_TRUE(waitShownWith(QSizeF(470, 172)));
    ASSERT_TRUE(cardTakesPresses());

    xClick(settledCentre("filesBoxSend"));
    QJsonArray sent;
    // Nothing is picked, so send means all files. The one that is too large is dropped and the
    // other still goes, in a single request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sent = sim.requests("/api/agents/" + agentId + "/dispatch")).size() == 1; }, 10000));
    const QJsonArray files = QJsonDocument::fromJson(sent[0].toObject()["body"].toString().toUtf8()).object()["files"].toArray();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].toObject()["name"].toString(), "summary.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return shown("flashText") && shown("flashText")->property("text").toString() == "⚠︎ file too large (15 MB max)";
    }, 5000));
    saveShot(drawnShot(), "files-too-large");
}

// A box whose agent the roster does not list sends nothing: the card goes and the flash says why,
// in full on its pill.
TEST_F(FilesBoxPanelTest, TheSendButtonOfAGoneAgentsBoxSaysWhyNothingWent) {
    NotchFileItem notes;
    notes.relPath = "notes.txt";
    notes.name = "notes.txt";
    // The roster was set to the writer alone, so this id matches no agent in it.
    controller->presentFilesBox("ghost", std::nullopt, {notes});
    controller->expandFilesBox();
    ASSERT_TRUE(waitShownWith(QSizeF(470, 172)));
    ASSERT_TRUE(cardTakesPresses());
    xClick(settledCentre("filesBoxSend"));
    const QString why = "⚠︎ not sent — that agent isn't in your agents list";
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("flashText") && shown("flashText")->property("text").toString() == why; }, 5000));
    EXPECT_FALSE(state().filesBox());
    QQuickItem* text = shown("flashText");
    // Whether the text is cut can only be judged once it has been given a width.
    ASSERT_TRUE(QTest::qWaitFor([&] { return text->width() > 0; }, 3000));
    EXPECT_FALSE(text->property("truncated").toBool()) << "the pill cuts the text";
    saveShot(drawnShot(), "files-agent-gone");
    // Leaves time for a late request to show up, since an empty list right after the click would
    // prove little. The prefix covers requests for any agent, not just this one.
    QTest::qWait(300);
    EXPECT_TRUE(sim.requestsWithPrefix("/api/agents/").isEmpty());
}
