/*
 * Sends one files.show event from the simulated engine, lets the notch pick it up, answers it from
 * there and inspects what the simulator receives. The fixture joins the pieces: the model talks to
 * the simulator as a remote engine, the socket delivers to the router, and the router is built
 * over the model and the notch controller. A file with the same path but other text is planted on
 * this computer, so the bytes in the dispatch tell which side they were read from.
 */
#include "agents/AgentsFixture.h"
#include "shell/EngineEventRouter.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"

#include <QDir>
#include <QFile>
#include <QUrlQuery>

// A "files.show" frame from a remote engine, over a real socket: the path it names exists on this
// computer too, yet the bytes that go back to the agent are the engine's own.
namespace {

class FilesShowFrameTest : public AgentsModelTest {
protected:
    void SetUp() override {
        AgentsModelTest::SetUp();
        store.makeRemote(sim.baseURLString(), "remote-token");
        sim.setState(QJsonObject{{"agents", QJsonArray{agentJson("a1", "ready", "Writer")}}});
        model = makeModel(fast(60000, 20));
        router = std::make_unique<EngineEventRouter>(model.get(), &notchController);
        socket.setReceiver(router.get());
        model->start(settings());
        notchController.start(settings());
        MenuAgent writer;
        writer.id = "a1";
        writer.displayName = "Writer";
        writer.status = "ready";
        MenuAgentsModel::shared()->setAgents({writer});
    }
    void TearDown() override {
        // The router dies with the fixture, so the socket has to let go of it first; the shared
        // agents model outlives the test and is emptied for the next one.
        socket.setReceiver(nullptr);
        MenuAgentsModel::shared()->setOnTopId(QString());
        MenuAgentsModel::shared()->setAgents({});
    }

    // Declared before the router, which holds pointers to it and to the model: members are
    // destroyed in reverse order, so the router goes first.
    NotchController notchController{&store.defaults};
    std::unique_ptr<MenuAgentsModel> model;
    std::unique_ptr<EngineEventRouter> router;
};

} // namespace

TEST_F(FilesShowFrameTest, ARemoteEnginesFilesComeOnlyFromItsRawFileRoute) {
    QTemporaryDir home(QDir::home().filePath("files-show-XXXXXX"));
    const QString local = home.filePath("workspace/out/plan.txt");
    QDir().mkpath(QFileInfo(local).absolutePath());
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this computer's own file");
    file.close();
    sim.setState({{"rawFiles", QJsonObject{{"a1", QJsonObject{{"out/plan.txt", QJsonObject{{"text", "the engine's plan"}}}}}}}});
    // The frame is pushed only once the simulator counts a connected client, so that there is a
    // socket to carry it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.wsStats().value("clients").toInt() == 1; }, 5000));

    sim.call("POST", "/__sim/files-show",
             QJsonObject{{"agentId", "a1"}, {"note", "my plan"},
                         {"items", QJsonArray{QJsonObject{{"path", local}, {"name", "plan.txt"}}}}});
    NotchState& s = *notchController.state();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.filesBox().has_value(); }, 5000));
    EXPECT_EQ(s.filesBox()->note, QString("my plan"));
    EXPECT_EQ(s.filesBox()->items.value(0).relPath, local);

    // An empty reply still sends the files; the dispatch then carries the fixed text checked
    // below.
    notchController.sendFilesBoxReply("");
    QJsonArray sent;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sent = sim.requests("/api/agents/a1/dispatch")).size() == 1; }, 10000));
    const QJsonObject body = QJsonDocument::fromJson(sent[0].toObject().value("body").toString().toUtf8()).object();
    EXPECT_EQ(body.value("text").toString(), "(re: the files you showed me)");
    const QJsonArray files = body.value("files").toArray();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].toObject().value("name").toString(), "plan.txt");
    EXPECT_EQ(QByteArray::fromBase64(files[0].toObject().value("data").toString().toLatin1()), "the engine's plan");

    const QJsonArray raw = sim.requests("/api/agents/a1/file-raw");
    ASSERT_EQ(raw.size(), 1);
    // The frame named an absolute path, but the raw route is asked for the part after
    // "workspace/": ".../workspace/out/plan.txt" becomes "out/plan.txt".
    EXPECT_EQ(QUrlQuery(raw[0].toObject().value("query").toString()).queryItemValue("path", QUrl::FullyDecoded), "out/plan.txt");
    EXPECT_EQ(headersOf(raw[0]).value("x-ondrel-token").toString(), "remote-token");
}
