// Spoken replies: the engine's speech for the front pill, played with its words revealed in step;
// and the silent teleprompter, which reveals a short reply's words at one of four paces.
#include "notch/NotchSpeech.h"
#include "app/AppSettings.h"
#include "app/EngineRequest.h"
#include "notch/NotchController.h"
#include "notch/NotchLayout.h"
#include "notch/NotchState.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QJsonArray>
#include <QJsonObject>
#include <QMediaPlayer>
#include <QNetworkReply>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {
constexpr double kTeleIntervals[] = {0.9, 0.55, 0.34, 0.2};

struct SayReply {
    QByteArray audio;
    QList<double> starts;
    double duration = 0;
};

// Every key is required and the audio must be strict Base64; anything else is no speech.
std::optional<SayReply> sayReplyFrom(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue audio = object.value(QStringLiteral("audio"));
    const QJsonValue duration = object.value(QStringLiteral("duration"));
    const QJsonValue words = object.value(QStringLiteral("words"));
    if (!audio.isString() || !duration.isDouble() || !words.isArray()) return std::nullopt;
    SayReply reply;
    reply.duration = duration.toDouble();
    for (const QJsonValue& word : words.toArray()) {
        const QJsonObject w = word.toObject();
        if (!word.isObject() || !w.value(QStringLiteral("w")).isString() || !w.value(QStringLiteral("start")).isDouble() ||
            !w.value(QStringLiteral("end")).isDouble())
            return std::nullopt;
        reply.starts.append(w.value(QStringLiteral("start")).toDouble());
    }
    const auto decoded = QByteArray::fromBase64Encoding(audio.toString().toLatin1(),
                                                        QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Text outside Latin-1 cannot be Base64 either.
    if (!decoded || audio.toString().toLatin1() != audio.toString().toUtf8()) return std::nullopt;
    reply.audio = *decoded;
    return reply;
}

// The replies the pill shows whole are the ones the teleprompter paces.
bool isShortReply(const NotchPresenceItem& item) {
    return item.kind == NotchPresenceItem::Kind::reply && NotchLayout::isShortReply(item);
}

bool reallyPlays(const QMediaPlayer& player) {
    const auto status = player.mediaStatus();
    return player.playbackState() == QMediaPlayer::PlayingState && player.error() == QMediaPlayer::NoError &&
           (status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::BufferingMedia ||
            status == QMediaPlayer::LoadedMedia);
}

void stopTimer(QPointer<QTimer>& timer) {
    if (timer) {
        timer->stop();
        timer->deleteLater();
    }
    timer.clear();
}
} // namespace

void NotchSpeech::startSpokenReply(const NotchPresenceItem& item) {
    stop();
    if (!notch_.settings()) return;
    QNetworkRequest request = EngineRequest::make(
        *notch_.settings(), QStringLiteral("agents/%1/say").arg(EngineRequest::segment(item.agentId)),
        timings_.requestTimeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    EngineRequest::setMaxReplyBytes(request, timings_.maxAudioReplyBytes);
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("text"), item.text}}).toJson(QJsonDocument::Compact);
    auto* context = new QObject(this);
    fetch_ = context;
    fetchItem_ = item;
    reply_ = EngineRequest::send(context, "POST", request, body, [this, context, item](const EngineRequest::Reply& r) {
        // The HTTP status is not looked at: a body that is no say reply is the failure.
        fetch_.clear();
        fetchItem_.reset();
        context->deleteLater();
        const auto reply = r.networkError ? std::nullopt : sayReplyFrom(r.body);
        if (!reply) return failed(item);
        play(reply->audio, reply->starts, reply->duration, item);
    });
}

// Without speech the silent teleprompter takes over the same pill, while it is still in front.
void NotchSpeech::failed(const NotchPresenceItem& item) {
    if (state().presence() != item) return;
    state().setTeleActive(true);
    state().setTeleCount(item.words().isEmpty() ? 0 : 1);
    scheduleTeleTick(item);
}

