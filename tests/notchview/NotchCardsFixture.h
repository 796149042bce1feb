#pragma once
#include "NotchPanelFixture.h"
#include "support/EngineSim.h"
#include "support/RosterAgent.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <functional>

// The decision cards on a real panel under the test's X display, answered against the engine
// simulator: each case raises its card on a controller of its own.
class NotchCardsTest : public NotchPanelTest {
public:
    void SetUp() override {
        NotchPanelTest::SetUp();
        ASSERT_TRUE(sim.start());
        engine = std::make_unique<TestSettings>(sim.baseURLString());
        MenuAgentsModel::shared()->setAgents({rosterAgent("a1", "Ada")});
    }

    // A controller and panel of their own for the next case, the last one's cards and timers gone.
    void fresh() {
        controller.reset();
        host = nullptr;
        controller = std::make_unique<NotchController>(defaults.get());
        controller->start(engine->settings.get());
        ASSERT_NE(host, nullptr);
    }

    QQuickItem* root() { return host->root(); }

    // Where the content size's rule puts the layer under the top part, in the panel's coordinates.
    qreal layerTop() {
        const NotchState& s = state();
        const bool input = s.mode() == NotchMode::input;
        const qreal inputH = std::max<qreal>(s.inputHeight(), 44);
        qreal top = 0;
        if (!s.hasNotch()) top = input ? inputH : 0;
        else top = input ? s.notchH() + inputH + 8 : s.notchH();
        return (s.hasNotch() ? 0 : s.topPad()) + top + (top > 0 ? 8 : 0);
    }
    // The rectangle the content size leaves for a card `width` wide under the top part.
    QRectF sizedFor(qreal width) {
        const QSizeF content = controller->contentSize();
        const qreal top = layerTop();
        return QRectF(280 - width / 2, top, width, content.height() - top);
    }
    static QRectF sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }
    static bool within(const QRectF& a, const QRectF& b, qreal slack = 1) {
        return std::abs(a.left() - b.left()) <= slack && std::abs(a.top() - b.top()) <= slack &&
               std::abs(a.right() - b.right()) <= slack && std::abs(a.bottom() - b.bottom()) <= slack;
    }
    static std::string rectText(const QRectF& r) {
        return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    }

    static qreal shownOpacity(QQuickItem* item) {
        qreal opacity = 1;
        for (; item; item = item->parentItem()) opacity *= item->opacity();
        return opacity;
    }
    // Waits for the card to come to rest, fully drawn, where the content size puts it.
    bool waitCardSized(const QString& card, qreal width) {
        QQuickItem* drawn = nullptr;
        const bool settled = QTest::qWaitFor([&] {
            drawn = item(card);
            return drawn && drawn->isVisible() && panel()->isExposed() && within(sceneRect(drawn), sizedFor(width)) &&
                   shownOpacity(drawn) > 0.99;
        }, 4000);
        if (!settled) {
            ADD_FAILURE() << card.toStdString() << " drawn at " << (drawn ? rectText(sceneRect(drawn)) : "nowhere")
                          << ", the content size gives " << rectText(sizedFor(width));
        }
        return settled;
    }

    // The visible drawing inside `from` that reaches past `bounds`, clipped as the scene clips it.
    static void drawnOutside(QQuickItem* from, const QRectF& clip, const QRectF& bounds, QStringList& out) {
        if (!from->isVisible() || from->opacity() <= 0) return;
        const QRectF own = sceneRect(from);
        const QRectF shown = own & clip;
        const bool draws = from->flags().testFlag(QQuickItem::ItemHasContents);
        if (draws && !shown.isEmpty() && !bounds.adjusted(-1, -1, 1, 1).contains(shown))
            out << QString("%1 (%2) at %3").arg(from->objectName(), from->metaObject()->className(),
                                               QString::fromStdString(rectText(shown)));
        const QRectF inner = from->clip() ? clip & own : clip;
        for (QQuickItem* child : from->childItems()) drawnOutside(child, inner, bounds, out);
    }
    QStringList drawnOutsideCard(QQuickItem* card) {
        QStringList out;
        const QRectF bounds = sceneRect(card);
        for (QQuickItem* child : card->childItems()) drawnOutside(child, QRectF(-1e6, -1e6, 2e6, 2e6), bounds, out);
        return out;
    }

    // The control, once it is inside the panel's click shape and inside what its card shows of it.
    bool reachable(QQuickItem* control) {
        if (!control || !control->isVisible() || control->width() <= 0) return false;
        QRectF shown = sceneRect(control);
        for (QQuickItem* up = control->parentItem(); up; up = up->parentItem())
            if (up->clip()) shown &= sceneRect(up);
        const QRectF centre(shown.center() - QPointF(1, 1), QSizeF(2, 2));
        return !shown.isEmpty() && shown.contains(sceneRect(control).center()) &&
               QRectF(host->inputRect()).contains(centre);
    }
    bool clickReachable(const QString& name) {
        QQuickItem* control = nullptr;
        const bool ready = QTest::qWaitFor([&] {
            control = item(name);
            return reachable(control) && panel()->isExposed();
        }, 5000);
        if (!ready) {
            ADD_FAILURE() << name.toStdString() << " cannot be reached: found " << (control != nullptr) << ", at "
                          << (control ? rectText(sceneRect(control)) : "-") << ", shape " << rectText(host->inputRect());
            return false;
        }
        // A card that has just come in takes a moment to settle; a click right away is still a click.
        xClick(control->mapToGlobal(QPointF(control->width() / 2, control->height() / 2)).toPoint());
        return true;
    }
    // Rolls the mouse wheel over the flickable until `done` holds, then lets it come to rest: a
    // press on a list still moving only stops it.
    bool scrollUntil(QQuickItem* flickable, const std::function<bool()>& done) {
        const QPoint at = flickable->mapToGlobal(QPointF(flickable->width() / 2, flickable->height() / 2)).toPoint();
        QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())});
        for (int i = 0; i < 40 && !done(); ++i) {
            QProcess::execute("xdotool", {"click", "5"});
            QTest::qWait(40); // the wheel's events arrive
            (void)QTest::qWaitFor([&] { return !flickable->property("moving").toBool(); }, 2000); // checked below
        }
        const bool rests = QTest::qWaitFor([&] { return !flickable->property("moving").toBool(); }, 2000);
        if (!rests || !done()) {
            ADD_FAILURE() << "scrolled to " << flickable->property("contentY").toDouble() << " of "
                          << flickable->property("contentHeight").toDouble() << " in " << flickable->height()
                          << (rests ? "" : ", still moving");
        }
        return rests && done();
    }

    // What the user's answers sent the engine: the posts, not the polls that follow them.
    QJsonArray answers() {
        QJsonArray all;
        for (const char* prefix : {"/api/agents/", "/api/pair/", "/api/cloud/"})
            for (const QJsonValue& sent : sim.requestsWithPrefix(prefix))
                if (sent.toObject().value("method").toString() == "POST") all.append(sent);
        return all;
    }
    QStringList answerPaths() {
        QStringList paths;
        for (const QJsonValue& sent : answers()) paths << sent.toObject().value("path").toString();
        return paths;
    }

    EngineSim sim;
    std::unique_ptr<TestSettings> engine;
};

// A question of a card, with its options.
inline NotchAsk::Q askQuestion(const QString& text, const QStringList& options, bool multi = false) {
    NotchAsk::Q q;
    q.question = text;
    q.options = options;
    q.multi = multi;
    return q;
}

inline QStringList numbered(const QString& stem, int count) {
    QStringList out;
    for (int i = 1; i <= count; ++i) out << QString("%1%2").arg(stem).arg(i);
    return out;
}

// The held message of an agent, as the engine's "quarantine" frame carries it.
inline QJsonObject heldMessage(const QString& id, const QJsonObject& more = {}) {
    QJsonObject item{{"id", id}, {"agentId", "a1"}, {"status", "pending"}, {"channel", "sms"}, {"toName", "Ann"}};
    for (auto it = more.begin(); it != more.end(); ++it) item.insert(it.key(), it.value());
    return item;
}
