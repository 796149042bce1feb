/*
 * Drives the agent model's two send paths, a dispatch to an agent and a reply into a conversation,
 * against a simulated engine. A test sends through the model, waits until the simulator has
 * counted the request, then compares the recorded path, headers and JSON body. Failures are judged
 * from the other side, by the ordered calls the model makes on the recording notch. Sending is
 * asynchronous, so each check follows a wait, and the notch recording must be cleared before a new
 * failure is awaited.
 */
#include "support/RosterAgent.h"
#include "AgentsFixture.h"

namespace {

// Expected both when the engine stays silent past the send timeout and when it is stopped, so
// there is no status number in it.
const std::string kUnreachable = "flash(\u26A0\uFE0E couldn't reach the engine, 3.5)";

class AgentsSendTest : public AgentsModelTest {
protected:
    void SetUp() override {
        AgentsModelTest::SetUp();
        model = makeModel();
    }
    // The defaults stand for "not given": an empty list or a nullopt leaves its key out of the
    // body, as the text-only case of DispatchBodies shows.
    void dispatch(const QString& id, const QString& text, const QList<MenuAgentsModel::Image>& images = {},
                  const QList<MenuAgentsModel::File>& files = {}, std::optional<QString> sessionId = {},
                  std::optional<QString> folder = {}, std::optional<MenuAgentsModel::Origin> origin = {}) {
        model->dispatch(id, text, images, files, sessionId, folder, origin, settings());
    }
    // A failed send makes two notch calls, the stop of the reply watch and then the flash, so two
    // entries mean the failure is fully reported. Entries left from an earlier failure would
    // satisfy this at once.
    bool waitForFlash() {
        return QTest::qWaitFor([&] { return notch.calls.size() >= 2; }, 5000);
    }
    std::unique_ptr<MenuAgentsModel> model;
};

} // namespace

TEST_F(AgentsSendTest, BlankTextWithNothingAttachedSendsNothing) {
    dispatch("a1", " \n\t\u2003 ");
    model->sendToConversation("a1", "slack", "t1", "  \n", settings());
    // What is sent next arrives alone.
    dispatch("a1", "sentinel");
    model->sendToConversation("a1", "slack", "t1", "sentinel", settings());
    // Waiting for a request that should not come proves little. The sentinel gives something to
    // wait for, and a blank send that slipped through would show up as a wrong first body or a
    // count of 2.
    ASSERT_TRUE(waitForCount("/api/agents/a1/dispatch", 1));
    ASSERT_TRUE(waitForCount("/api/conversations/send", 1));
    EXPECT_EQ(bodyOf(sim.requests("/api/agents/a1/dispatch").at(0)).value("text").toString(), "sentinel");
    EXPECT_EQ(bodyOf(sim.requests("/api/conversations/send").at(0)).value("text").toString(), "sentinel");
    EXPECT_EQ(count("/api/agents/a1/dispatch"), 1);
    EXPECT_EQ(count("/api/conversations/send"), 1);
    EXPECT_TRUE(notch.calls.empty());
}

