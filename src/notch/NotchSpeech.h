#pragma once
#include "notch/NotchFlow.h"
#include "notch/NotchRecords.h"

#include <QByteArray>
#include <QList>
#include <optional>

class QMediaPlayer;
class QNetworkReply;

// Spoken replies: the engine's speech for the front pill, played with its words revealed in step;
// and the silent teleprompter, which reveals a short reply's words at one of four paces. It owns
// the say request in flight, the player, the word sync and the teleprompter's word timer.
class NotchSpeech : public NotchFlow {
    Q_OBJECT

public:
    struct Timings {
        int minWakeMs = 10; // the word sync's shortest sleep, for a position read back a little early
        int requestTimeoutMs = 60000;
        qint64 maxAudioReplyBytes = 50LL * 1024 * 1024; // a longer reply counts as a failure
    };
    // What the player says at one tick of the word sync.
    struct PlayerReading {
        double position = 0;
        double duration = 0;
        bool playing = false;
    };

    using NotchFlow::NotchFlow;
    void setTimings(const Timings& timings) { timings_ = timings; }

    void startSpokenReply(const NotchPresenceItem& item);
    void stop();
    void startTeleIfNeeded();
    void setTeleSpeed(int speed);
    void scheduleTeleTick(const NotchPresenceItem& item);
    // The front pill changed or opened: its teleprompter stops where it is.
    void cancelTele();
    // The word timer's interval for the current speed, in seconds.
    double teleInterval() const;
    QMediaPlayer* player() const;
    static int wordSyncTarget(const QList<double>& starts, int total, double position, double duration,
                              double playerDuration);
    static int spokenStayMs(double lengthSeconds, int replyMs);
    // One step of the word sync for the item; false once the sync is over.
    bool syncWords(const NotchPresenceItem& item, const QList<double>& starts, double duration,
                   const PlayerReading& reading);
    static int nextWordDueMs(const QList<double>& starts, int total, int count, double position, double duration,
                             double playerDuration);

private:
    void failed(const NotchPresenceItem& item);
    void play(const QByteArray& audio, const QList<double>& starts, double duration, const NotchPresenceItem& item);
    void beginWordSync(const NotchPresenceItem& item, const QList<double>& starts, double duration);
    void syncSpokenWords(const NotchPresenceItem& item, const QList<double>& starts, double duration);

    Timings timings_;
    QPointer<QTimer> teleTimer_;
    QPointer<QMediaPlayer> player_;
    QPointer<QTimer> syncTimer_;
    // The say request in flight: its callback's context (deleting it drops the answer), its reply.
    QPointer<QObject> fetch_;
    QPointer<QNetworkReply> reply_;
    std::optional<NotchPresenceItem> fetchItem_;
};
