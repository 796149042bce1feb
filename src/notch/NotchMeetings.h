#pragma once
#include "notch/NotchFlow.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUrl>
#include <optional>

// Live meetings: the socket's lines and states, the liveness rules (each agent's expiry and the
// engine's live-meeting check), the pause bookkeeping, the meeting clock, and what the user does to
// a meeting from the notch.
class NotchMeetings : public NotchFlow {
    Q_OBJECT

public:
    // The durations are the documented ones; tests shorten them.
    struct Timings {
        int expiryMs = 120000;      // no sign of life this long ends an agent's meeting
        int reconcileMs = 10000;    // period of the engine's live-meeting check
        int checkTimeoutMs = 5000;  // time-out of one check
        int controlTimeoutMs = 8000;
        int clockMs = 1000;
    };

    using NotchFlow::NotchFlow;
    void setTimings(const Timings& timings) { timings_ = timings; }
    // Where the meeting clock reads the time, the controller's clock unless set.
    void setNow(std::function<QDateTime()> now) { now_ = std::move(now); }

    void meetingLine(const QString& agentId, const std::optional<QString>& meetingId, const std::optional<QString>& ts,
                     const QString& text, bool isFinal);
    void meetingPing(const QString& agentId);
    void meetingState(const QString& agentId, const std::optional<QString>& meetingId, bool live, bool paused);
    void endMeeting(const QString& agentId);

    void startReconcile();
    void stopReconcile();
    void reconcile();
    bool reconcileRunning() const { return bool(reconcile_); }
    int reconcileMisses() const { return reconcileMisses_; }
    bool expiryPending(const QString& agentId) const { return bool(expiry_.value(agentId)); }
    void setPaused(bool paused);
    void startClock();
    void stopClock();

    void control(const QString& action);
    void toggle();
    void replyToLive();
    void revealFolder();
    void promptPostMeeting(const QString& agentId, const std::optional<QString>& meetingId);
    void startCapture();
    void openCapturePage();
    void dragGrip(qreal translation);
    void endGripDrag() { dragStart_.reset(); }
    // The local folder of the host's meeting files; empty when the ids do not make one folder.
    QString folder() const;

Q_SIGNALS:
    // A final transcript line was kept.
    void lineAppended();

private:
    QDateTime now() const;

    Timings timings_;
    std::function<QDateTime()> now_;
    QPointer<QTimer> clock_;
    std::optional<qreal> dragStart_;
    QHash<QString, QPointer<QTimer>> expiry_;
    QPointer<QTimer> reconcile_;
    int reconcileMisses_ = 0;
    std::optional<QDateTime> pausedAt_;
};
