// The reply watch: polling the agent's recent timeline after a send, and the pushed end of its turn.
#include "notch/NotchReplyWatch.h"
#include "app/AppSettings.h"
#include "app/EngineRequest.h"
#include "app/EngineSocket.h"
#include "common/InternetDateTime.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <QUrlQuery>

namespace {

// An error ends the turn just as completion does, so its detail text can become the reply pill
// too.
bool endsTurn(const QString& type) {
    return type == QLatin1String("task.completed") || type == QLatin1String("error");
}

QString trimmed(const QString& text) { return text.trimmed(); }

struct TimelineEvent {
    QString ts;
    QString type;
    std::optional<QString> detail;
    std::optional<QString> sessionId;
};

// The reply read strictly: a missing or mistyped required key discards it whole.
std::optional<QList<TimelineEvent>> readTimeline(const QJsonDocument& doc) {
    // A body that did not parse as JSON gives a document that is not an object, so it is rejected
    // here as well.
    if (!doc.isObject()) return std::nullopt;
    const QJsonValue events = doc.object().value(QStringLiteral("events"));
    if (!events.isArray()) return std::nullopt;
    QList<TimelineEvent> out;
    for (const QJsonValue& value : events.toArray()) {
        if (!value.isObject()) return std::nullopt;
        const QJsonObject o = value.toObject();
        const QJsonValue ts = o.value(QStringLiteral("ts")), type = o.value(QStringLiteral("type"));
        if (!ts.isString() || !type.isString()) return std::nullopt;
        TimelineEvent event{ts.toString(), type.toString(), std::nullopt, std::nullopt};
        const QJsonValue detail = o.value(QStringLiteral("detail"));
        // Only a missing key is allowed. An explicit null is not undefined, fails the string test
        // and discards the whole reply; the same holds for meta and its sessionId.
        if (!detail.isUndefined()) {
            if (!detail.isString()) return std::nullopt;
            event.detail = detail.toString();
        }
        const QJsonValue meta = o.value(QStringLiteral("meta"));
        if (!meta.isUndefined()) {
            if (!meta.isObject()) return std::nullopt;
            const QJsonValue session = meta.toObject().value(QStringLiteral("sessionId"));
            if (!session.isUndefined()) {
                if (!session.isString()) return std::nullopt;
                event.sessionId = session.toString();
            }
        }
        out.append(event);
    }
    return out;
}

// Builds the same pill for a polled and a pushed end of turn.
NotchPresenceItem replyItem(const QString& agentId, const std::optional<QString>& sessionId, const QString& text) {
    NotchPresenceItem item;
    item.agentId = agentId;
    item.sessionId = sessionId;
    item.text = text;
    item.kind = NotchPresenceItem::Kind::reply;
    return item;
}
} // namespace

void NotchReplyWatch::begin(const QString& agentId) {
    // The start time separates this turn from earlier ones: an end of turn stamped at or before it
    // is ignored.
    watch_ = Watch{agentId, notch_.now()};
    notch_.reposition();
    // A timer left from an earlier watch would go on ticking beside the new one.
    delete timer_.data();
    timer_ = new QTimer(this);
    // The count is shared with the timer's callback and starts at 0 with each new timer; rewatch()
    // leaves it running.
    auto ticks = std::make_shared<int>(0);
    connect(timer_, &QTimer::timeout, this, [this, ticks] {
        ++*ticks;
        const bool connected = socketConnected_ ? socketConnected_() : EngineSocket::shared().connected();
        // With the default timings this polls every 1.5 seconds while the socket is down and every
        // 12 seconds (8 × 1.5) while it is up. The first poll waits for a tick; none runs at once.
        if (!connected || *ticks % timings_.ticksPerPollWhileConnected == 0) poll();
    });
    timer_->start(timings_.tickMs);
}