void NotchSpeech::play(const QByteArray& audio, const QList<double>& starts, double duration,
                                 const NotchPresenceItem& item) {
    if (state().presence() != item || !state().speakOn()) return;
    auto* player = new QMediaPlayer(this);
    auto* output = new QAudioOutput(player);
    auto* buffer = new QBuffer(player);
    buffer->setData(audio);
    buffer->open(QIODevice::ReadOnly);
    player->setAudioOutput(output);
    player_ = player;
    // Audio that does not play leaves the pill as it is: no speech, and no teleprompter either.
    // Once the words follow it, a failure ends the speech as its end would.
    connect(player, &QMediaPlayer::errorOccurred, this, [this, player] {
        if (player_ != player) return;
        if (syncTimer_) return player->stop();
        player_.clear();
        player->deleteLater();
    });
    // The words follow the audio only once it really plays: the player says it plays while it
    // still looks at the bytes, before their length is known or they turn out to be no audio.
    const auto begin = [this, player, item, starts, duration] {
        if (player_ != player || syncTimer_ || !reallyPlays(*player)) return;
        beginWordSync(item, starts, duration);
    };
    connect(player, &QMediaPlayer::playbackStateChanged, this, begin);
    connect(player, &QMediaPlayer::mediaStatusChanged, this, begin);
    // Qt's GStreamer player ignores a stream that comes without any name; the name says nothing
    // of the format, which the player finds in the bytes.
    player->setSourceDevice(buffer, QUrl(QStringLiteral("speech")));
    player->play();
}

// The word sync wakes when the next word is due and when the audio ends, and at no other time.
// Its timer stays, stopped, once every word is out, until the audio's end finishes the sync.
void NotchSpeech::beginWordSync(const NotchPresenceItem& item, const QList<double>& starts, double duration) {
    QMediaPlayer* player = player_;
    if (state().presence() != item || !player) return;
    state().setSpeaking(true);
    state().setTeleActive(true);
    state().setTeleCount(1);
    const double length = duration > 0 ? duration : player->duration() / 1000.0;
    notch_.scheduleDismiss(spokenStayMs(length, notch_.presenceTimings().replyMs));
    const auto step = [this, item, starts, duration] { syncSpokenWords(item, starts, duration); };
    schedule(syncTimer_, 0, step);
    syncTimer_->setTimerType(Qt::PreciseTimer);
    const auto ended = [this, player, step] {
        if (player_ == player && syncTimer_ && !reallyPlays(*player)) step();
    };
    connect(player, &QMediaPlayer::playbackStateChanged, syncTimer_, ended);
    connect(player, &QMediaPlayer::mediaStatusChanged, syncTimer_, ended);
}

void NotchSpeech::syncSpokenWords(const NotchPresenceItem& item, const QList<double>& starts, double duration) {
    if (!player_ || !syncTimer_) return stopTimer(syncTimer_);
    const PlayerReading reading{player_->position() / 1000.0, player_->duration() / 1000.0, reallyPlays(*player_)};
    if (!syncWords(item, starts, duration, reading)) return stopTimer(syncTimer_);
    const int due = nextWordDueMs(starts, int(item.words().size()), state().teleCount(), reading.position, duration,
                                  reading.duration);
    if (due >= 0) syncTimer_->start(std::max(due, timings_.minWakeMs));
}

int NotchSpeech::nextWordDueMs(const QList<double>& starts, int total, int count, double position, double duration,
                               double playerDuration) {
    if (count >= total) return -1;
    double due = -1;
    if (!starts.isEmpty()) {
        // The earliest start still ahead whose word would raise the count.
        const qsizetype n = starts.size();
        for (qsizetype k = 1; k <= n; ++k) {
            const double start = starts.at(k - 1);
            if (start <= position || std::round(double(k) * total / double(n)) <= count) continue;
            if (due < 0 || start - position < due) due = start - position;
        }
    } else {
        double length = duration > 0 ? duration : playerDuration;
        if (length <= 0.1) length = 0.1;
        // The rounded share of the words played reaches count + 1 halfway to it.
        due = std::max((count + 0.5) * length / total - position, 0.0);
    }
    // Whole milliseconds, not one more for a rounding error of the seconds.
    return due < 0 ? -1 : int(std::ceil(due * 1000 - 1e-6));
}

