#include "agents/MenuAgentsModel.h"
#include "notch/MicRecorder.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"
#include "notch/WavWriter.h"
#include "support/EngineSim.h"
#include "support/TestSettings.h"
#include "support/TimerTicks.h"
#include "notch/StoredDefaults.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMediaDevices>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>

// The real microphone and speaker: Qt Multimedia on the run's private sound server, whose null
// sink's monitor is the default source. What a test plays into the sink is what the recorder hears.
namespace {

QString pactl(const QStringList& args) {
    QProcess p;
    p.start("pactl", args);
    if (!p.waitForFinished(5000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool soundServerUp() { return !pactl({"info"}).isEmpty(); }

double rms(const QByteArray& pcm, qsizetype from, qsizetype to) {
    to = std::min(to, pcm.size() / 2);
    double sum = 0;
    for (qsizetype i = from; i < to; ++i) {
        const double s = qFromLittleEndian<qint16>(pcm.constData() + 2 * i) / 32768.0;
        sum += s * s;
    }
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

// A 440 Hz tone at half scale, as a WAV file for the sound server's own player.
QString toneFile(const QTemporaryDir& dir, double seconds) {
    QByteArray pcm;
    const int n = int(seconds * 16000);
    for (int i = 0; i < n; ++i) {
        char bytes[2];
        qToLittleEndian(qint16(std::lround(std::sin(2 * M_PI * 440 * i / 16000.0) * 16000)), bytes);
        pcm.append(bytes, 2);
    }
    const QString path = dir.filePath("tone.wav");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(WavWriter::wrap(pcm));
    return path;
}

MenuAgent agent(const QString& id) {
    MenuAgent a;
    a.id = id;
    a.displayName = id;
    a.status = "ready";
    return a;
}

class SoundServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!soundServerUp()) {
            // The test session started one: that it went away is a fault, not a machine without sound.
            if (qEnvironmentVariableIsSet("ONDREL_TEST_SOUND_SERVER")) FAIL() << "the test session's sound server stopped answering";
            GTEST_SKIP() << "no sound server answers (pactl info failed): scripts/test starts one where pulseaudio is installed";
        }
        ASSERT_FALSE(QMediaDevices::defaultAudioInput().isNull());
    }
    void TearDown() override {
        if (player.state() != QProcess::NotRunning) {
            player.kill();
            player.waitForFinished(3000);
        }
    }
    // The tone plays into the sink until the sound server has it as a stream.
    void playTone(double seconds) {
        player.start("paplay", {toneFile(dir, seconds)});
        ASSERT_TRUE(player.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([] { return !pactl({"list", "short", "sink-inputs"}).trimmed().isEmpty(); }, 5000));
    }

    QTemporaryDir dir;
    QProcess player;
};

class VoiceOnTheSoundServerTest : public SoundServerTest {
protected:
    void SetUp() override {
        SoundServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(sim.start());
        settings = std::make_unique<TestSettings>(sim.baseURLString());
        controller = std::make_unique<NotchController>(defaults.get());
        controller->setVoiceTimings({300, 10000, 1 << 20});
        controller->setPointerSource([] { return QPointF(-5000, -5000); });
        controller->start(settings->settings.get());
        MenuAgentsModel::shared()->setAgents({agent("a1")});
        MenuAgentsModel::shared()->setOnTopId("a1");
        sim.clearRequests();
    }
    void TearDown() override {
        controller.reset();
        MenuAgentsModel::shared()->setOnTopId(QString());
        MenuAgentsModel::shared()->setAgents({});
        SoundServerTest::TearDown();
    }
    NotchState& state() { return *controller->state(); }
    // A reply of five words spoken at 0.4 s each: two seconds of tone from the simulator.
    NotchPresenceItem speakFiveWords() {
        state().setSpeakOn(true);
        sim.setState({{"say", QJsonObject{{"secondsPerWord", 0.4}}}});
        NotchPresenceItem item;
        item.agentId = "a1";
        item.text = "one two three four five";
        item.kind = NotchPresenceItem::Kind::reply;
        controller->present(item);
        return item;
    }
    void recordAboutASecond() {
        controller->startVoice();
        ASSERT_EQ(state().voice(), VoiceState::recording);
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller->mic().pcm().size() >= 32000; }, 5000));
        controller->endVoice();
    }
    QByteArray transcribedBody() {
        (void)QTest::qWaitFor([&] { return !sim.requests("/api/voice/transcribe").isEmpty(); }, 10000);
        const QJsonArray posted = sim.requests("/api/voice/transcribe");
        if (posted.isEmpty()) return {};
        return QByteArray::fromBase64(posted.at(0).toObject().value("bodyBase64").toString().toLatin1());
    }

    EngineSim sim;
    StoredDefaults defaults{QJsonObject{}};
    std::unique_ptr<TestSettings> settings;
    std::unique_ptr<NotchController> controller;
};

} // namespace

TEST_F(SoundServerTest, ASecondOfToneRecordsAsSixteenKilohertzMonoWav) {
    playTone(4);
    MicRecorder recorder;
    ASSERT_TRUE(recorder.hasInputDevice());
    ASSERT_FALSE(recorder.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.pcm().size() >= 32000; }, 5000));
    const QByteArray wav = recorder.stop();
    const qsizetype n = recorder.pcm().size();
    // At least the second asked for, and at most one more buffer of the device.
    EXPECT_GE(n, 32000);
    EXPECT_LT(n, 32000 + 16000);
    EXPECT_EQ(n % 2, 0);
    EXPECT_EQ(wav.size(), 44 + n);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(36 + n));
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 22), 1);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 16000u);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), quint32(n));
    EXPECT_EQ(wav.mid(44), recorder.pcm());
    // The tone, not silence: half scale through the sink and its monitor.
    EXPECT_GT(rms(recorder.pcm(), 4000, 16000), 0.1);
}