TEST_F(AgentsSendTest, DispatchBodies) {
    // The length is explicit because the data holds a zero byte, at which a plain C string would
    // end. The last byte, 0xff, encodes to "/w==", which also pins the standard base64 alphabet
    // rather than the URL-safe one.
    const QByteArray png("\x89PNG\r\n\x1a\n\x00\xff", 10);
    struct Case {
        const char* name;
        std::function<void()> send;
        QJsonObject body;
    };
    const Case cases[] = {
        {"text only, trimmed", [&] { dispatch("a1", "  hello  there \n"); }, QJsonObject{{"text", "hello  there"}}},
        {"blank text with an image",
         [&] { dispatch("a1", "  ", {{png, "image/png"}}); },
         QJsonObject{{"text", ""}, {"images", QJsonArray{QJsonObject{{"data", "iVBORw0KGgoA/w=="}, {"mimeType", "image/png"}}}}}},
        {"everything",
         [&] {
             // An empty folder is still a given folder: it is sent as "", unlike nullopt. The
             // file's "hi\n" becomes "aGkK", so file contents keep the newline that message text
             // would lose.
             dispatch("a1", "go", {{"ab", "image/jpeg"}, {"c", "image/png"}}, {{"notes.txt", "hi\n"}}, QString("s1"),
                      QString(""), MenuAgentsModel::Origin{"slack", "t9"});
         },
         QJsonObject{{"text", "go"},
                     {"images", QJsonArray{QJsonObject{{"data", "YWI="}, {"mimeType", "image/jpeg"}},
                                           QJsonObject{{"data", "Yw=="}, {"mimeType", "image/png"}}}},
                     {"files", QJsonArray{QJsonObject{{"name", "notes.txt"}, {"data", "aGkK"}}}},
                     {"sessionId", "s1"},
                     {"folder", ""},
                     {"origin", QJsonObject{{"channel", "slack"}, {"threadId", "t9"}}}}},
    };
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.send();
        // Requests pile up in the simulator across cases, so the third case waits for a count of 3
        // and reads index 2.
        ASSERT_TRUE(waitForCount("/api/agents/a1/dispatch", ++sent));
        const QJsonValue request = sim.requests("/api/agents/a1/dispatch").at(sent - 1);
        EXPECT_EQ(bodyOf(request), c.body);
        EXPECT_EQ(request.toObject().value("method").toString(), "POST");
        EXPECT_EQ(headersOf(request).value("content-type").toString(), "application/json");
        EXPECT_FALSE(headersOf(request).contains("x-ondrel-token"));
    }

    model->sendToConversation("a1", "slack", "t1", " reply ", settings());
    ASSERT_TRUE(waitForCount("/api/conversations/send", 1));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(bodyOf(sim.requests("/api/conversations/send").at(0)),
              (QJsonObject{{"agentId", "a1"}, {"channel", "slack"}, {"threadId", "t1"}, {"text", "reply"}}));
    EXPECT_TRUE(notch.calls.empty());
}

TEST_F(AgentsSendTest, AnAgentIdIsOnePathSegment) {
    // Left unencoded, the dots would climb from /api/agents/x to /api/config, and ? and # would
    // cut off the rest of the path.
    dispatch("x/../../config?lan=1#", "hi");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requestsWithPrefix("/api/agents/").size() == 1; }, 5000));
    EXPECT_EQ(sim.requestsWithPrefix("/api/agents/").at(0).toObject().value("path").toString(),
              "/api/agents/x%2F..%2F..%2Fconfig%3Flan%3D1%23/dispatch");
    EXPECT_TRUE(sim.requests("/api/config").isEmpty());
}

