#pragma once
#include "notch/NotchFlow.h"
#include "notch/NotchRecords.h"

#include <QByteArray>
#include <QVariant>
#include <functional>
#include <optional>

class MicRecorder;
class VoiceTranscription;

// Voice messages: recording while the key is held, the grace period in which the message can still
// be discarded, the engine's transcription and what becomes of it; and the permission card. It owns
// the microphone recorder.
class NotchVoice : public NotchFlow {
    Q_OBJECT

public:
    struct Timings {
        int graceMs = 2000;
        int transcribeTimeoutMs = 60000;
        qint64 maxTranscriptBytes = 1 << 20; // a longer reply counts as a failure
        int maxRecordingMs = 600000;          // a recording stops here and goes as it is
    };

    explicit NotchVoice(NotchController& notch);
    void setTimings(const Timings& timings) { timings_ = timings; }
    // Where the permission card's button goes; true when something was opened. The desktop's
    // sound settings unless set.
    void setPermissionSettingsOpener(std::function<bool(NotchPermission)> opener) { settingsOpener_ = std::move(opener); }

    MicRecorder& mic() { return *mic_; }
    double peak() const { return peak_; }

    void start();
    void end();
    void toggle(const QVariant& replyTarget);
    void cancel(bool quiet);
    void finish();
    void showPermission(NotchPermission permission);
    void openPermissionSettings();

private:
    void limitReached();
    void outcome(const QString& text, const std::optional<QString>& error);
    void transcribe(const QByteArray& wav, VoiceTranscription* into);

    MicRecorder* mic_;
    Timings timings_;
    std::function<bool(NotchPermission)> settingsOpener_;
    QPointer<QTimer> graceWork_;
    QPointer<VoiceTranscription> transcription_;
    qreal peak_ = 0;
};