// Changing the start time also makes replies to requests already under way stale, as take()
// compares it.
void NotchReplyWatch::rewatch(const QString& agentId) {
    if (watch_)
        watch_ = Watch{agentId, notch_.now()};
    else
        begin(agentId);
}

// Requests under way are not cancelled; their replies find no watch in take() and are dropped.
void NotchReplyWatch::stop() {
    delete timer_.data();
    timer_.clear();
    watch_.reset();
}

void NotchReplyWatch::poll() {
    if (!watch_ || !notch_.settings()) {
        stop();
        return;
    }
    notch_.pollAsk(watch_->agentId);
    // An open question card holds off giving up, since the agent may be waiting for the user.
    // Otherwise the watch ends after 240000 ms, which is four minutes.
    if (!state().ask() && watch_->since.msecsTo(notch_.now()) > timings_.giveUpMs) {
        stop();
        notch_.reposition();
        return;
    }
    // A copy for the callback, because the watch may have moved to another agent or a new start
    // time when the reply arrives.
    const Watch polled = *watch_;
    const QString path = QStringLiteral("agents/%1/timeline/recent").arg(EngineRequest::segment(polled.agentId));
    QNetworkRequest request = EngineRequest::make(*notch_.settings(), path, timings_.requestTimeoutMs);
    QUrl url = request.url();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("12"));
    url.setQuery(query);
    request.setUrl(url);
    EngineRequest::get(this, request, [this, polled](const EngineRequest::Reply& reply) {
        // A failed request or unreadable reply leaves the watch running, so a later tick tries
        // again.
        if (reply.networkError) return;
        const auto events = readTimeline(reply.json());
        if (!events) return;
        for (const TimelineEvent& event : *events) {
            if (!endsTurn(event.type)) continue;
            const auto at = parseInternetDateTime(event.ts);
            // Must be strictly later than the start: for a watch begun at 10:00:00, an event
            // stamped 10:00:00 is skipped and one at 10:00:01 counts. An unreadable time is
            // skipped too, unlike in a pushed event.
            if (!at || *at <= polled.since) continue;
            // Only the first qualifying event counts, with text or without.
            const QString text = trimmed(event.detail.value_or(QString()));
            if (!text.isEmpty()) take(polled, event.sessionId, text);
            return;
        }
    });
}

void NotchReplyWatch::take(const Watch& polled, const std::optional<QString>& sessionId,
                                const QString& text) {
    // Both agent and start time must match. The agent alone would not do, since a new send to the
    // same agent restarts the watch and this reply belongs to the earlier one.
    if (!watch_ || watch_->agentId != polled.agentId || watch_->since != polled.since) return;
    // Ending the watch before showing the pill means that the same end of turn, arriving again by
    // push or by another poll, finds no watch and adds no second pill.
    stop();
    notch_.rememberNotchSession(sessionId);
    notch_.present(replyItem(polled.agentId, sessionId, text));
}

// The pushed counterpart of poll(), tested against the watch as it stands now. An event without a
// time stamp is accepted.
void NotchReplyWatch::handleTimelineEvent(const QString& agentId, const QString& type,
                                          const std::optional<QString>& ts, const std::optional<QString>& detail,
                                          const std::optional<QString>& sessionId) {
    if (!watch_ || watch_->agentId != agentId || !endsTurn(type)) return;
    if (ts) {
        // A pushed frame with an unreadable time stamp still counts; one from before the start does not.
        const auto at = parseInternetDateTime(*ts);
        if (at && *at <= watch_->since) return;
    }
    const QString text = trimmed(detail.value_or(QString()));
    // An end without text leaves the watch running, so polling goes on until text arrives or the
    // time limit passes.
    if (text.isEmpty()) return;
    stop();
    notch_.rememberNotchSession(sessionId);
    notch_.present(replyItem(agentId, sessionId, text));
}


std::optional<QString> NotchReplyWatch::agent() const {
    if (!watch_) return std::nullopt;
    return watch_->agentId;
}
