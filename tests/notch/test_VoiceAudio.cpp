/*
 * Tests the audio path of a voice message from device buffers to the WAV bytes. AudioConverter
 * turns a device's layout into 16 kHz mono 16-bit samples, buffer by buffer, with flush giving up
 * what it still holds; MicRecorder feeds it from an input, reports levels and returns the result
 * wrapped by WavWriter. Sine tones are used throughout because their length and rms can be worked
 * out beforehand: the length shows that no samples are lost, the rms that the signal survived.
 */
#include "notch/AudioConverter.h"
#include "notch/MicRecorder.h"
#include "notch/WavWriter.h"
#include "support/FakeAudioInput.h"

#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>

namespace {
// Reads at a byte offset into the header. WAV numbers are little-endian, so the conversion keeps
// the tests independent of the host's byte order.
quint32 u32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 u16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }

// Makes interleaved frames with the same sine value in each channel, so mixing down by averaging
// leaves the amplitude as it was. `count` is in frames: 48000 stereo float frames are 48000 × 2 ×
// 4 = 384000 bytes.
QByteArray frames(int count, int channels, QAudioFormat::SampleFormat sample, double hz, int rate, double amplitude) {
    const int bytes = QAudioFormat::Float == sample ? 4 : sample == QAudioFormat::Int32 ? 4 : sample == QAudioFormat::UInt8 ? 1 : 2;
    QByteArray out(count * channels * bytes, Qt::Uninitialized);
    char* at = out.data();
    for (int i = 0; i < count; ++i) {
        const double v = std::sin(2 * M_PI * hz * i / rate) * amplitude;
        for (int c = 0; c < channels; ++c, at += bytes) {
            switch (sample) {
            // Unsigned 8-bit audio has its zero at 128, so values from -1 to 1 land on 1 to 255.
            case QAudioFormat::UInt8: *at = char(quint8(std::lround(v * 127 + 128))); break;
            case QAudioFormat::Int16: qToLittleEndian(qint16(std::lround(v * 32767)), at); break;
            case QAudioFormat::Int32: qToLittleEndian(qint32(std::lround(v * 2147483647.0)), at); break;
            default: qToLittleEndian(float(v), at); break;
            }
        }
    }
    return out;
}

// The rms of 16-bit samples on a scale where full is 1. `from` and `to` count samples, not bytes;
// a negative or too large `to` means the end, and an empty range gives 0 instead of dividing by
// zero.
double rms(const QByteArray& pcm, qsizetype from = 0, qsizetype to = -1) {
    const qsizetype n = pcm.size() / 2;
    if (to < 0 || to > n) to = n;
    double sum = 0;
    for (qsizetype i = from; i < to; ++i) {
        const double s = qFromLittleEndian<qint16>(pcm.constData() + 2 * i) / 32768.0;
        sum += s * s;
    }
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

QAudioFormat formatOf(int rate, int channels, QAudioFormat::SampleFormat sample) {
    QAudioFormat f;
    f.setSampleRate(rate);
    f.setChannelCount(channels);
    f.setSampleFormat(sample);
    return f;
}
} // namespace

TEST(WavWriterTest, OneSecondHasTheHeaderByteForByte) {
    // Non-zero filler, so the comparison of the data part can't pass on bytes that were merely
    // cleared.
    const QByteArray pcm(32000, '\x01');
    const QByteArray wav = WavWriter::wrap(pcm);
    ASSERT_EQ(wav.size(), 32044);
    const QByteArray expected = QByteArray::fromHex("52494646" "247d0000" "57415645" "666d7420" "10000000" "0100" "0100"
                                                    "803e0000" "007d0000" "0200" "1000" "64617461" "007d0000");
    EXPECT_EQ(wav.left(44).toHex(), expected.toHex());
    // The size field at offset 4 leaves out itself and the four bytes before it: 44 - 8 + 32000 =
    // 32036. The one at offset 40 counts the samples alone.
    EXPECT_EQ(u32(wav, 4), 32036u);
    EXPECT_EQ(u32(wav, 40), 32000u);
    EXPECT_EQ(wav.mid(44), pcm);
}

