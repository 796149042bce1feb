#pragma once
#include "notch/AudioConverter.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "platform/AudioInput.h"

// Records the default microphone as the engine takes voice: 16-bit mono PCM at 16,000 Hz,
// converted on the fly from whatever the device gives, with a loudness level per buffer for the
// notch's meter; stop() hands back the recording as one WAV file. Main thread only.
class MicRecorder : public QObject {
    Q_OBJECT
public:
    struct Error {
        QString domain;
        int code = 0;
        QString description;
    };

    // The desktop's default input device unless another input is given.
    explicit MicRecorder(std::unique_ptr<AudioInput> input = nullptr, QObject* parent = nullptr);
    ~MicRecorder() override;

    // Another input in place of the current one (tests feed synthetic buffers); not while recording.
    void setInput(std::unique_ptr<AudioInput> input);
    bool hasInputDevice() const;
    bool recording() const { return converter_.has_value(); }
    // Begins capturing into a fresh recording.
    std::optional<Error> start();
    // Ends capturing and wraps the recording, its tail included, as WAV. The samples stay until
    // the next start().
    QByteArray stop();
    const QByteArray& pcm() const { return pcm_; }
    // The recording holds at most this many bytes of samples (0: no limit); the buffer that reaches
    // the limit is kept up to it and limitReached() follows once.
    void setLimitBytes(qsizetype bytes);

    // Called once per converted buffer with its level, 0 to 1.
    std::function<void(qreal)> onLevel;
    // The meter's level of signed 16-bit samples: seven times the rms over full scale, at most 1.
    static qreal level(const QByteArray& samples);

Q_SIGNALS:
    void limitReached();

private:
    void take(const QByteArray& bytes);
    // Appends what fits under the limit; true when the limit is reached.
    bool keep(const QByteArray& samples);

    std::unique_ptr<AudioInput> input_;
    QByteArray pcm_;
    qsizetype limitBytes_ = 0;
    bool limitHit_ = false;
    std::optional<AudioConverter> converter_;
};