TEST_F(VoiceOnTheSoundServerTest, AToneIsTranscribedFromTheBytesRecordedAndItsTextIsSent) {
    sim.setState({{"transcription", QJsonObject{{"text", "meet at noon"}}}});
    playTone(4);
    recordAboutASecond();
    const QByteArray body = transcribedBody();
    ASSERT_FALSE(body.isEmpty());
    EXPECT_EQ(body, WavWriter::wrap(controller->mic().pcm()));
    EXPECT_GT(rms(body.mid(44), 4000, 16000), 0.1);
    EXPECT_GT(controller->voicePeak(), 0.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sim.requests("/api/agents/a1/dispatch").isEmpty(); }, 10000));
    const QJsonObject sent = QJsonDocument::fromJson(
        sim.requests("/api/agents/a1/dispatch").at(0).toObject().value("body").toString().toUtf8()).object();
    EXPECT_EQ(sent.value("text").toString(), "meet at noon");
}

TEST_F(VoiceOnTheSoundServerTest, SilenceEndsInTheSilenceFlash) {
    sim.setState({{"transcription", QJsonObject{{"text", ""}}}});
    recordAboutASecond();
    const QByteArray body = transcribedBody();
    ASSERT_EQ(body.size(), 44 + controller->mic().pcm().size());
    EXPECT_LT(rms(body.mid(44), 0, 16000), 0.001);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().voice() == VoiceState::idle && state().flash(); }, 10000));
    EXPECT_EQ(*state().flash(), "⚠︎ mic heard only silence — check input device & volume (Settings › Sound)");
    EXPECT_TRUE(sim.requests("/api/agents/a1/dispatch").isEmpty());
}

TEST_F(VoiceOnTheSoundServerTest, ASpokenReplyPlaysIntoTheSinkWithItsWordsInStep) {
    const NotchPresenceItem item = speakFiveWords();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().speaking(); }, 10000));
    EXPECT_TRUE(state().teleActive());
    // The sound server has this process's stream on the null sink while it speaks.
    const QString ours = QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QString inputs = pactl({"list", "sink-inputs"});
        return inputs.contains(ours) && inputs.contains("Sink: 0");
    }, 3000)) << pactl({"list", "sink-inputs"}).toStdString();
    int last = 0;
    bool sawMiddle = false;
    while (state().speaking()) {
        QMediaPlayer* speech = controller->speechPlayer();
        const int count = state().teleCount();
        EXPECT_GE(count, last);
        if (speech && speech->playbackState() == QMediaPlayer::PlayingState) {
            const double t = speech->position() / 1000.0;
            // The word begun at t, give or take the 50 ms of a tick and one word.
            const int expected = std::min(5, int(std::floor(t / 0.4)) + 1);
            EXPECT_LE(std::abs(count - expected), 1) << "at " << t << " s";
            if (count >= 2 && count <= 4) sawMiddle = true;
        }
        last = count;
        QTest::qWait(40);
        if (last == 5 && !state().speaking()) break;
    }
    EXPECT_TRUE(sawMiddle);
    EXPECT_EQ(state().teleCount(), 5);
    EXPECT_FALSE(state().speaking());
    // The pill stays after its speech: at least 30 s in all.
    EXPECT_EQ(state().presence(), item);
}

// The word sync wakes when a word is due and when the audio ends, where a sync polling the player
// every 50 ms woke some forty times over the two seconds. A busy sound server may hold the audio
// back a while; the sync then waits again for the word ahead, so it still wakes no more than once
// a word and once every 150 ms the speech lasts.
TEST_F(VoiceOnTheSoundServerTest, ASpokenReplyWakesOnlyForItsWords) {
    speakFiveWords();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().speaking(); }, 10000));
    TimerTicks ticks(controller->speech());
    QElapsedTimer speech;
    speech.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().speaking(); }, 10000));
    EXPECT_EQ(state().teleCount(), 5);
    EXPECT_LE(ticks.count(), 5 + speech.elapsed() / 150)
        << "word-sync ticks in " << speech.elapsed() << " ms, after " << ticks.intervals().toStdString() << " ms";
}

TEST_F(VoiceOnTheSoundServerTest, SpeechThePlayerCannotPlayLeavesThePillAsItIs) {
    state().setSpeakOn(true);
    // Valid Base64 of bytes that are no audio at all.
    sim.setState({{"say", QJsonObject{{"audio", QString::fromLatin1(QByteArray(4000, 'z').toBase64())}}}});
    NotchPresenceItem item;
    item.agentId = "a1";
    item.text = "short and sweet";
    item.kind = NotchPresenceItem::Kind::reply;
    controller->present(item);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sim.requests("/api/agents/a1/say").isEmpty(); }, 5000));
    // The player gives up on the bytes: no speech, and no teleprompter in its place.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller->speechPlayer(); }, 8000));
    QTest::qWait(300);
    EXPECT_FALSE(state().speaking());
    EXPECT_FALSE(state().teleActive());
    EXPECT_EQ(state().presence(), item);
}
