#include "notch/NotchRouting.h"

NotchDelivery routeAttention(const AttentionEvent& e) {
    // Threads and money reach the user even outside the notch's scope.
    if (!e.kindEnabled || e.agentMuted || !(e.scopeAllowed || e.isThread || e.isMoney)) return NotchDelivery::drop;
    const bool notchMayShow = e.messagesEnabled && !(e.hideFullscreen && e.fullscreenActive) &&
                              !(e.respectFocus && e.focusActive) && (e.notchEnabled || !e.hasNotch);
    if (notchMayShow) {
        // The open main window shows everything but a conversation thread itself.
        return e.mainWindowOpen && !e.isThread ? NotchDelivery::mainWindow : NotchDelivery::notch;
    }
    if (e.muteFullscreen && e.fullscreenActive) return NotchDelivery::drop;
    return NotchDelivery::osNotification;
}

QString notchSessionUuid(const QString& sessionId) {
    const qsizetype underscore = sessionId.lastIndexOf(QLatin1Char('_'));
    return underscore < 0 ? sessionId : sessionId.mid(underscore + 1);
}

QString AttentionDedup::key(const QString& agentId, const std::optional<QString>& sessionId,
                            const std::optional<QString>& kind) {
    return agentId + QLatin1Char('|') + notchSessionUuid(sessionId.value_or(QString())) + QLatin1Char('|') +
           kind.value_or(QString());
}

bool AttentionDedup::admit(const QString& agentId, const std::optional<QString>& sessionId,
                           const std::optional<QString>& kind, const QDateTime& now) {
    const QString k = key(agentId, sessionId, kind);
    const auto found = seen_.constFind(k);
    if (found != seen_.constEnd() && isRecent(*found, now)) return false;
    seen_.insert(k, now);
    if (seen_.size() > kPruneAbove) {
        // Only a large memory is pruned; the key just stored is recent and stays.
        seen_.removeIf([&](QHash<QString, QDateTime>::iterator entry) { return !isRecent(entry.value(), now); });
    }
    return true;
}