TEST(WavWriterTest, SizesFollowTheSampleCount) {
    // Zero is a valid length and gives a bare 44-byte header. Offset 22 holds the channel count
    // and offset 24 the sample rate.
    for (int n : {0, 2, 12000, 12002}) {
        const QByteArray wav = WavWriter::wrap(QByteArray(n, '\0'));
        EXPECT_EQ(wav.size(), 44 + n);
        EXPECT_EQ(u32(wav, 4), quint32(36 + n));
        EXPECT_EQ(u32(wav, 40), quint32(n));
        EXPECT_EQ(u16(wav, 22), 1);
        EXPECT_EQ(u32(wav, 24), 16000u);
    }
}

// Rate, channels and sample format in; the recording's length out, and the tone kept.
TEST(AudioConverterTest, OneSecondOfAnyCommonLayoutBecomesSixteenThousandSamples) {
    struct Case { int rate; int channels; QAudioFormat::SampleFormat sample; };
    const Case cases[] = {
        {48000, 1, QAudioFormat::Int16}, {48000, 2, QAudioFormat::Float}, {44100, 2, QAudioFormat::Int16},
        {44100, 1, QAudioFormat::Int32}, {16000, 2, QAudioFormat::UInt8}, {16000, 1, QAudioFormat::Float},
        {22050, 1, QAudioFormat::Int16}, {8000, 1, QAudioFormat::Int16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels, format " << c.sample);
        AudioConverter converter(formatOf(c.rate, c.channels, c.sample));
        ASSERT_TRUE(converter.isValid());
        // As many frames as the rate, which is exactly one second whatever the layout.
        const QByteArray input = frames(c.rate, c.channels, c.sample, 440, c.rate, 0.5);
        QByteArray out;
        // In 4096-frame buffers, as a device hands them over, the last one partial.
        const int frameBytes = input.size() / c.rate;
        // The step is a whole number of frames, so no sample is split between buffers. At 48 kHz
        // this makes eleven full buffers and one of 2944 frames.
        for (qsizetype at = 0; at < input.size(); at += 4096 * frameBytes) out += converter.convert(input.mid(at, 4096 * frameBytes));
        // The length is right only with the flushed rest added to the converted buffers.
        out += converter.flush();
        EXPECT_EQ(out.size(), 32000);
        // A 440 Hz tone at half scale has an rms of about 0.354 wherever the filter has settled.
        EXPECT_NEAR(rms(out, 1000, 15000), 0.3536, 0.02);
    }
}

TEST(AudioConverterTest, TonesAboveTheNewNyquistFrequencyDoNotFoldBack) {
    // One rate is a whole multiple of 16000 and the other is not, so both kinds of ratio are
    // covered.
    for (int rate : {44100, 48000}) {
        SCOPED_TRACE(rate);
        AudioConverter converter(formatOf(rate, 1, QAudioFormat::Float));
        // 12 kHz would alias to 4 kHz without the low-pass; with it almost nothing is left.
        QByteArray out = converter.convert(frames(rate, 1, QAudioFormat::Float, 12000, rate, 0.5));
        out += converter.flush();
        // Passed on unfiltered, the tone would have an rms of about 0.354, more than thirty times
        // this bound.
        EXPECT_LT(rms(out, 1000, 15000), 0.01);
    }
}

TEST(AudioConverterTest, LengthsFollowTheRateRatio) {
    struct Case { int rate; int frames; int samples; };
    // ceil(frames × 16000 / rate)
    const Case cases[] = {{48000, 4096, 1366}, {44100, 4096, 1487}, {48000, 3, 1}, {44100, 44100 * 3, 48000}, {16000, 17, 17}};
    for (const Case& c : cases) {
        AudioConverter converter(formatOf(c.rate, 1, QAudioFormat::Int16));
        QByteArray out = converter.convert(frames(c.frames, 1, QAudioFormat::Int16, 300, c.rate, 0.2));
        out += converter.flush();
        EXPECT_EQ(out.size() / 2, c.samples) << c.rate << " Hz, " << c.frames << " frames";
    }
}

TEST(AudioConverterTest, AnUnknownLayoutConvertsNothing) {
    // A sample rate of 0 leaves no ratio to convert by, so the converter reports itself invalid
    // and returns nothing for any input.
    AudioConverter converter(formatOf(0, 1, QAudioFormat::Int16));
    EXPECT_FALSE(converter.isValid());
    EXPECT_TRUE(converter.convert(QByteArray(100, '\1')).isEmpty());
}

TEST(MicRecorderTest, LevelsOfSilenceFullScaleAndASeventhOfIt) {
    QByteArray square;
    for (int i = 0; i < 100; ++i) {
        const qint16 s = i % 2 ? 32767 : -32768;
        square.append(reinterpret_cast<const char*>(&s), 2);
    }
    EXPECT_DOUBLE_EQ(MicRecorder::level(QByteArray(200, '\0')), 0);
    EXPECT_DOUBLE_EQ(MicRecorder::level(QByteArray()), 0);
    // Seven times a full-scale rms would be about 7; the level is capped at 1.
    EXPECT_DOUBLE_EQ(MicRecorder::level(square), 1);
    // A constant of 1/7 of full scale has that rms: the level is full.
    QByteArray seventh;
    for (int i = 0; i < 100; ++i) {
        // Rounding up matters: 4682 × 7 / 32768 is just over 1 and gets capped, while 4681 would
        // stay just under it and miss the exact comparison.
        const qint16 s = qint16(std::ceil(32768.0 / 7));
        seventh.append(reinterpret_cast<const char*>(&s), 2);
    }
    EXPECT_DOUBLE_EQ(MicRecorder::level(seventh), 1);
    EXPECT_NEAR(MicRecorder::level(FakeAudioInput::tone(1600, 0.05)), 0.05 * 7 / std::sqrt(2.0), 0.01);
}

TEST(MicRecorderTest, ConvertsAFortyEightKilohertzDeviceAndKeepsTheTailDeliveredAtStop) {
    auto input = std::make_unique<FakeAudioInput>(48000, 2, QAudioFormat::Float);
    // The recorder takes ownership of the input, so this pointer is the way to go on feeding it.
    FakeAudioInput* fake = input.get();
    MicRecorder recorder(std::move(input));
    QList<qreal> levels;
    recorder.onLevel = [&](qreal level) { levels.append(level); };
    // start returns an optional error, so an empty result means it worked.
    ASSERT_FALSE(recorder.start());
    const QByteArray second = frames(48000, 2, QAudioFormat::Float, 440, 48000, 0.5);
    // Three quarters fed while recording, the last quarter still queued when it stops.
    fake->feed(second.left(second.size() * 3 / 4));
    // Handed over by the fake during stop, as a device may still deliver its last buffer then.
    // Three quarters of 48000 is 36000, so the cut falls between two frames.
    fake->tailOnStop = second.mid(second.size() * 3 / 4);
    const QByteArray wav = recorder.stop();
    EXPECT_EQ(wav.size(), 32044);
    EXPECT_EQ(wav.mid(44), recorder.pcm());
    // The first three quarters become samples 0 to 12000, so this window lies entirely in the tail
    // and would be missing if stop dropped it.
    EXPECT_NEAR(rms(recorder.pcm(), 13000, 15500), 0.3536, 0.02);
    ASSERT_FALSE(levels.isEmpty());
    // The tone's rms of 0.354 times 7 is well over 1, so the meter should be close to full.
    EXPECT_GT(levels.first(), 0.9);
    // A buffer after the stop changes nothing; the next start begins empty.
    fake->feed(second);
    EXPECT_EQ(recorder.pcm().size(), 32000);
    ASSERT_FALSE(recorder.start());
    EXPECT_TRUE(recorder.pcm().isEmpty());
}

TEST(MicRecorderTest, AMissingOrRefusingDeviceFailsToStart) {
    auto missing = std::make_unique<FakeAudioInput>();
    missing->device = false;
    MicRecorder none(std::move(missing));
    const auto noMic = none.start();
    ASSERT_TRUE(noMic);
    EXPECT_EQ(noMic->domain, "mic");
    EXPECT_EQ(noMic->code, 1);
    EXPECT_EQ(noMic->description, "no microphone");
    auto refusing = std::make_unique<FakeAudioInput>();
    refusing->refuse = true;
    MicRecorder refused(std::move(refusing));
    EXPECT_TRUE(refused.start());
    EXPECT_FALSE(refused.recording());
    // A device that reports a sample rate of 0 can't be converted from and is reported with the
    // same code as a missing one.
    auto zeroRate = std::make_unique<FakeAudioInput>(0);
    MicRecorder zero(std::move(zeroRate));
    const auto zeroMic = zero.start();
    ASSERT_TRUE(zeroMic);
    EXPECT_EQ(zeroMic->code, 1);
}
