/*
 * Drives a NotchController through whole voice messages and checks both what the engine simulator
 * received and what the notch state shows. Releasing the key posts the recording as a WAV and puts
 * the voice state into grace; the transcript is dispatched to the agent once the grace period is
 * over and the reply is in. A discard, a failure or an empty transcript ends in idle with a flash
 * text and no dispatch. Replies and timers run on the event loop, so checks after a release mostly
 * wait with qWaitFor. The agent roster is one shared model, which SetUp fills and TearDown empties
 * again.
 */
#include "agents/MenuAgentsModel.h"
#include "notch/MicRecorder.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"
#include "notch/WavWriter.h"
#include "support/RosterAgent.h"
#include "support/EngineSim.h"
#include "support/FakeAudioInput.h"
#include "support/TestSettings.h"
#include "StoredDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

// Voice messages from the held key to the engine's transcription and the message it becomes,
// with a microphone of the tests' own and the engine simulator over loopback HTTP.
namespace {

class NotchVoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.start());
        settings = std::make_unique<TestSettings>(sim.baseURLString());
        controller = std::make_unique<NotchController>(defaults.get());
        // The first value is the grace period in milliseconds, and the waits of 600 and 700 ms
        // further down are chosen to outlast it. The last one, 1,048,576, is the size a
        // transcription reply must not exceed.
        controller->setVoiceTimings({300, 5000, 1 << 20});
        auto input = std::make_unique<FakeAudioInput>();
        // The pointer has to be taken before the move, because the controller's recorder owns the
        // input from then on.
        mic = input.get();
        controller->mic().setInput(std::move(input));
        // Instead of opening any system settings, the opener notes which permission was asked for,
        // so a test can count the calls.
        controller->setPermissionSettingsOpener([this](NotchPermission p) { opened.append(p); return true; });
        controller->start(settings->settings.get());
        MenuAgentsModel::shared()->setAgents({rosterAgent("a1", "Scout"), rosterAgent("a 2/x", "Pilot")});
        MenuAgentsModel::shared()->setOnTopId("a1");
        // Start and the roster change may have asked the engine for things already; clearing the
        // log lets tests index requests from 0.
        sim.clearRequests();
    }
    void TearDown() override {
        // The controller goes first, so it no longer reacts when the shared model is emptied. From
        // here on `mic` points to nothing.
        controller.reset();
        MenuAgentsModel::shared()->setOnTopId(QString());
        MenuAgentsModel::shared()->setAgents({});
    }
    NotchState& state() { return *controller->state(); }
    QString flashText() { return state().flash().value_or(QString()); }
    // Records `bytes` of samples at the given level, then lets go of the key.
    void record(int sampleBytes, double amplitude) {
        // The argument is in bytes but the tone is counted in 16-bit samples, hence the halving:
        // 16000 bytes are 8000 samples, half a second at 16 kHz. A failed ASSERT leaves only this
        // helper, not the test that called it.
        controller->startVoice();
        ASSERT_EQ(state().voice(), VoiceState::recording);
        mic->feed(FakeAudioInput::tone(sampleBytes / 2, amplitude));
        controller->endVoice();
    }
    void answer(const QJsonObject& transcription) { sim.setState({{"transcription", transcription}}); }
    // Returns whatever had arrived when the wait ended, even if that is fewer than `count`, so
    // callers check the size themselves before indexing. The wait keeps the event loop running,
    // which the controller needs to send anything at all.
    QJsonArray waitFor(const QString& path, int count, int ms = 5000) {
        QJsonArray found;
        (void)QTest::qWaitFor([&] { return (found = sim.requests(path)).size() >= count; }, ms);
        return found;
    }
    // Idle alone is not enough, and a flash left from an earlier recording would count as the new
    // one. Tests that record repeatedly therefore clear the flash before each recording.
    bool waitIdleWithFlash() {
        return QTest::qWaitFor([&] { return state().voice() == VoiceState::idle && state().flash(); }, 8000);
    }

    // Members are destroyed in reverse order, so the controller goes before the settings, defaults
    // and simulator it works with.
    EngineSim sim;
    StoredDefaults defaults{QJsonObject{}};
    std::unique_ptr<TestSettings> settings;
    std::unique_ptr<NotchController> controller;
    // Not owned; valid only as long as the controller lives.
    FakeAudioInput* mic = nullptr;
    QList<NotchPermission> opened;
};

} // namespace