int NotchSpeech::spokenStayMs(double lengthSeconds, int replyMs) {
    return std::max(int(std::lround((std::max(lengthSeconds, 0.0) + 6) * 1000)), replyMs);
}

int NotchSpeech::wordSyncTarget(const QList<double>& starts, int total, double position, double duration,
                                double playerDuration) {
    double reached = 0;
    if (!starts.isEmpty()) {
        qsizetype k = 0;
        for (qsizetype i = starts.size(); i > 0; --i) {
            if (starts.at(i - 1) <= position) {
                k = i;
                break;
            }
        }
        reached = std::round(double(k) * total / double(starts.size()));
    } else {
        double length = duration > 0 ? duration : playerDuration;
        if (length <= 0.1) length = 0.1;
        reached = std::round(position / length * total);
    }
    return reached > 1 ? int(reached) : 1;
}

bool NotchSpeech::syncWords(const NotchPresenceItem& item, const QList<double>& starts, double duration,
                                const PlayerReading& reading) {
    if (state().presence() != item) return false;
    const int total = int(item.words().size());
    const int target = wordSyncTarget(starts, total, reading.position, duration, reading.duration);
    // The count never goes back, and never past the pill's words.
    if (state().teleCount() < target) state().setTeleCount(std::min(total, target));
    if (reading.playing) return true;
    state().setTeleCount(total);
    state().setSpeaking(false);
    return false;
}

void NotchSpeech::stop() {
    if (fetch_) {
        const auto item = fetchItem_;
        delete fetch_.data();
        fetch_.clear();
        fetchItem_.reset();
        if (reply_) reply_->abort();
        // A cancelled request ends as a failed one: its pill, still in front, gets the teleprompter.
        if (item) failed(*item);
    }
    reply_.clear();
    stopTimer(syncTimer_);
    if (QMediaPlayer* player = player_) {
        player_.clear();
        player->stop();
        player->deleteLater();
    }
    if (state().speaking()) state().setSpeaking(false);
}

void NotchSpeech::startTeleIfNeeded() {
    const auto front = state().presence();
    if (!front || !isShortReply(*front) || state().teleActive()) return;
    state().setTeleActive(true);
    state().setTeleCount(front->words().isEmpty() ? 0 : 1);
    scheduleTeleTick(*front);
}

double NotchSpeech::teleInterval() const { return kTeleIntervals[std::clamp(state().teleSpeed(), 0, 3)]; }

void NotchSpeech::scheduleTeleTick(const NotchPresenceItem& item) {
    const int total = int(item.words().size());
    const int intervalMs = int(std::lround(teleInterval() * 1000));
    // The timer goes with the last word, not a tick later.
    schedule(teleTimer_, intervalMs, [this, item, total] {
        if (state().presence() != item || state().expanded()) return stopTimer(teleTimer_);
        if (state().teleCount() < total) state().setTeleCount(state().teleCount() + 1);
        if (state().teleCount() >= total) stopTimer(teleTimer_);
    }, true);
}

void NotchSpeech::setTeleSpeed(int speed) {
    const int s = std::clamp(speed, 0, 3);
    if (s == state().teleSpeed()) return;
    state().setTeleSpeed(s);
    const auto front = state().presence();
    if (state().teleActive() && front && state().teleCount() < front->words().size()) scheduleTeleTick(*front);
}

void NotchSpeech::cancelTele() {
    delete teleTimer_.data();
    teleTimer_.clear();
}

QMediaPlayer* NotchSpeech::player() const { return player_; }
