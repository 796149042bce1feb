#pragma once
#include <QAudioFormat>
#include <QByteArray>
#include <vector>

// Turns captured audio of any layout Qt delivers (unsigned 8-bit, signed 16- or 32-bit, float;
// any channel count and rate) into the recording format: signed 16-bit little-endian mono at
// 16,000 Hz. Channels are averaged. Another rate is resampled through a windowed-sinc low-pass
// whose cut-off lies below both rates' Nyquist frequency, so nothing above 8 kHz folds back into
// the voice band when a 44.1 or 48 kHz device is decimated.
class AudioConverter {
public:
    static constexpr int kOutputRate = 16000;

    explicit AudioConverter(const QAudioFormat& input);
    bool isValid() const { return valid_; }

    // The output samples the bytes given complete; the filter holds back a few until later input
    // (or flush) covers their window. A partial frame at the end waits for the next call.
    QByteArray convert(const QByteArray& bytes);
    // The samples still held back, as if the input ended in silence: after it, N input frames at
    // rate R have given ceil(N × 16000 / R) output samples in all.
    QByteArray flush();

private:
    float sampleAt(const char* frame, int channel) const;
    void resampleAvailable(bool ending, QByteArray& out);
    float filtered(double position) const;

    QAudioFormat format_;
    bool valid_ = false;
    int bytesPerSample_ = 0;
    int bytesPerFrame_ = 0;
    QByteArray partial_;
    // Mono input not yet behind every output sample's window; history_[0] is input frame base_.
    std::vector<float> history_;
    qint64 base_ = 0;
    qint64 inputFrames_ = 0;
    qint64 outputCount_ = 0;
    double step_ = 1;       // input frames per output sample
    double cutoff_ = 0.5;   // in cycles per input frame
    int halfWidth_ = 0;     // input frames either side of an output sample
};
