// Voice messages: recording while the key is held, the grace period in which the message can
// still be discarded, the engine's transcription and what becomes of it; and the permission card.
#include "notch/NotchVoice.h"
#include "agents/MenuAgentsModel.h"
#include "common/KeyNames.h"
#include "app/AppSettings.h"
#include "app/EngineRequest.h"
#include "notch/MicRecorder.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"
#include "notch/VoiceTranscription.h"
#include "platform/SoundSettings.h"

#include <QJsonObject>
#include <QTimer>
#include <QUrlQuery>

namespace {
// The header and 0.375 s of samples: anything shorter was a tap on the key, not a message.
constexpr qsizetype kShortestWav = 12045;
constexpr double kQuietPeak = 0.05;
constexpr qsizetype kRecordedBytesPerMs = 32; // 16-bit mono at 16,000 Hz

QString lengthText(int ms) {
    return ms >= 60000 ? QStringLiteral("%1 min").arg(ms / 60000) : QStringLiteral("%1 s").arg(ms / 1000);
}

std::optional<QString> errorText(const QJsonDocument& reply) {
    if (!reply.isObject()) return std::nullopt;
    const QJsonValue error = reply.object().value(QStringLiteral("error"));
    return error.isString() ? std::optional<QString>(error.toString()) : std::nullopt;
}
} // namespace

NotchVoice::NotchVoice(NotchController& notch) : NotchFlow(notch), mic_(new MicRecorder(nullptr, this)) {
    // Queued: the recorder tells of its limit from inside the microphone's delivery, which ends first.
    connect(mic_, &MicRecorder::limitReached, this, &NotchVoice::limitReached, Qt::QueuedConnection);
}

void NotchVoice::start() {
    if (state().voice() != VoiceState::idle) return;
    if (!mic_->hasInputDevice()) {
        notch_.flash(QStringLiteral("⚠︎ no microphone on this computer"), 2.5);
        return;
    }
    // A Linux desktop grants every program its microphone: there is nothing to ask first.
    peak_ = 0;
    QPointer<NotchVoice> self(this);
    mic_->onLevel = [self](qreal level) {
        if (!self) return;
        self->state().setVoiceLevel(level);
        if (level > self->peak_) self->peak_ = level;
    };
    mic_->setLimitBytes(qsizetype(timings_.maxRecordingMs) * kRecordedBytesPerMs);
    if (mic_->start()) {
        showPermission(NotchPermission::microphone);
        return;
    }
    state().setVoice(VoiceState::recording);
    if (state().mode() != NotchMode::input) notch_.setMode(NotchMode::input);
    later([this] {
        if (notch_.panel()) notch_.panel()->makeKeyAndOrderFront();
    });
}

void NotchVoice::toggle(const QVariant& replyTarget) {
    if (state().voice() == VoiceState::recording) return end();
    if (const auto target = NotchQml::fromQml<NotchPresenceItem>(replyTarget)) state().setReplyTo(*target);
    start();
}

void NotchVoice::end() {
    if (state().voice() != VoiceState::recording) return;
    const QByteArray wav = mic_->stop();
    state().setVoiceLevel(0);
    if (wav.size() < kShortestWav) {
        cancel(true);
        notch_.flash(QStringLiteral("hold %1 to record a voice message").arg(KeyNames::hot(QStringLiteral("V"))), 2.2);
        return;
    }
    state().setVoice(VoiceState::grace);
    delete transcription_.data();
    transcription_ = new VoiceTranscription(this);
    transcribe(wav, transcription_);
    schedule(graceWork_, timings_.graceMs, [this] { finish(); });
}

// A recording at its length limit goes as it is, the way a released key sends it.
void NotchVoice::limitReached() {
    if (state().voice() != VoiceState::recording) return;
    end();
    notch_.flash(QStringLiteral("voice message stopped at %1 — sending what was recorded")
                     .arg(lengthText(timings_.maxRecordingMs)),
                 3.5);
}

