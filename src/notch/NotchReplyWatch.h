#pragma once
#include "notch/NotchFlow.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

// The reply watch: after a send from the notch, poll the agent's recent timeline until its turn
// ends, every tick while the engine socket is down and every eighth tick while it is up; the turn's
// end, polled or pushed, becomes a reply pill.
class NotchReplyWatch : public NotchFlow {
    Q_OBJECT

public:
    struct Timings {
        int tickMs = 1500;
        int ticksPerPollWhileConnected = 8;
        qint64 giveUpMs = 240000;
        int requestTimeoutMs = 3000;
    };

    using NotchFlow::NotchFlow;
    void setTimings(const Timings& timings) { timings_ = timings; }
    // Whether the engine socket is up; the app's socket unless set.
    void setSocketConnectedSource(std::function<bool()> source) { socketConnected_ = std::move(source); }

    void begin(const QString& agentId);
    // A watch already running moves to this agent and starts its time again, keeping its ticks;
    // else one begins.
    void rewatch(const QString& agentId);
    void stop();
    // The agent whose answer is awaited, while a watch runs.
    std::optional<QString> agent() const;
    bool active() const { return watch_.has_value(); }
    void handleTimelineEvent(const QString& agentId, const QString& type, const std::optional<QString>& ts,
                             const std::optional<QString>& detail, const std::optional<QString>& sessionId);

private:
    struct Watch {
        QString agentId;
        QDateTime since;
    };
    void poll();
    void take(const Watch& polled, const std::optional<QString>& sessionId, const QString& text);

    Timings timings_;
    std::function<bool()> socketConnected_;
    QPointer<QTimer> timer_;
    std::optional<Watch> watch_;
};
