/*
 * Waits for an agent to finish a turn and presents the closing text as a reply. beginReplyWatch()
 * stores the agent and the start time in replyWatch_ and starts a timer. The end of the turn can
 * then arrive by two routes: pollReply() fetches the recent timeline, and handleTimelineEvent() is
 * handed single events. Both want a turn-ending event that is not dated at or before the start.
 * Whichever route delivers text first clears replyWatch_, so the other finds nothing to match and
 * the reply is presented once.
 */
#include "app/AppSettings.h"
#include "app/EngineRequest.h"
#include "app/EngineSocket.h"
#include "common/InternetDateTime.h"
#include "notch/NotchController.h"
#include "notch/NotchState.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <QUrlQuery>

namespace {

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
        // A missing detail is allowed, but a JSON null is not "undefined" and so discards the
        // whole timeline.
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

NotchPresenceItem replyItem(const QString& agentId, const std::optional<QString>& sessionId, const QString& text) {
    NotchPresenceItem item;
    item.agentId = agentId;
    item.sessionId = sessionId;
    item.text = text;
    item.kind = NotchPresenceItem::Kind::reply;
    return item;
}
} // namespace

// A new watch replaces the running one. The old timer is deleted first, so two timers never poll
// side by side and the tick count starts again from zero.
void NotchController::beginReplyWatch(const QString& agentId) {
    replyWatch_ = ReplyWatch{agentId, now()};
    reposition();
    delete replyTimer_.data();
    replyTimer_ = new QTimer(this);
    auto ticks = std::make_shared<int>(0);
    connect(replyTimer_, &QTimer::timeout, this, [this, ticks] {
        ++*ticks;
        const bool connected = socketConnected_ ? socketConnected_() : EngineSocket::shared().connected();
        // Without a socket each tick polls. With one, polling is only a backstop: a value of 4
        // would poll on ticks 4, 8, 12.
        if (!connected || *ticks % replyWatchTimings_.ticksPerPollWhileConnected == 0) pollReply();
    });
    replyTimer_->start(replyWatchTimings_.tickMs);
}

void NotchController::stopReplyWatch() {
    delete replyTimer_.data();
    replyTimer_.clear();
    replyWatch_.reset();
}

void NotchController::pollReply() {
    if (!replyWatch_ || !settings_) {
        stopReplyWatch();
        return;
    }
    pollAsk(replyWatch_->agentId);
    // An open question card holds off giving up, however long ago the watch began.
    if (!state_->ask() && replyWatch_->since.msecsTo(now()) > replyWatchTimings_.giveUpMs) {
        stopReplyWatch();
        reposition();
        return;
    }
    // The answer may arrive after the watch was stopped or replaced, so the request carries its
    // own copy for takeReply() to compare.
    const ReplyWatch polled = *replyWatch_;
    const QString path = QStringLiteral("agents/%1/timeline/recent").arg(EngineRequest::segment(polled.agentId));
    QNetworkRequest request = EngineRequest::make(*settings_, path, replyWatchTimings_.requestTimeoutMs);
    QUrl url = request.url();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("12"));
    url.setQuery(query);
    request.setUrl(url);
    EngineRequest::get(this, request, [this, polled](const EngineRequest::Reply& reply) {
        if (reply.networkError) return;
        const auto events = readTimeline(reply.json());
        if (!events) return;
        for (const TimelineEvent& event : *events) {
            if (!endsTurn(event.type)) continue;
            const auto at = parseInternetDateTime(event.ts);
            // An undated event is skipped here, because a fetched list also holds older turns and
            // nothing would tell it from them.
            if (!at || *at <= polled.since) continue;
            // Only the first qualifying event counts, with text or without.
            const QString text = trimmed(event.detail.value_or(QString()));
            if (!text.isEmpty()) takeReply(polled, event.sessionId, text);
            return;
        }
    });
}

void NotchController::takeReply(const ReplyWatch& polled, const std::optional<QString>& sessionId,
                                const QString& text) {
    // The start time is compared as well as the agent, so a late answer to an earlier watch on the
    // same agent is dropped too.
    if (!replyWatch_ || replyWatch_->agentId != polled.agentId || replyWatch_->since != polled.since) return;
    stopReplyWatch();
    rememberNotchSession(sessionId);
    present(replyItem(polled.agentId, sessionId, text));
}

void NotchController::handleTimelineEvent(const QString& agentId, const QString& type,
                                          const std::optional<QString>& ts, const std::optional<QString>& detail,
                                          const std::optional<QString>& sessionId) {
    if (!replyWatch_ || replyWatch_->agentId != agentId || !endsTurn(type)) return;
    if (ts) {
        // A pushed frame with an unreadable time stamp still counts; one from before the start does not.
        const auto at = parseInternetDateTime(*ts);
        if (at && *at <= replyWatch_->since) return;
    }
    const QString text = trimmed(detail.value_or(QString()));
    // An event without text leaves the watch running, so a later event or poll can still supply
    // the reply.
    if (text.isEmpty()) return;
    stopReplyWatch();
    rememberNotchSession(sessionId);
    present(replyItem(agentId, sessionId, text));
}