void NotchVoice::cancel(bool quiet) {
    delete graceWork_.data();
    graceWork_.clear();
    delete transcription_.data();
    transcription_.clear();
    if (state().voice() == VoiceState::recording) mic_->stop();
    state().setVoice(VoiceState::idle);
    state().setVoiceLevel(0);
    if (!quiet) notch_.flash(QStringLiteral("voice message discarded"), 1.8);
}

void NotchVoice::finish() {
    if (state().voice() != VoiceState::grace || !transcription_) return;
    if (graceWork_) graceWork_->deleteLater();
    graceWork_.clear();
    VoiceTranscription* pending = transcription_;
    if (pending->done()) return outcome(pending->text(), pending->error());
    // A slow engine keeps the message waiting past the grace period; a discard still ends it.
    connect(pending, &VoiceTranscription::finished, this, [this, pending] {
        if (transcription_ == pending) outcome(pending->text(), pending->error());
    });
}

void NotchVoice::outcome(const QString& rawText, const std::optional<QString>& error) {
    const QString text = rawText.trimmed();
    if (transcription_) transcription_->deleteLater();
    transcription_.clear();
    state().setVoice(VoiceState::idle);
    if (!text.isEmpty()) {
        notch_.sendWithFx(text);
        return;
    }
    if (error) return notch_.flash(QStringLiteral("⚠︎ transcription failed — ") + *error, 4.5);
    if (peak_ < kQuietPeak)
        return notch_.flash(QStringLiteral("⚠︎ mic heard only silence — check input device & volume (Settings › Sound)"), 4.5);
    notch_.flash(QStringLiteral("⚠︎ couldn't make out any words — try again"), 3.0);
}

void NotchVoice::transcribe(const QByteArray& wav, VoiceTranscription* into) {
    if (!notch_.settings()) return into->finish(QString(), QStringLiteral("engine unreachable"));
    QNetworkRequest request =
        EngineRequest::make(*notch_.settings(), QStringLiteral("voice/transcribe"), timings_.transcribeTimeoutMs);
    QUrl url = request.url();
    if (!url.isValid()) return into->finish(QString(), QStringLiteral("bad engine URL"));
    const auto reply = state().replyTo();
    const QString agent = reply ? reply->agentId : notch_.topAgentId();
    if (!agent.isEmpty()) {
        url.setQuery(QStringLiteral("agent=") + QString::fromLatin1(QUrl::toPercentEncoding(agent)), QUrl::StrictMode);
        request.setUrl(url);
    }
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("audio/wav"));
    EngineRequest::setMaxReplyBytes(request, timings_.maxTranscriptBytes);
    QPointer<VoiceTranscription> target(into);
    into->setReply(EngineRequest::send(into->context(), "POST", request, wav, [target](const EngineRequest::Reply& r) {
        if (!target) return;
        if (r.networkError) return target->finish(QString(), r.errorString);
        const QJsonDocument body = r.json();
        if (r.status >= 400)
            return target->finish(QString(), errorText(body).value_or(QStringLiteral("STT returned %1").arg(r.status)));
        const QJsonValue text = body.isObject() ? body.object().value(QStringLiteral("text")) : QJsonValue();
        target->finish(text.isString() ? text.toString() : QString(), std::nullopt);
    }));
}

void NotchVoice::showPermission(NotchPermission permission) {
    state().setPermission(permission);
    later([this] {
        notch_.reposition();
        if (notch_.panel()) notch_.panel()->makeKeyAndOrderFront();
    });
}

// Linux has no per-program permission panes: the microphone's card opens the sound settings,
// where the input device and its volume are chosen; the other cards have nothing to open.
void NotchVoice::openPermissionSettings() {
    const auto permission = state().permission();
    if (!permission) return;
    if (settingsOpener_) settingsOpener_(*permission);
    else if (*permission == NotchPermission::microphone) SoundSettings::open();
    notch_.dismissPermission();
}