// The agent in the query and in the dispatch path is the on-top one from SetUp, as no reply target
// is set. The body is 44 header bytes plus the 16000 recorded ones, and the transcript loses its
// surrounding blanks and newline before it is sent.
TEST_F(NotchVoiceTest, TheTranscriptGoesAsTheMessageAndTheEngineGetsTheWavUnchanged) {
    answer({{"text", "  book the room for three \n"}});
    record(16000, 0.3);
    EXPECT_EQ(state().voice(), VoiceState::grace);
    EXPECT_EQ(state().voiceLevel(), 0);
    EXPECT_EQ(state().mode(), NotchMode::input);

    const QJsonArray posted = waitFor("/api/voice/transcribe", 1);
    ASSERT_EQ(posted.size(), 1);
    const QJsonObject request = posted.at(0).toObject();
    EXPECT_EQ(request.value("headers")["content-type"].toString(), "audio/wav");
    EXPECT_EQ(request.value("query").toString(), "agent=a1");
    const QByteArray body = QByteArray::fromBase64(request.value("bodyBase64").toString().toLatin1());
    EXPECT_EQ(body.size(), 16044);
    EXPECT_EQ(body, WavWriter::wrap(controller->mic().pcm()));

    const QJsonArray sent = waitFor("/api/agents/a1/dispatch", 1);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(sent.at(0)["body"].toString().toUtf8())["text"].toString(), "book the room for three");
    EXPECT_EQ(state().voice(), VoiceState::idle);
}

// A recording stops at its length limit, keeps what was recorded up to it and goes as a release
// of the key would send it.
TEST_F(NotchVoiceTest, ARecordingStopsAtItsLimitAndSendsWhatItHolds) {
    // The fourth value is the length limit in milliseconds. Three feeds of 8000 samples make
    // 24000, of which the first 16000, or 32000 bytes, are kept.
    controller->setVoiceTimings({300, 5000, 1 << 20, 1000});
    answer({{"text", "the long one"}});
    controller->startVoice();
    ASSERT_EQ(state().voice(), VoiceState::recording);
    for (int i = 0; i < 3; ++i) mic->feed(FakeAudioInput::tone(8000, 0.3)); // 1.5 s
    // No endVoice here: the limit itself has to move the state on, and it is reported through the
    // event loop rather than inside feed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().voice() == VoiceState::grace; }, 5000));
    EXPECT_EQ(flashText(), "voice message stopped at 1 s — sending what was recorded");
    mic->feed(FakeAudioInput::tone(8000, 0.3));
    EXPECT_EQ(controller->mic().pcm().size(), 32000) << "one second of samples, nothing past the limit";

    const QJsonArray posted = waitFor("/api/voice/transcribe", 1);
    ASSERT_EQ(posted.size(), 1);
    const QByteArray body = QByteArray::fromBase64(posted.at(0)["bodyBase64"].toString().toLatin1());
    EXPECT_EQ(body.size(), 32044);
    const QJsonArray sent = waitFor("/api/agents/a1/dispatch", 1);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(sent.at(0)["body"].toString().toUtf8())["text"].toString(), "the long one");

    // The next recording starts with the limit anew.
    controller->startVoice();
    ASSERT_EQ(state().voice(), VoiceState::recording);
    // Half a second is under the limit by itself, but would be over it if the samples of the
    // previous recording still counted.
    mic->feed(FakeAudioInput::tone(8000, 0.3));
    QCoreApplication::processEvents(); // a limit reached would have been told by now
    EXPECT_EQ(state().voice(), VoiceState::recording);
    EXPECT_EQ(controller->mic().pcm().size(), 16000);
    controller->cancelVoice(true);
}

TEST_F(NotchVoiceTest, TooShortARecordingIsDroppedWithTheHoldHint) {
    // 12,000 sample bytes make a WAV of 12,044: a tap on the key, not a message.
    record(12000, 0.3);
    EXPECT_EQ(state().voice(), VoiceState::idle);
    EXPECT_EQ(flashText(), "hold Ctrl+Alt+V to record a voice message");
    // 12,002 sample bytes go on to the engine.
    record(12002, 0.3);
    EXPECT_EQ(state().voice(), VoiceState::grace);
    EXPECT_EQ(waitFor("/api/voice/transcribe", 1).size(), 1);
    // The first logged request is the 12,002-byte recording, which also shows that the dropped one
    // was never posted.
    EXPECT_EQ(QByteArray::fromBase64(sim.requests("/api/voice/transcribe").at(0).toObject().value("bodyBase64").toString().toLatin1()).size(),
              12046);
}

