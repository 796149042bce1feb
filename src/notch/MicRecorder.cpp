/*
 * Passes captured buffers through an AudioConverter into pcm_. converter_ is also the recording
 * flag: start() sets it once the input runs with a usable format, take() ignores buffers without
 * it, and stop() clears it after flushing. take() and stop() both add samples through keep(), so
 * the limit covers the tail too.
 */
#include "notch/MicRecorder.h"
#include "notch/WavWriter.h"
#include "platform/AudioInput.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>

MicRecorder::MicRecorder(std::unique_ptr<AudioInput> input, QObject* parent)
    : QObject(parent), input_(input ? std::move(input) : std::make_unique<SystemAudioInput>()) {
    connect(input_.get(), &AudioInput::captured, this, &MicRecorder::take);
}

MicRecorder::~MicRecorder() {
    // The input goes first, so its last buffers meet no half-destroyed recorder.
    disconnect(input_.get(), nullptr, this, nullptr);
    input_.reset();
}

void MicRecorder::setInput(std::unique_ptr<AudioInput> input) {
    if (recording() || !input) return;
    disconnect(input_.get(), nullptr, this, nullptr);
    input_ = std::move(input);
    connect(input_.get(), &AudioInput::captured, this, &MicRecorder::take);
}

bool MicRecorder::hasInputDevice() const { return input_->hasDevice(); }

// Clearing the lowest bit keeps the limit on a whole 16-bit sample: 1001 becomes 1000. Negative
// values and 1 become 0, which means no limit.
void MicRecorder::setLimitBytes(qsizetype bytes) { limitBytes_ = std::max<qsizetype>(bytes, 0) & ~qsizetype(1); }

std::optional<MicRecorder::Error> MicRecorder::start() {
    pcm_.clear();
    limitHit_ = false;
    converter_.reset();
    QString why;
    if (!input_->start(&why)) {
        if (why == QStringLiteral("no microphone")) return Error{QStringLiteral("mic"), 1, why};
        return Error{QStringLiteral("mic"), 2, why};
    }
    AudioConverter converter(input_->format());
    if (!converter.isValid()) {
        // The input is already running at this point, so it must be stopped before the error is
        // returned.
        input_->stop();
        return Error{QStringLiteral("mic"), 1, QStringLiteral("no microphone")};
    }
    converter_.emplace(converter);
    return std::nullopt;
}

QByteArray MicRecorder::stop() {
    if (converter_) {
        // converter_ stays set while the input stops, so a buffer delivered during this call is
        // still taken, ahead of the flushed tail.
        input_->stop();
        keep(converter_->flush());
        converter_.reset();
    }
    return WavWriter::wrap(pcm_);
}

void MicRecorder::take(const QByteArray& bytes) {
    if (!converter_ || limitHit_) return;
    const QByteArray samples = converter_->convert(bytes);
    if (samples.isEmpty()) return;
    const bool reached = keep(samples);
    if (onLevel) onLevel(level(samples));
    if (reached) {
        // Set before the signal, so that a slot which calls start() does not have its fresh flag
        // overwritten afterwards.
        limitHit_ = true;
        emit limitReached();
    }
}

bool MicRecorder::keep(const QByteArray& samples) {
    if (limitBytes_ <= 0) {
        pcm_.append(samples);
        return false;
    }
    const qsizetype room = std::max<qsizetype>(limitBytes_ - pcm_.size(), 0);
    // With a limit of 1000 and 960 bytes held, a 100-byte buffer adds only its first 40, and the
    // result is true.
    pcm_.append(samples.first(std::min(room, samples.size())));
    return pcm_.size() >= limitBytes_;
}

qreal MicRecorder::level(const QByteArray& samples) {
    const qsizetype count = samples.size() / 2;
    if (count == 0) return 0;
    double squares = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const double s = qFromLittleEndian<qint16>(samples.constData() + 2 * i);
        squares += s * s;
    }
    // An rms of 2341 gives about 0.5, and anything from about 4681 up shows as 1.
    const double rms = std::sqrt(squares / double(count));
    return std::min(rms / 32768.0 * 7.0, 1.0);
}
