#pragma once
#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QString>

class QAudioSource;
class QIODevice;

// The microphone as the recorder sees it: the desktop's default input device, captured in a
// format it can give, buffer by buffer on the thread that owns the object. Tests put a feeder of
// synthetic buffers in its place.
class AudioInput : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // An input device is there to be captured from.
    virtual bool hasDevice() const = 0;
    // Begins capturing; false with a reason when the device cannot start.
    virtual bool start(QString* error) = 0;
    // The format of the buffers `captured` delivers while capturing.
    virtual QAudioFormat format() const = 0;
    // Ends capturing. What the device had already captured comes out through `captured` before
    // this returns, so the recording keeps its tail.
    virtual void stop() = 0;

Q_SIGNALS:
    void captured(const QByteArray& bytes);
};

// The default input device through Qt Multimedia (PulseAudio or PipeWire's Pulse server). It asks
// for the recording format itself and takes the device's preferred format when that is refused.
class SystemAudioInput : public AudioInput {
    Q_OBJECT
public:
    using AudioInput::AudioInput;
    ~SystemAudioInput() override;
    bool hasDevice() const override;
    bool start(QString* error) override;
    QAudioFormat format() const override { return format_; }
    void stop() override;

private:
    void readAvailable();

    QAudioSource* source_ = nullptr;
    QIODevice* device_ = nullptr;
    QAudioFormat format_;
};
