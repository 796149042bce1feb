#pragma once
#include "platform/AudioInput.h"

#include <QAudioFormat>
#include <QByteArray>
#include <cmath>

// A microphone of the tests' own: it delivers the buffers a test feeds it, in the format the test
// chose, and on stop the tail it was given for that moment.
class FakeAudioInput : public AudioInput {
public:
    explicit FakeAudioInput(int rate = 16000, int channels = 1, QAudioFormat::SampleFormat sample = QAudioFormat::Int16) {
        format_.setSampleRate(rate);
        format_.setChannelCount(channels);
        format_.setSampleFormat(sample);
    }
    bool device = true;
    bool refuse = false;
    bool running = false;
    int starts = 0;
    QByteArray tailOnStop;

    bool hasDevice() const override { return device; }
    bool start(QString* error) override {
        ++starts;
        if (refuse || !device) {
            if (error) *error = device ? QStringLiteral("the microphone did not start") : QStringLiteral("no microphone");
            return false;
        }
        running = true;
        return true;
    }
    QAudioFormat format() const override { return format_; }
    void stop() override {
        if (!running) return;
        if (!tailOnStop.isEmpty()) Q_EMIT captured(tailOnStop);
        running = false;
    }
    void feed(const QByteArray& bytes) {
        if (running) Q_EMIT captured(bytes);
    }

    // Mono 16-bit samples of a sine at `amplitude` of full scale.
    static QByteArray tone(int frames, double amplitude = 0.5, int rate = 16000, double hz = 440) {
        QByteArray out(frames * 2, Qt::Uninitialized);
        for (int i = 0; i < frames; ++i) {
            const auto s = qint16(std::lround(std::sin(2 * M_PI * hz * i / rate) * amplitude * 32767));
            out[2 * i] = char(s & 0xff);
            out[2 * i + 1] = char((s >> 8) & 0xff);
        }
        return out;
    }

private:
    QAudioFormat format_;
};