TEST_F(NotchVoiceTest, AnEmptyTranscriptIsToldApartByHowLoudTheRecordingWas) {
    // A sine's rms is its amplitude divided by √2, so the amplitude for a wanted level is level /
    // 7 × √2. For 0.04 that is about 0.0081.
    struct Case { QJsonObject reply; double amplitude; QString flash; };
    // A tone's level is 7 × its rms: 0.04 and 0.05 peaks come from these amplitudes.
    const double peak004 = 0.04 / 7 * std::sqrt(2.0), peak006 = 0.06 / 7 * std::sqrt(2.0);
    // The first two rows differ only in loudness, which decides between blaming the microphone and
    // blaming the words. An error status shows the engine's own error text if there is one, as
    // with 422, and otherwise the status number, as with 500. A 201 without text counts as an
    // empty transcript.
    const Case cases[] = {
        {{{"text", "   "}}, peak004, "⚠︎ mic heard only silence — check input device & volume (Settings › Sound)"},
        {{{"text", "   "}}, peak006, "⚠︎ couldn't make out any words — try again"},
        {{{"status", 500}}, 0.3, "⚠︎ transcription failed — STT returned 500"},
        {{{"status", 422}, {"error", "audio too long"}}, 0.3, "⚠︎ transcription failed — audio too long"},
        {{{"status", 201}}, 0.0, "⚠︎ mic heard only silence — check input device & volume (Settings › Sound)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flash.toStdString());
        answer(c.reply);
        // Without this the wait below could be satisfied by the previous row's flash.
        state().setFlash(std::nullopt);
        record(16000, c.amplitude);
        ASSERT_TRUE(waitIdleWithFlash());
        EXPECT_EQ(flashText(), c.flash);
    }
    EXPECT_TRUE(sim.requests("/api/agents/a1/dispatch").isEmpty());
}

TEST_F(NotchVoiceTest, AnUnreachableOrOverlongTranscriptionFails) {
    // 1,100,000 characters are more than the 1,048,576 allowed in SetUp, so the reply fails
    // although its status is fine.
    answer({{"text", QString(1100000, 'x')}});
    record(16000, 0.3);
    ASSERT_TRUE(waitIdleWithFlash());
    EXPECT_TRUE(flashText().startsWith("⚠︎ transcription failed — ")) << flashText().toStdString();
    // With the simulator gone the post finds no server. Only the start of the message is compared,
    // since the rest depends on the kind of failure.
    sim.stop();
    state().setFlash(std::nullopt);
    record(16000, 0.3);
    ASSERT_TRUE(waitIdleWithFlash());
    EXPECT_TRUE(flashText().startsWith("⚠︎ transcription failed — ")) << flashText().toStdString();
}

TEST_F(NotchVoiceTest, DiscardingDuringTheGracePeriodSendsNothingEvenWhenTheTextIsBack) {
    answer({{"text", "never sent"}});
    record(16000, 0.3);
    ASSERT_EQ(waitFor("/api/voice/transcribe", 1).size(), 1);
    // Long enough for the reply to come back, yet well inside the 300 ms grace period, so the
    // discard meets a transcript that is ready to go.
    QTest::qWait(100);
    controller->cancelVoice(false);
    EXPECT_EQ(state().voice(), VoiceState::idle);
    EXPECT_EQ(flashText(), "voice message discarded");
    // Outlasts the grace period, so a timer the discard had left running would have dispatched by
    // now.
    QTest::qWait(600);
    EXPECT_TRUE(sim.requests("/api/agents/a1/dispatch").isEmpty());
    EXPECT_EQ(state().voice(), VoiceState::idle);
}

TEST_F(NotchVoiceTest, ASlowEngineKeepsTheMessageWaitingPastTheGracePeriod) {
    answer({{"text", "late but here"}, {"delayMs", 1200}});
    record(16000, 0.3);
    // At 600 ms the grace period is over but the reply, delayed by 1200 ms, is not in; the state
    // must stay in grace until it is.
    QTest::qWait(600);
    EXPECT_EQ(state().voice(), VoiceState::grace);
    ASSERT_EQ(waitFor("/api/agents/a1/dispatch", 1).size(), 1);
    EXPECT_EQ(state().voice(), VoiceState::idle);
}

TEST_F(NotchVoiceTest, TheReplyTargetNamesTheAgentAndNoAgentMeansNoQuery) {
    NotchPresenceItem target;
    // The space and the slash in this id have to be percent-encoded, or the query would not carry
    // the id intact.
    target.agentId = "a 2/x";
    target.text = "which room?";
    // An empty text ends the message with a flash and without a dispatch, which gives the test a
    // clear point to wait for.
    answer({{"text", ""}});
    controller->toggleVoice(QVariant::fromValue(target));
    EXPECT_EQ(state().replyTo(), target);
    mic->feed(FakeAudioInput::tone(8000, 0.3));
    // The same control ends the recording.
    controller->toggleVoice();
    ASSERT_EQ(waitFor("/api/voice/transcribe", 1).size(), 1);
    EXPECT_EQ(sim.requests("/api/voice/transcribe").at(0).toObject().value("query").toString(), "agent=a%202%2Fx");
    // The next recording can't start before this one is idle, because a start during grace is
    // ignored.
    ASSERT_TRUE(waitIdleWithFlash());

    MenuAgentsModel::shared()->setOnTopId(QString());
    MenuAgentsModel::shared()->setAgents({});
    // The reply target would still name an agent even with the roster empty, so it has to be
    // cleared as well.
    state().setReplyTo(std::nullopt);
    sim.clearRequests();
    record(16000, 0.3);
    ASSERT_EQ(waitFor("/api/voice/transcribe", 1).size(), 1);
    EXPECT_EQ(sim.requests("/api/voice/transcribe").at(0).toObject().value("query").toString(), "");
}

TEST_F(NotchVoiceTest, EndingWithoutARecordingDoesNothingAndAStartDuringGraceIsIgnored) {
    controller->endVoice();
    EXPECT_EQ(state().voice(), VoiceState::idle);
    EXPECT_FALSE(state().flash());
    // The delay keeps the message in grace while the second start is tried.
    answer({{"text", "x"}, {"delayMs", 800}});
    record(16000, 0.3);
    const int starts = mic->starts;
    controller->startVoice();
    EXPECT_EQ(mic->starts, starts);
    EXPECT_EQ(state().voice(), VoiceState::grace);
}

// The two failures are told apart: a missing device only flashes, while a device that refuses to
// start raises the permission card. Opening the settings takes the card down, so a second call has
// nothing to open.
TEST_F(NotchVoiceTest, NoDeviceFlashesAndARefusingOneRaisesTheMicrophoneCard) {
    mic->device = false;
    controller->startVoice();
    EXPECT_EQ(flashText(), "⚠︎ no microphone on this computer");
    EXPECT_FALSE(state().permission());
    mic->device = true;
    mic->refuse = true;
    controller->startVoice();
    EXPECT_EQ(state().voice(), VoiceState::idle);
    // ASSERT rather than EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(state().permission());
    EXPECT_EQ(*state().permission(), NotchPermission::microphone);
    controller->openPermissionSettings();
    EXPECT_EQ(opened, QList<NotchPermission>{NotchPermission::microphone});
    EXPECT_FALSE(state().permission());
    // Without a card the button opens nothing.
    controller->openPermissionSettings();
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(NotchVoiceTest, TheLevelMeterFollowsTheMicrophoneAndTheDiscardStopsIt) {
    controller->startVoice();
    mic->feed(FakeAudioInput::tone(1600, 0.1));
    // Seven times the rms of a 0.1 tone: 0.1 × 7 / √2 is about 0.495. After a single buffer the
    // peak is that same level.
    EXPECT_NEAR(state().voiceLevel(), 0.1 * 7 / std::sqrt(2.0), 0.02);
    EXPECT_NEAR(controller->voicePeak(), state().voiceLevel(), 1e-9);
    controller->cancelVoice(false);
    EXPECT_FALSE(mic->running);
    EXPECT_EQ(state().voiceLevel(), 0);
    EXPECT_EQ(flashText(), "voice message discarded");
}

// applyKeyRules returns true for a key it keeps from the panel. Delete depends on the state: it
// does nothing while recording but discards during grace, whereas Escape already discards while
// recording.
TEST_F(NotchVoiceTest, KeysAreHeldBackWhileRecordingAndEscapeOrDeleteDiscard) {
    controller->startVoice();
    // Delete while recording is held back and discards nothing; Escape discards.
    EXPECT_TRUE(controller->applyKeyRules(Qt::Key_Backspace, Qt::NoModifier));
    EXPECT_EQ(state().voice(), VoiceState::recording);
    EXPECT_TRUE(controller->applyKeyRules(Qt::Key_A, Qt::NoModifier));
    EXPECT_TRUE(controller->applyKeyRules(Qt::Key_Escape, Qt::NoModifier));
    EXPECT_EQ(state().voice(), VoiceState::idle);
    EXPECT_FALSE(mic->running);
    EXPECT_EQ(flashText(), "voice message discarded");

    answer({{"text", "never sent"}});
    state().setFlash(std::nullopt);
    record(16000, 0.3);
    ASSERT_EQ(state().voice(), VoiceState::grace);
    EXPECT_TRUE(controller->applyKeyRules(Qt::Key_Backspace, Qt::NoModifier));
    EXPECT_EQ(state().voice(), VoiceState::idle);
    EXPECT_EQ(flashText(), "voice message discarded");
    // Outlasts the grace period, to show that the discarded message is not sent later.
    QTest::qWait(700);
    EXPECT_TRUE(sim.requests("/api/agents/a1/dispatch").isEmpty());
    // Once idle, keys go on to the panel again.
    EXPECT_FALSE(controller->applyKeyRules(Qt::Key_A, Qt::NoModifier));
}
