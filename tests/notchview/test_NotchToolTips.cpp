#include "NotchPanelFixture.h"

#include <QQuickItem>
#include <QSet>

// The quick input's tool tips, brought up by a real pointer over the controls and read as the
// user sees them: the text as written, below the control.
namespace {

MenuAgent rosterAgent(const QString& id, const QString& name, std::optional<QString> host = std::nullopt,
                      bool offline = false) {
    MenuAgent a;
    a.id = id;
    a.displayName = name;
    a.status = "ready";
    a.host = host;
    if (offline) a.hostOffline = true;
    return a;
}

// Every tool tip: each belongs to the item it is declared in, anywhere in the item tree.
void collectTips(QQuickItem* from, QSet<QObject*>& tips) {
    for (QObject* tip : from->findChildren<QObject*>("notchToolTip", Qt::FindDirectChildrenOnly)) tips.insert(tip);
    for (QQuickItem* child : from->childItems()) collectTips(child, tips);
}

class NotchToolTipsTest : public NotchPanelTest {
protected:
    void SetUp() override {
        NotchPanelTest::SetUp();
        MenuAgentsModel::shared()->setAgents(
            {rosterAgent("a1", "Scout", QString("studio")), rosterAgent("a2", "<b>Pilot</b>", std::nullopt, true)});
        MenuAgentsModel::shared()->setOnTopId("a1");
        start();
        controller->setMode(NotchMode::input);
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel()->isActive(); }, 5000));
    }
    void TearDown() override {
        NotchPanelTest::TearDown();
        MenuAgentsModel::shared()->setOnTopId(QString());
    }
    QSet<QObject*> tips() {
        QSet<QObject*> found;
        collectTips(host->root(), found);
        return found;
    }
    // The text of the one tool tip on screen, empty while none is.
    QString shownTip() {
        QString shown;
        int open = 0;
        for (QObject* tip : tips()) {
            if (!tip->property("opened").toBool()) continue;
            ++open;
            shown = tip->property("text").toString();
        }
        return open == 1 ? shown : QString();
    }
    QPoint centreOf(QQuickItem* it) { return it->mapToGlobal(QPointF(it->width() / 2, it->height() / 2)).toPoint(); }
    void hover(QQuickItem* it) {
        const QPoint at = centreOf(it);
        QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())});
    }
    void hoverAway() { QProcess::execute("xdotool", {"mousemove", "5", "700"}); }
    QImage shotBelowInput() {
        // Wide enough to show a tip that reaches past the content's sides.
        const QRectF content = controller->visibleNotchRect();
        return grabScreen(content.toAlignedRect().adjusted(-80, -10, 80, 70));
    }
};

} // namespace

TEST_F(NotchToolTipsTest, TheRowsControlsExplainThemselvesOnHover) {
    struct Case {
        const char* item;
        QString tip;
    };
    const QList<Case> cases{
        {"agentFace", "Switch agent — tap to see all, or Ctrl+Alt+A to cycle"},
        {"folderButton", "Work folder for this task — pick a workspace folder or a ⇅ remote server"},
        {"micButton", "Voice message — hold Ctrl+Alt+V (or click; click again to send, Backspace cancels)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        QQuickItem* control = findInTree(host->root(), c.item);
        ASSERT_NE(control, nullptr);
        hover(control);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownTip() == c.tip; }, 5000)) << shownTip().toStdString();
        QTest::qWait(300); // drawn
        saveShot(shotBelowInput(), QString("tooltip-") + c.item);
        hoverAway();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownTip().isEmpty(); }, 5000)) << "the tip goes with the pointer";
    }
    EXPECT_TRUE(findInTree(host->root(), "cameraButton")) << "the camera button has no tip of its own";

    // The field explains a paused offline model; with no reason there is no tip at all.
    hover(findInTree(host->root(), "messageField"));
    QTest::qWait(1200);
    EXPECT_TRUE(shownTip().isEmpty());
    hoverAway();
}

TEST_F(NotchToolTipsTest, APickerTileNamesItsKeyAndHostAsPlainText) {
    state().setShowPicker(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return findInTree(host->root(), "agentTile_a2") != nullptr; }, 5000));
    QTest::qWait(400); // the strip has settled where it is drawn
    const struct {
        const char* tile;
        QString tip;
    } cases[] = {
        {"agentTile_a1", "Scout — Ctrl+Alt+1 · on studio"},
        {"agentTile_a2", "<b>Pilot</b> — Ctrl+Alt+2 · offline (peer unreachable)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tile);
        hover(findInTree(host->root(), c.tile));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownTip() == c.tip; }, 5000)) << shownTip().toStdString();
        QTest::qWait(300);
        saveShot(shotBelowInput(), QString("tooltip-") + c.tile);
    }
    // What the user reads is the name as written, not markup.
    for (QObject* tip : tips()) {
        if (!tip->property("opened").toBool()) continue;
        auto* text = tip->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->property("textFormat").toInt(), 0 /* Text.PlainText */);
        EXPECT_EQ(text->property("text").toString(), "<b>Pilot</b> — Ctrl+Alt+2 · offline (peer unreachable)");
    }
    hoverAway();
}

TEST_F(NotchToolTipsTest, FolderRowsSayWhetherTheWorkStaysHereOrLandsOnAServer) {
    state().setFolderOptions({NotchFolderOption{"web", "web", false}, NotchFolderOption{"ssh:build", "build box", true}});
    state().setShowFolderPick(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return findInTree(host->root(), "folderRow_2") != nullptr; }, 5000));
    QTest::qWait(400); // the picker has settled where it is drawn
    const struct {
        const char* row;
        QString tip;
    } cases[] = {
        {"folderRow_1", "Workspace folder"},
        {"folderRow_2", "Remote location — the agent runs here, the work lands on that server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        hover(findInTree(host->root(), c.row));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownTip() == c.tip; }, 5000)) << shownTip().toStdString();
        QTest::qWait(300);
        saveShot(shotBelowInput(), QString("tooltip-") + c.row);
    }
    hoverAway();
}
