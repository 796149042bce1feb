#pragma once
#include <QByteArray>

// The recording as the engine takes it: a RIFF WAVE file of signed 16-bit mono samples at
// 16,000 Hz, with the 44-byte header and nothing after the samples.
namespace WavWriter {
constexpr int kSampleRate = 16000;
constexpr int kHeaderBytes = 44;
QByteArray wrap(const QByteArray& pcm);
} // namespace WavWriter
