// Question blocks inside the texts agents send through the presence queue.
#include "notch/NotchController.h"
#include "notch/NotchState.h"

std::optional<NotchPresenceItem> NotchController::takeAskBlock(const NotchPresenceItem& item) {
    const auto questions = parseAskFromReply(item.text);
    if (!questions) return item;
    const QString key = askContentKey(*questions);
    const bool mayOpen = item.kind == NotchPresenceItem::Kind::reply || eventPrefs_.asks;
    if (!state_->ask() && mayOpen && !seenAskKeys_.contains(key)) {
        const QString session = item.sessionId.value_or(QStringLiteral("cli-last"));
        presentAsk(NotchAsk{QStringLiteral("reply-ask-") + item.agentId + QLatin1Char('-') + key, item.agentId,
                            *questions, session},
                   false);
        return std::nullopt;
    }
    const QString rest = stripAskBlock(item.text);
    if (rest.isEmpty()) return std::nullopt;
    // Only the text changes: the channel and thread still say where a reply to it goes.
    NotchPresenceItem stripped = item;
    stripped.text = rest;
    return stripped;
}