TEST_F(AgentsSendTest, FailuresStopTheReplyWatchAndFlash) {
    auto failWith = [&](const char* path, int status, const QJsonObject& answer) {
        QJsonObject rule{{"path", path}, {"status", status}, {"times", 1}};
        // The answer's own keys, "json" or "raw", are merged into the rule beside the path and
        // status.
        for (auto it = answer.begin(); it != answer.end(); ++it) rule.insert(it.key(), it.value());
        sim.override(rule);
    };
    struct Case {
        const char* name;
        int status;
        QJsonObject answer;
        std::string flash;
    };
    // The engine's error text is shown when the body's members are all strings, even if that text
    // is empty. One number among them, as in {"error": "busy", "code": 3}, makes the flash fall
    // back to the status.
    const Case cases[] = {
        {"the engine's words", 409, QJsonObject{{"json", QJsonObject{{"error", "agent is busy"}, {"hint", "wait"}}}},
         "flash(\u26A0\uFE0E agent is busy, 3.5)"},
        {"an empty error", 409, QJsonObject{{"json", QJsonObject{{"error", ""}}}}, "flash(\u26A0\uFE0E , 3.5)"},
        {"a number among the members", 409, QJsonObject{{"json", QJsonObject{{"error", "busy"}, {"code", 3}}}},
         "flash(\u26A0\uFE0E dispatch failed (409), 3.5)"},
        {"no error key", 422, QJsonObject{{"json", QJsonObject{{"message", "no"}}}},
         "flash(\u26A0\uFE0E dispatch failed (422), 3.5)"},
        {"an empty body", 500, QJsonObject{{"raw", ""}}, "flash(\u26A0\uFE0E dispatch failed (500), 3.5)"},
        {"not JSON", 502, QJsonObject{{"raw", "Bad gateway"}}, "flash(\u26A0\uFE0E dispatch failed (502), 3.5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notch.calls.clear();
        failWith("/api/agents/a1/dispatch", c.status, c.answer);
        dispatch("a1", "hi");
        ASSERT_TRUE(waitForFlash());
        EXPECT_EQ(notch.calls, (std::vector<std::string>{"stopReplyWatch()", c.flash}));
    }

    notch.calls.clear();
    // Unlike a dispatch, a failed conversation send reports the status even when the body has a
    // usable error.
    failWith("/api/conversations/send", 500, QJsonObject{{"json", QJsonObject{{"error", "ignored"}}}});
    model->sendToConversation("a1", "slack", "t1", "hi", settings());
    ASSERT_TRUE(waitForFlash());
    EXPECT_EQ(notch.calls, (std::vector<std::string>{"stopReplyWatch()", "flash(\u26A0\uFE0E couldn't send (500), 3.5)"}));

    // Any status below 400 is a success, whatever the body says.
    notch.calls.clear();
    failWith("/api/agents/a1/dispatch", 302, QJsonObject{{"json", QJsonObject{{"error", "moved"}}}});
    failWith("/api/conversations/send", 204, QJsonObject{{"raw", ""}});
    // The failing cases above already reached this path, so the wait is relative to the count so
    // far. The conversation path had one request before, hence the 2 below.
    const int dispatched = count("/api/agents/a1/dispatch");
    dispatch("a1", "hi");
    model->sendToConversation("a1", "slack", "t1", "hi", settings());
    ASSERT_TRUE(waitForCount("/api/agents/a1/dispatch", dispatched + 1));
    ASSERT_TRUE(waitForCount("/api/conversations/send", 2));
    // The next failure is the only one heard of.
    failWith("/api/agents/a1/dispatch", 500, QJsonObject{{"raw", ""}});
    dispatch("a1", "sentinel");
    ASSERT_TRUE(waitForFlash());
    // An exact match is what proves the 302 and the 204 silent: a flash from either would sit in
    // this list ahead of the sentinel's.
    EXPECT_EQ(notch.calls,
              (std::vector<std::string>{"stopReplyWatch()", "flash(\u26A0\uFE0E dispatch failed (500), 3.5)"}));
}

TEST_F(AgentsSendTest, AnEngineOutOfReachFlashesThat) {
    MenuAgentsModel::Timings t = fast();
    // Short enough for the stalled request to time out well within the 5 seconds waitForFlash
    // allows.
    t.sendTimeoutMs = 300;
    auto impatient = makeModel(t);
    sim.override(QJsonObject{{"path", "/api/agents/a1/dispatch"}, {"stall", true}, {"times", 1}});
    // Called directly because the dispatch helper is tied to the fixture's own model, which keeps
    // its usual timings.
    impatient->dispatch("a1", "hi", {}, {}, std::nullopt, std::nullopt, std::nullopt, settings());
    ASSERT_TRUE(waitForFlash());
    EXPECT_EQ(notch.calls, (std::vector<std::string>{"stopReplyWatch()", kUnreachable}));

    sim.stop();
    for (int op = 0; op < 2; ++op) {
        // Without this, the second pass would be satisfied by the calls the first one left.
        notch.calls.clear();
        if (op == 0) dispatch("a1", "hi");
        else model->sendToConversation("a1", "slack", "t1", "hi", settings());
        ASSERT_TRUE(waitForFlash());
        EXPECT_EQ(notch.calls, (std::vector<std::string>{"stopReplyWatch()", kUnreachable}));
    }
}
