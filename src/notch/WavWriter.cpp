/*
 * Puts a 44-byte header in front of raw samples, writing each number in little-endian order
 * whatever the machine's own order is.
 */
#include "notch/WavWriter.h"

#include <QtEndian>

namespace {
void put32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}
void put16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}
} // namespace

QByteArray WavWriter::wrap(const QByteArray& pcm) {
    const auto n = quint32(pcm.size());
    QByteArray out;
    out.reserve(kHeaderBytes + pcm.size());
    out.append("RIFF", 4);
    // This size leaves out the first 8 bytes of the file: one second of sound is 32,000 bytes, so
    // 32,036 is written.
    put32(out, 36 + n);
    out.append("WAVE", 4);
    out.append("fmt ", 4);
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, kSampleRate);
    put32(out, kSampleRate * 2);
    put16(out, 2);
    put16(out, 16);
    out.append("data", 4);
    put32(out, n);
    out.append(pcm);
    return out;
}
