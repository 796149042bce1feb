/*
 * Reduces captured frames to mono floats and computes each 16,000 Hz output sample from the input
 * around its position. convert() collects bytes in partial_, moves whole frames to history_ and
 * lets resampleAvailable() emit the outputs whose window is covered; flush() emits the rest.
 * Positions are counted in input frames from the start of the recording, and base_ turns them into
 * indexes of history_, so the two must change together.
 */
#include "notch/AudioConverter.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
// Zero crossings of the sinc on either side of the centre, counted at the lower of the two rates.
constexpr int kLobes = 16;
// The pass band ends this far below the lower Nyquist frequency, leaving room for the roll-off.
constexpr double kCutoffShare = 0.45;

// Full scale is 32768, so an input of 1.0 lands one past the largest qint16. The clamp makes it
// 32767, and louder input saturates instead of wrapping round.
qint16 toSample(float value) {
    const float scaled = std::round(value * 32768.0f);
    return qint16(std::clamp(scaled, -32768.0f, 32767.0f));
}

// Blackman window over [-1, 1].
double window(double x) {
    if (x <= -1 || x >= 1) return 0;
    const double t = (x + 1) / 2;
    return 0.42 - 0.5 * std::cos(2 * kPi * t) + 0.08 * std::cos(4 * kPi * t);
}
} // namespace

AudioConverter::AudioConverter(const QAudioFormat& input) : format_(input) {
    bytesPerSample_ = input.bytesPerSample();
    bytesPerFrame_ = input.bytesPerFrame();
    // convert() divides by bytesPerFrame_ and by the channel count, so a format that fails here
    // leaves convert() and flush() returning nothing.
    valid_ = input.sampleRate() > 0 && input.channelCount() > 0 && bytesPerSample_ > 0 &&
             input.sampleFormat() != QAudioFormat::Unknown;
    if (!valid_) return;
    const double rate = input.sampleRate();
    step_ = rate / kOutputRate;
    const double lower = std::min(rate, double(kOutputRate));
    // At 48,000 Hz this is 0.45 × 16000 / 48000 = 0.15 cycles per input frame, or 7,200 Hz, and
    // the half width is 16 × 3 = 48 frames. When the rates are equal the half width is 0, which
    // filtered() takes as a plain copy.
    cutoff_ = kCutoffShare * lower / rate;
    halfWidth_ = rate == kOutputRate ? 0 : int(std::ceil(kLobes * rate / lower));
}

// Scales a sample to the range -1 to 1. Unsigned 8-bit audio has its silence at 128, so that is
// subtracted first: 0 gives -1 and 128 gives 0.
float AudioConverter::sampleAt(const char* frame, int channel) const {
    const char* at = frame + channel * bytesPerSample_;
    switch (format_.sampleFormat()) {
    case QAudioFormat::UInt8: return (quint8(*at) - 128) / 128.0f;
    case QAudioFormat::Int16: return qFromLittleEndian<qint16>(at) / 32768.0f;
    case QAudioFormat::Int32: return float(qFromLittleEndian<qint32>(at) / 2147483648.0);
    case QAudioFormat::Float: return qFromLittleEndian<float>(at);
    default: return 0;
    }
}

QByteArray AudioConverter::convert(const QByteArray& bytes) {
    QByteArray out;
    if (!valid_) return out;
    partial_.append(bytes);
    const qsizetype frames = partial_.size() / bytesPerFrame_;
    const int channels = format_.channelCount();
    history_.reserve(history_.size() + frames);
    for (qsizetype i = 0; i < frames; ++i) {
        const char* frame = partial_.constData() + i * bytesPerFrame_;
        float sum = 0;
        for (int c = 0; c < channels; ++c) sum += sampleAt(frame, c);
        history_.push_back(sum / channels);
    }
    // Less than one frame is left over. With 4-byte frames, 10 bytes give two frames and leave 2
    // bytes for the next call to complete.
    partial_.remove(0, frames * bytesPerFrame_);
    inputFrames_ += frames;
    resampleAvailable(false, out);
    return out;
}

QByteArray AudioConverter::flush() {
    QByteArray out;
    if (!valid_) return out;
    partial_.clear();
    resampleAvailable(true, out);
    history_.clear();
    // history_ is now empty, so base_ moves past all input seen to keep history_[0] and base_
    // naming the same frame.
    base_ = inputFrames_;
    return out;
}

// One output sample at a fractional input position: the input around it through the low-pass,
// with the weights normalised so that a constant level passes unchanged.
float AudioConverter::filtered(double position) const {
    if (halfWidth_ == 0) {
        const qint64 index = qint64(std::llround(position)) - base_;
        return index >= 0 && index < qint64(history_.size()) ? history_[size_t(index)] : 0.0f;
    }
    const qint64 first = qint64(std::ceil(position - halfWidth_));
    const qint64 last = qint64(std::floor(position + halfWidth_));
    double sum = 0, weights = 0;
    for (qint64 k = first; k <= last; ++k) {
        const double x = k - position;
        const double arg = 2 * cutoff_ * x;
        const double sinc = std::abs(arg) < 1e-12 ? 1.0 : std::sin(kPi * arg) / (kPi * arg);
        // The divisor is one more than the half width, so the outermost frames still fall inside
        // the window and keep a small weight instead of none.
        const double w = 2 * cutoff_ * sinc * window(x / (halfWidth_ + 1));
        weights += w;
        const qint64 index = k - base_;
        // The weight of a frame outside the input is counted above but adds nothing to the sum, so
        // the recording is treated as having silence before and after it.
        if (k >= 0 && index >= 0 && index < qint64(history_.size())) sum += w * history_[size_t(index)];
    }
    return weights != 0 ? float(sum / weights) : 0.0f;
}

void AudioConverter::resampleAvailable(bool ending, QByteArray& out) {
    const qint64 available = base_ + qint64(history_.size());
    for (;;) {
        // Counted from integers, so long recordings do not drift.
        const double position = double(outputCount_) * format_.sampleRate() / kOutputRate;
        // No output lies past the input: 480 frames at 48,000 Hz allow positions 0, 3 and so on up
        // to 477, which is 160 samples.
        if (position >= double(inputFrames_)) break;
        // Until the input ends, an output waits for the right half of its window. At 48,000 Hz the
        // first sample needs frames 0 to 48, so it comes once 49 frames are in.
        if (!ending && position + halfWidth_ >= double(available)) break;
        const qint16 sample = toSample(filtered(position));
        char bytes[2];
        qToLittleEndian(sample, bytes);
        out.append(bytes, 2);
        ++outputCount_;
    }
    // Input before the next output's window is no longer needed.
    const double next = double(outputCount_) * format_.sampleRate() / kOutputRate;
    // One frame more than the window needs is kept. At 48,000 Hz after 100 outputs, the next
    // position is 300, its window starts at 252 and frames from 251 on stay.
    const qint64 keepFrom = std::max<qint64>(base_, qint64(std::floor(next - halfWidth_)) - 1);
    const qint64 drop = std::min<qint64>(keepFrom - base_, qint64(history_.size()));
    if (drop > 0) {
        history_.erase(history_.begin(), history_.begin() + drop);
        base_ += drop;
    }
}
