/*
 * Captures from the default input device and passes on each batch of bytes as it becomes readable.
 * start picks the format and opens the source, readAvailable drains it, and stop drains it once
 * more before closing. source_ and device_ are set and cleared together.
 */
#include "platform/AudioInput.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>

namespace {
QAudioFormat recordingFormat() {
    // 16 kHz, mono, 16 bits: 32000 bytes for each second of sound.
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}
} // namespace

SystemAudioInput::~SystemAudioInput() { stop(); }

bool SystemAudioInput::hasDevice() const { return !QMediaDevices::defaultAudioInput().isNull(); }

bool SystemAudioInput::start(QString* error) {
    // Starting again ends a running capture first, so its last bytes may still come out through
    // captured during this call.
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    QAudioFormat format = recordingFormat();
    if (!device.isNull() && !device.isFormatSupported(format)) format = device.preferredFormat();
    if (device.isNull() || format.sampleRate() <= 0) {
        if (error) *error = QStringLiteral("no microphone");
        return false;
    }
    source_ = new QAudioSource(device, format, this);
    device_ = source_->start();
    if (!device_ || source_->error() != QAudio::NoError) {
        if (error) *error = QStringLiteral("the microphone did not start");
        delete source_;
        source_ = nullptr;
        device_ = nullptr;
        return false;
    }
    // Read back from the source, since the device's preferred format may have replaced the one
    // asked for.
    format_ = source_->format();
    connect(device_, &QIODevice::readyRead, this, &SystemAudioInput::readAvailable);
    return true;
}

void SystemAudioInput::readAvailable() {
    if (!device_) return;
    const QByteArray bytes = device_->readAll();
    if (!bytes.isEmpty()) Q_EMIT captured(bytes);
}

void SystemAudioInput::stop() {
    if (!source_) return;
    // What the sound server handed over but nobody read yet is the recording's tail.
    readAvailable();
    // The members are cleared before the source is stopped, so a readAvailable triggered by the
    // stop returns at its null check.
    QAudioSource* source = source_;
    source_ = nullptr;
    device_ = nullptr;
    source->stop();
    delete source;
}
